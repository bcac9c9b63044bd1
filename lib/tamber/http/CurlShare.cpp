/*
 * Creates a libcurl share of the requested kinds of data and routes libcurl's lock and unlock
 * callbacks to one mutex per kind. The callbacks find that mutex through the object's own address,
 * registered as the share's user data, so the object must outlive the share and stay where it is.
 */
#include "tamber/http/CurlShare.h"

#include <string>

#include "tamber/Exception.h"

namespace Tamber {
namespace Http {

namespace {

// Turns a refused share option into an exception that carries libcurl's own message.
void CheckShare(CURLSHcode code, const char* option) {
  if (code != CURLSHE_OK) {
    throw InvalidStateException(std::string("libcurl refused ") + option + ": " + curl_share_strerror(code));
  }
}

}  // namespace

CurlShare::CurlShare(std::initializer_list<curl_lock_data> shared) {
  Curl::GlobalInit();
  _share.reset(curl_share_init());
  if (!_share) throw InvalidStateException("libcurl could not create a share");
  CURLSH* share = _share.get();
  CheckShare(curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &CurlShare::Lock), "CURLSHOPT_LOCKFUNC");
  CheckShare(curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CurlShare::Unlock), "CURLSHOPT_UNLOCKFUNC");
  CheckShare(curl_share_setopt(share, CURLSHOPT_USERDATA, this), "CURLSHOPT_USERDATA");
  for (curl_lock_data data : shared) {
    CheckShare(curl_share_setopt(share, CURLSHOPT_SHARE, data), ("CURLSHOPT_SHARE " + std::to_string(data)).c_str());
  }
}

// Every access, shared or single, takes the mutex exclusively.
void CurlShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* share) {
  static_cast<CurlShare*>(share)->_locks[data].lock();
}

void CurlShare::Unlock(CURL*, curl_lock_data data, void* share) {
  static_cast<CurlShare*>(share)->_locks[data].unlock();
}

}  // namespace Http
}  // namespace Tamber
