#include "tamber/http/CookieStoreImpl.h"

namespace Tamber {
namespace Http {

CookieStoreImpl::CookieStoreImpl(const std::string& name)
    : _name(name), _share({CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_CONNECT}) {}

void CreateCookieStore(const std::string& name, Ref<CookieStore>& store) { store = new CookieStoreImpl(name); }

}  // namespace Http
}  // namespace Tamber
