#ifndef TAMBER_HTTP_COOKIESTOREIMPL_H
#define TAMBER_HTTP_COOKIESTOREIMPL_H

#include <atomic>
#include <memory>
#include <string>

#include "tamber/http/CookieStore.h"
#include "tamber/http/CurlShare.h"

namespace Tamber {
namespace Http {

// A libcurl share holding the cookies and the connection cache of the one user agent that uses
// it. Keeping the connections here rather than in the process-wide multi handle is what keeps
// agents apart: libcurl would otherwise hand one agent's open (already verified, possibly
// client-authenticated) TLS connection to another agent with other TLS settings. An agent
// given a connection pool uses the pool's share instead, and keeps its cookies in its own
// libcurl handle, which serves that agent alone just as the store does.
class CookieStoreImpl : public CookieStore {
 public:
  explicit CookieStoreImpl(const std::string& name);

  const std::string& GetName() const override { return _name; }

  // Reserves the store for one user agent; false when another has it already.
  bool Bind() { return !_bound.exchange(true); }
  // Made on first use, by the one agent bound to the store: an agent with a pool never asks, and
  // making and cleaning up a share with a connection cache costs a pooled operation a few percent.
  CURLSH* GetShare();

 private:
  const std::string _name;
  std::atomic<bool> _bound{false};
  std::unique_ptr<CurlShare> _share;
};

}  // namespace Http
}  // namespace Tamber

#endif
