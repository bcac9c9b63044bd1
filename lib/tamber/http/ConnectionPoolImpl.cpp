#include "tamber/http/ConnectionPoolImpl.h"

#include "tamber/http/ConnectionSpecImpl.h"

namespace Tamber {
namespace Http {

CURLSH* ConnectionPoolImpl::GetShare(const ConnectionSpec& spec) {
  const TcpConnectionSpec& tcp = GetTcpPart(spec);
  const SslConnectionSpec* ssl = spec.IsSecure() ? DynamicCast<const SslConnectionSpec>(&spec) : nullptr;
  Key key(ssl != nullptr ? &ssl->GetSSLContext() : nullptr,
          ssl != nullptr ? ssl->GetPin() : std::vector<unsigned char>(), spec.GetHost(), tcp.GetHost(), tcp.GetPort());
  std::lock_guard<std::mutex> lock(_mutex);
  Entry& entry = _entries[key];
  if (!entry.share) {
    entry.spec = &spec;
    entry.share.reset(new CurlShare({CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION}));
  }
  return entry.share->Get();
}

void CreateConnectionPool(Ref<ConnectionPool>& pool) { pool = new ConnectionPoolImpl(); }

}  // namespace Http
}  // namespace Tamber
