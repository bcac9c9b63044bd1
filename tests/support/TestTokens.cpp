/*
 * Loads the test keys and certificates through TestKeys and builds tokens from them. Key pairs are
 * cached per name in a mutex-guarded static map, and the token helpers sign a TokenIssuer record
 * with a cached pair, the holder-of-key ones using the "client" pair.
 */
#include "support/TestTokens.h"

#include <map>
#include <mutex>

#include "tamber/crypto/TestKeys.h"

namespace TestSupport {

const char kTokenVectorsClock[] = "2027-06-01T10:30:00Z";

std::string ReadTestData(const std::string& relativePath) { return TestKeys::ReadDataFile(relativePath); }

Tamber::Ref<const Tamber::Crypto::Certificate> LoadTestCertificate(const std::string& name) {
  return TestKeys::Certificate(name);
}

const TestKeyPair& LoadTestKeyPair(const std::string& name) {
  // std::map does not move its elements on insert, so returned references stay valid as more names
  // load; the mutex covers concurrent first loads.
  static std::mutex mutex;
  static std::map<std::string, TestKeyPair> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = loaded.find(name);
  if (found == loaded.end())
    found = loaded.emplace(name, TestKeyPair{TestKeys::PrivateKey(name), TestKeys::Certificate(name)}).first;
  return found->second;
}

boost::optional<SsoClient::HolderOfKeyConfig> ClientKeyMaterial() {
  SsoClient::HolderOfKeyConfig config;
  // The second call is served from the cache, so key and certificate come from the same pair.
  config.privateKey = LoadTestKeyPair("client").key;
  config.certificate = LoadTestKeyPair("client").certificate;
  return config;
}

SsoClient::CertificateList TrustedCertificates() { return {LoadTestCertificate("ca")}; }

std::string IssueTestToken(const TokenIssuer::TokenRecord& record, const std::string& signer) {
  const TestKeyPair& pair = LoadTestKeyPair(signer);
  return TokenIssuer::IssueToken(record, *pair.key, *pair.certificate);
}

TokenIssuer::TokenRecord HolderOfKeyRecord() {
  TokenIssuer::TokenRecord record;
  record.confirmation = SsoClient::SamlToken::CONFIRM_HOLDER_OF_KEY;
  record.confirmationCertificate = LoadTestKeyPair("client").certificate;
  return record;
}

boost::shared_ptr<const SsoClient::SamlToken> TrustedToken(const TokenIssuer::TokenRecord& record) {
  return SsoClient::CreateSamlToken(IssueTestToken(record), TrustedCertificates());
}

}  // namespace TestSupport
