/*
 * Checks how CreateSSLContext builds a context from SSLContextOptions and when it refuses to.
 * Trusted certificates are taken first from the PEM text, in the order they appear there, and then
 * from the listed certificate objects. Each refused option set is one BadOptions row built by Row
 * and named through TamberTest::RowName. The parameterised suite compares the exact message of the
 * thrown Exception for each row.
 */
#include <gtest/gtest.h>

#include <string>

#include "tamber/Exception.h"
#include "tamber/TableSupport.h"
#include "tamber/crypto/TestKeys.h"
#include "tamber/ssl/SSLContext.h"

namespace Tamber::Ssl {
namespace {

using TamberTest::operator<<;

// Turns the out-parameter form of CreateSSLContext into a returned value for the tests; when
// creation throws, the exception leaves from here and nothing is returned.
Ref<SSLContext> Create(const SSLContextOptions& options) {
  Ref<SSLContext> context;
  CreateSSLContext(options, context);
  return context;
}

TEST(CreateSSLContext, TrustsThePemCertificatesThenTheListedOnes) {
  SSLContextOptions options;
  options.trustedCertificatesPem = TestKeys::ReadDataFile("keys/ca.pem") + TestKeys::ReadDataFile("keys/sts.pem");
  options.trustedCertificates.push_back(TestKeys::Certificate("untrusted"));
  Ref<SSLContext> context = Create(options);
  // Three in all: the concatenated PEM text gives the CA and STS certificates, and the list adds
  // one more. The subject names asserted below show that PEM certificates come before listed ones.
  ASSERT_EQ(3u, context->GetTrustedCertificates().size());
  EXPECT_EQ("CN=Test CA,O=SsoClient Tests", context->GetTrustedCertificates()[0]->GetSubjectName());
  EXPECT_EQ("CN=Test STS Signer,O=SsoClient Tests", context->GetTrustedCertificates()[1]->GetSubjectName());
  EXPECT_EQ("CN=Untrusted Signer,O=Somebody Else", context->GetTrustedCertificates()[2]->GetSubjectName());
}

struct BadOptions {
  const char* name;
  std::string message;
  SSLContextOptions options;
};

class CreateSSLContextRefuses : public testing::TestWithParam<BadOptions> {};

TEST_P(CreateSSLContextRefuses, SayingWhy) {
  // The lambda captures nothing and reads GetParam itself, so each row's options are built fresh
  // from the parameter.
  EXPECT_EQ(GetParam().message, TamberTest::MessageOf<Exception>([] { Create(GetParam().options); }));
}

// Builds one refused option set. The PEM text is always assigned, and an empty string is allowed.
// nullTrusted pushes a null entry into the trusted list. A null certificate or key name leaves
// that client field unset, which lets rows give a certificate alone, a key alone, or a key
// belonging to another certificate.
BadOptions Row(const char* name, const std::string& message, const char* trustedPem, bool nullTrusted,
               const char* certificate, const char* key) {
  BadOptions row{name, message, {}};
  row.options.trustedCertificatesPem = trustedPem;
  if (nullTrusted) row.options.trustedCertificates.push_back(nullptr);
  if (certificate != nullptr) row.options.clientCertificate = TestKeys::Certificate(certificate);
  if (key != nullptr) row.options.clientKey = TestKeys::PrivateKey(key);
  return row;
}

// Shared by the two rows that give only half of the client pair, so both must fail with this same
// message whichever half is missing.
const char kPairNeeded[] =
    "Invalid argument : A client certificate for TLS needs its private key, and a key its certificate";

INSTANTIATE_TEST_SUITE_P(
    Options, CreateSSLContextRefuses,
    testing::Values(Row("PEM without certificate", "PEM text holds no CERTIFICATE block", "no certificate here", false,
                        nullptr, nullptr),
                    Row("null trusted certificate",
                        "Invalid argument : The trusted certificates of an SSL context must not be null", "", true,
                        nullptr, nullptr),
                    Row("certificate without key", kPairNeeded, "", false, "client", nullptr),
                    Row("key without certificate", kPairNeeded, "", false, nullptr, "client"),
                    Row("key of another certificate",
                        "Invalid argument : The client private key does not match the client certificate \"CN=Test "
                        "Holder-of-Key Client,O=SsoClient Tests\"",
                        "", false, "client", "sts")),
    TamberTest::RowName());

}  // namespace
}  // namespace Tamber::Ssl
