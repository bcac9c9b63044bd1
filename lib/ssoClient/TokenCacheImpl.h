#ifndef SSOCLIENT_TOKENCACHEIMPL_H
#define SSOCLIENT_TOKENCACHEIMPL_H

#include <memory>

#include "ssoClient/TokenCache.h"
#include "ssoClient/TokenCacheTimer.h"

namespace SsoClient {

// Raises Tamber::InvalidArgumentException, naming what was expected and found, for arguments
// with which a cache could never hand out a token.
void CheckTokenCacheArguments(const boost::shared_ptr<const SecurityTokenService>& service, const TokenSource& source,
                              const TokenSpec& spec, const TokenCacheOptions& options);

// The cache behind CreateTokenCache, which passes CreateThreadTimer; tests pass a timer they fire.
class TokenCacheImpl : public TokenCache {
 public:
  TokenCacheImpl(const boost::shared_ptr<const SecurityTokenService>& service, const TokenSource& source,
                 const TokenSpec& spec, const TokenCacheOptions& options, const RefreshTimerFactory& timers);
  ~TokenCacheImpl() override;
  TokenCacheImpl(const TokenCacheImpl&) = delete;
  TokenCacheImpl& operator=(const TokenCacheImpl&) = delete;

  boost::shared_ptr<const SamlToken> GetToken() override;
  void GetTokenAsync(const TokenCallback& callback) override;

 private:
  class Core;

  // Shared with the completions of requests in flight, which hold it weakly.
  std::shared_ptr<Core> _core;
  std::unique_ptr<RefreshTimer> _timer;
};

}  // namespace SsoClient

#endif
