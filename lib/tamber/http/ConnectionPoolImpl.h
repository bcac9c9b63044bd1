#ifndef TAMBER_HTTP_CONNECTIONPOOLIMPL_H
#define TAMBER_HTTP_CONNECTIONPOOLIMPL_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "tamber/http/ConnectionPool.h"
#include "tamber/http/ConnectionSpec.h"
#include "tamber/http/CurlShare.h"

namespace Tamber {
namespace Http {

// One libcurl share (connections and TLS sessions) per kind of connection the pool has served.
//
// libcurl reuses a cached connection for any handle of the share that asks for the same host
// and port with the same libcurl TLS options, and resumes a cached TLS session likewise. It
// knows nothing of the peer verifier, which decides inside the handshake from the SSL context
// and the pin: a connection or a session verified under one context's anchors or one pin would
// otherwise serve an agent that trusts other anchors or pins another certificate, and a resumed
// session runs no verification at all. Keeping a share per (context, pin, host, TCP host, port)
// means that whatever libcurl hands an agent was verified under that agent's own rules.
class ConnectionPoolImpl : public ConnectionPool {
 public:
  // The share for agents of `spec`; lives as long as the pool. Thread-safe.
  CURLSH* GetShare(const ConnectionSpec& spec);

 private:
  // The context is kept alive by the spec held in the entry, so its address names it for good.
  using Key = std::tuple<const Ssl::SSLContext*, std::vector<unsigned char>, std::string, std::string, int>;
  struct Entry {
    Ref<const ConnectionSpec> spec;
    std::unique_ptr<CurlShare> share;
  };

  std::mutex _mutex;
  std::map<Key, Entry> _entries;  // guarded by _mutex
};

}  // namespace Http
}  // namespace Tamber

#endif
