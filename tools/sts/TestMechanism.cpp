/*
 * Implements both ends of the two-leg test mechanism. The handler plays the client inside the SSO
 * client's negotiation loop: its first call sends the user's name, its second sends the
 * HMAC-SHA256 proof of the STS's challenge, and later calls send empty legs. The free functions
 * serve the STS: parsing the user out of a first leg, drawing a random challenge, computing the
 * proof it expects and comparing proofs in constant time. Client and STS compute the proof with
 * the same MechanismProof, so the two sides agree by construction.
 */
#include "TestMechanism.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "DevSts.h"
#include "SoapRequest.h"

namespace DevSts {

namespace {

// The first leg is this prefix followed directly by the user name, as bytes.
const std::string kFirstLegPrefix = "dev-sts-test-mechanism user=";
// Challenges are 32 random bytes.
const size_t kChallengeSize = 32;

// Holds the user's credentials and counts its own legs; the count alone decides which leg comes
// next.
class TestMechanismHandler : public SsoClient::NegotiationHandler {
 public:
  TestMechanismHandler(const std::string& user, const std::string& password) : _user(user), _password(password) {}

  boost::shared_ptr<SsoClient::Leg> NegotiateLeg(const SsoClient::Leg& stsLeg) override {
    // Post-increment: the first call sees 0, the second 1, and every later call falls to the
    // default.
    switch (_legsSent++) {
      case 0:
        // The first leg ignores stsLeg, since the STS has said nothing yet.
        return boost::shared_ptr<SsoClient::Leg>(new SsoClient::Leg(MechanismFirstLeg(_user)));
      case 1:
        // The STS's second leg is its challenge, which the password keys.
        return boost::shared_ptr<SsoClient::Leg>(new SsoClient::Leg(MechanismProof(_password, stsLeg)));
      // The mechanism is complete: nothing more to say.
      default:
        return boost::shared_ptr<SsoClient::Leg>(new SsoClient::Leg());
    }
  }

 private:
  std::string _user;
  std::string _password;
  int _legsSent = 0;
};

}  // namespace

Leg MechanismFirstLeg(const std::string& user) {
  const std::string text = kFirstLegPrefix + user;
  return Leg(text.begin(), text.end());
}

std::string MechanismUserOf(const Leg& firstLeg) {
  const std::string text(firstLeg.begin(), firstLeg.end());
  // Refuses when the prefix is missing or nothing follows it; a text shorter than the prefix fails
  // the comparison too. For "dev-sts-test-mechanism user=alice" the user is "alice".
  if (text.compare(0, kFirstLegPrefix.size(), kFirstLegPrefix) != 0 || text.size() == kFirstLegPrefix.size()) {
    throw StsFault(kFaultInvalidRequest, "Expected a first leg of the test mechanism naming a user");
  }
  return text.substr(kFirstLegPrefix.size());
}

Leg MechanismChallenge() {
  Leg challenge(kChallengeSize);
  // RAND_bytes reports success with 1; any other result means no challenge can be drawn.
  if (RAND_bytes(challenge.data(), static_cast<int>(challenge.size())) != 1) {
    throw std::runtime_error("no random bytes for a challenge");
  }
  return challenge;
}

Leg MechanismProof(const std::string& password, const Leg& challenge) {
  // Sized for the largest digest, then cut to the length HMAC reports, 32 bytes for SHA-256.
  Leg proof(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), password.data(), static_cast<int>(password.size()), challenge.data(), challenge.size(),
           proof.data(), &length) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  proof.resize(length);
  return proof;
}

bool MechanismProofMatches(const Leg& expected, const Leg& found) {
  // The sizes are compared first because CRYPTO_memcmp compares exactly the given length of both
  // buffers.
  return expected.size() == found.size() && CRYPTO_memcmp(expected.data(), found.data(), expected.size()) == 0;
}

boost::shared_ptr<SsoClient::NegotiationHandler> CreateTestMechanismHandler(const std::string& user,
                                                                            const std::string& password) {
  return boost::shared_ptr<SsoClient::NegotiationHandler>(new TestMechanismHandler(user, password));
}

}  // namespace DevSts
