#ifndef SSOCLIENT_TOKENCACHE_H
#define SSOCLIENT_TOKENCACHE_H

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "ssoClient/Export.h"
#include "ssoClient/NegotiationHandler.h"
#include "ssoClient/SamlToken.h"
#include "ssoClient/SecurityTokenService.h"
#include "ssoClient/TokenSpec.h"

namespace SsoClient {

// A user name and password, as a password provider hands them to a cache.
struct SSOCLIENT_API Credentials {
  std::string user;
  std::string password;
};

// How a cache obtains its tokens: build one with the static functions.
struct SSOCLIENT_API TokenSource {
  enum Kind { BY_PASSWORD, BY_CERTIFICATE, BY_TOKEN, BY_GSS };

  // Asks `provider` for the credentials before each acquisition (never while a lock is held), so
  // that a changed password reaches the next request.
  static TokenSource ByPassword(const boost::function<Credentials()>& provider);
  // The service's configured holder-of-key certificate.
  static TokenSource ByCertificate();
  // A new token in exchange for `token`.
  static TokenSource ByToken(const boost::shared_ptr<const SamlToken>& token);
  // GSS/SPNEGO negotiation, with a fresh handler from `factory` for each acquisition.
  static TokenSource ByGss(const boost::function<boost::shared_ptr<NegotiationHandler>()>& factory);

  Kind kind = BY_CERTIFICATE;
  boost::function<Credentials()> passwordProvider;
  boost::shared_ptr<const SamlToken> token;
  boost::function<boost::shared_ptr<NegotiationHandler>()> handlerFactory;
};

// When a cache refreshes and how long it waits. The defaults suit a service that holds one token.
struct SSOCLIENT_API TokenCacheOptions {
  // A token is handed out only while it stays valid this many seconds more.
  int64_t minRemainingSec = 60;
  // A refresh starts in the background once the token has used this fraction of its lifetime...
  double refreshFraction = 0.75;
  // ...give or take up to this fraction of its lifetime, at random, so that a fleet of clients
  // does not renew in step.
  double refreshJitter = 0.03;
  // After a failed request the next waits this long, doubled after each further failure up to
  // `maxRetryDelaySec`.
  int64_t firstRetryDelaySec = 1;
  int64_t maxRetryDelaySec = 300;
  // The longest GetToken waits for the STS: the transport's own bound of one request.
  int64_t waitTimeoutMillis = 240000;
};

// Keeps a token of one STS valid for its callers. Thread-safe: any number of threads may call it
// at once. Callers that find no usable token share one STS request and all get its result or its
// failure; a token that has used `refreshFraction` of its lifetime is replaced in the background
// (renewed when it is a renewable holder-of-key token, acquired anew otherwise or after a failed
// renewal) while callers keep getting it. A failure is kept and raised only once no usable token
// remains; requests after a failure back off exponentially, and an authentication failure of a
// password source (InvalidCredentialsException) is final until the provider gives other
// credentials.
class SSOCLIENT_API TokenCache {
 public:
  // Safe with requests in flight: their results are dropped, and the callbacks of GetTokenAsync
  // still waiting are called here with Tamber::InvalidStateException; none is called afterwards.
  // Each thread that got a token keeps a reference to it until the thread next asks a cache or
  // exits, which is what lets callers on many cores share a token without contention.
  virtual ~TokenCache() = default;

  // A token valid for at least `minRemainingSec` more seconds. Raises the kept failure of the last
  // request when no such token is left, or CommunicationException after `waitTimeoutMillis`.
  virtual boost::shared_ptr<const SamlToken> GetToken() = 0;
  // The same without blocking: `callback` runs exactly once, at once on this thread when a token
  // or a kept failure is at hand, otherwise on the worker that completes the request.
  virtual void GetTokenAsync(const TokenCallback& callback) = 0;
};

// A cache over `service`. Raises Tamber::InvalidArgumentException for a source, spec or options
// that cannot yield a usable token (a null service or token, an empty provider or factory, a
// lifetime not above `minRemainingSec`, fractions out of range). Sends no request.
SSOCLIENT_API std::unique_ptr<TokenCache> CreateTokenCache(const boost::shared_ptr<const SecurityTokenService>& service,
                                                           const TokenSource& source, const TokenSpec& spec,
                                                           const TokenCacheOptions& options = TokenCacheOptions());

}  // namespace SsoClient

#endif
