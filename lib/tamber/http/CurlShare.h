#ifndef TAMBER_HTTP_CURLSHARE_H
#define TAMBER_HTTP_CURLSHARE_H

#include <initializer_list>
#include <mutex>

#include "tamber/http/Curl.h"

namespace Tamber {
namespace Http {

// A libcurl share of the given kinds of data, with a lock per kind. Transfers all run on the
// HTTP worker thread, but an easy handle is cleaned up on whichever thread releases its agent,
// and that cleanup takes the share's locks while the worker may use the same share.
class CurlShare {
 public:
  // Raises InvalidStateException when libcurl refuses to create or configure the share.
  explicit CurlShare(std::initializer_list<curl_lock_data> shared);
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;

  CURLSH* Get() const { return _share.get(); }

 private:
  static void Lock(CURL* easy, curl_lock_data data, curl_lock_access access, void* share);
  static void Unlock(CURL* easy, curl_lock_data data, void* share);

  // Declared before the share, so destroyed after it: the share's cleanup takes the locks.
  std::mutex _locks[CURL_LOCK_DATA_LAST];
  Curl::SharePtr _share;
};

}  // namespace Http
}  // namespace Tamber

#endif
