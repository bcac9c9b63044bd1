/*
 * Keeps multi-leg negotiations between requests, each stored under a random urn:uuid context id
 * and bound to a random session cookie. Start stores a negotiation and drops those older than the
 * timeout. Take looks one up by context id, checks that the request carries the same cookie, and
 * removes it, so a stored entry can be taken only once. Both methods hold the mutex while touching
 * the map.
 */
#include "Negotiations.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "SoapRequest.h"
#include "Uuid.h"

namespace DevSts {

const char kSessionCookieName[] = "DevStsSession";

namespace {

std::string NewCookieValue() {
  // The 24 random bytes become 48 lowercase hex characters, high nibble first.
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a cookie");
  static const char kHex[] = "0123456789abcdef";
  std::string value;
  for (const unsigned char byte : bytes) {
    value += kHex[byte >> 4];
    value += kHex[byte & 0x0f];
  }
  return value;
}

// The value of the cookie `name` in a "Cookie" header ("a=1; b=2"); empty when absent.
std::string CookieValue(const std::string& header, const std::string& name) {
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(start, end - start);
    // Leading spaces after "; " are skipped, and a pair made only of spaces becomes empty, because
    // erasing from npos removes everything.
    pair.erase(0, pair.find_first_not_of(' '));
    // Matching "name=" rather than name alone keeps a cookie such as "DevStsSessionX=..." from
    // matching.
    if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    start = end + 1;
  }
  return "";
}

}  // namespace

std::string Negotiations::Start(Negotiation& negotiation, int64_t nowMicros) {
  negotiation.cookie = NewCookieValue();
  negotiation.startedMicros = nowMicros;
  const std::string contextId = "urn:uuid:" + TokenIssuer::NewUuid();
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto it = _negotiations.begin(); it != _negotiations.end();) {
    // Stale entries are swept on each Start, under the lock, before the new one is added.
    it = nowMicros - it->second.startedMicros > _timeoutMicros ? _negotiations.erase(it) : std::next(it);
  }
  _negotiations[contextId] = negotiation;
  return contextId;
}

Negotiation Negotiations::Take(const std::string& contextId, const std::string& cookieHeader) {
  std::lock_guard<std::mutex> lock(_mutex);
  const auto found = _negotiations.find(contextId);
  if (found == _negotiations.end()) {
    throw StsFault(kFaultInvalidRequest,
                   "Expected the context of a negotiation under way, found the unknown \"" + contextId + "\"");
  }
  const std::string cookie = CookieValue(cookieHeader, kSessionCookieName);
  // An absent cookie gives an empty value, which never equals a generated 48-character cookie.
  if (cookie != found->second.cookie) {
    throw StsFault(kFaultInvalidRequest, std::string("Expected the session cookie ") + kSessionCookieName +
                                             " of the negotiation's first leg, found " +
                                             (cookie.empty() ? "none" : "another session's"));
  }
  Negotiation negotiation = found->second;
  // The entry is removed once taken, so replaying the same context id is refused as unknown.
  _negotiations.erase(found);
  return negotiation;
}

}  // namespace DevSts
