// The token sources, and the refusal of arguments with which a cache could never hand out a token.

#include <sstream>

#include "ssoClient/TokenCacheImpl.h"

namespace SsoClient {

// Start asks the provider anew for each acquisition that is not a renewal, so new credentials can
// lift a stored wrong-password failure.
TokenSource TokenSource::ByPassword(const boost::function<Credentials()>& provider) {
  TokenSource source;
  source.kind = BY_PASSWORD;
  source.passwordProvider = provider;
  return source;
}

// Returns a default-built source, which carries no provider, token or factory.
TokenSource TokenSource::ByCertificate() { return TokenSource(); }

TokenSource TokenSource::ByToken(const boost::shared_ptr<const SamlToken>& token) {
  TokenSource source;
  source.kind = BY_TOKEN;
  source.token = token;
  return source;
}

TokenSource TokenSource::ByGss(const boost::function<boost::shared_ptr<NegotiationHandler>()>& factory) {
  TokenSource source;
  source.kind = BY_GSS;
  source.handlerFactory = factory;
  return source;
}

namespace {

// Builds messages such as "A token cache needs a token service, found none".
void Require(bool holds, const std::string& expected, const std::string& found) {
  if (!holds) throw Tamber::InvalidArgumentException(expected + ", found " + found);
}

// Uses the stream's default formatting, so 0.25 reads "0.25".
std::string Text(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

void CheckTokenCacheArguments(const boost::shared_ptr<const SecurityTokenService>& service, const TokenSource& source,
                              const TokenSpec& spec, const TokenCacheOptions& options) {
  Require(service != nullptr, "A token cache needs a token service", "none");
  switch (source.kind) {
    case TokenSource::BY_PASSWORD:
      Require(!source.passwordProvider.empty(), "A password source needs a provider", "none");
      break;
    case TokenSource::BY_TOKEN:
      Require(source.token != nullptr, "A token-exchange source needs a token", "none");
      break;
    case TokenSource::BY_GSS:
      Require(!source.handlerFactory.empty(), "A GSS source needs a handler factory", "none");
      break;
    case TokenSource::BY_CERTIFICATE:
      break;
    default:
      // Reaches here only for a kind outside the four, for example one cast from an integer, and
      // reports it by number.
      Require(false, "A token source of a known kind", "kind " + std::to_string(source.kind));
  }
  Require(options.minRemainingSec >= 0, "The minimum remaining lifetime must be 0 s or more",
          std::to_string(options.minRemainingSec) + " s");
  // The cache treats a token as usable only until its end minus the minimum. With a 600 s lifetime
  // and a 600 s minimum, that moment is the token's start, so every answer would be refused.
  Require(spec.tokenLifetimeSec > options.minRemainingSec,
          "The token lifetime must exceed the minimum remaining lifetime of " +
              std::to_string(options.minRemainingSec) + " s",
          std::to_string(spec.tokenLifetimeSec) + " s");
  Require(options.refreshFraction > 0 && options.refreshFraction < 1,
          "The refresh fraction must lie strictly between 0 and 1", Text(options.refreshFraction));
  // Accept adds a random draw from [-jitter, jitter] to the fraction. A fraction of 0.75 with a
  // jitter of 0.2 refreshes between 55% and 95% of the lifetime.
  Require(options.refreshJitter >= 0 && options.refreshJitter < options.refreshFraction &&
              options.refreshFraction + options.refreshJitter < 1,
          "The refresh jitter must keep the refresh fraction strictly between 0 and 1", Text(options.refreshJitter));
  // Fail doubles the delay from the first, capped at the longest. Delays of 5 s and 60 s give
  // retries after 5, 10, 20, 40 and then 60 s.
  Require(options.firstRetryDelaySec >= 1 && options.maxRetryDelaySec >= options.firstRetryDelaySec,
          "The retry delays must be 1 s or more, the first not above the longest",
          std::to_string(options.firstRetryDelaySec) + " s and " + std::to_string(options.maxRetryDelaySec) + " s");
  Require(options.waitTimeoutMillis >= 1, "The wait timeout must be 1 ms or more",
          std::to_string(options.waitTimeoutMillis) + " ms");
}

}  // namespace SsoClient
