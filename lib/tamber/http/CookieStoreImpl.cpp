/*
 * Implements a named cookie store whose libcurl share, holding cookies and the connection cache,
 * is created on first request and then reused.
 */
#include "tamber/http/CookieStoreImpl.h"

namespace Tamber {
namespace Http {

CookieStoreImpl::CookieStoreImpl(const std::string& name) : _name(name) {}

CURLSH* CookieStoreImpl::GetShare() {
  if (!_share) _share.reset(new CurlShare({CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_CONNECT}));
  return _share->Get();
}

void CreateCookieStore(const std::string& name, Ref<CookieStore>& store) { store = new CookieStoreImpl(name); }

}  // namespace Http
}  // namespace Tamber
