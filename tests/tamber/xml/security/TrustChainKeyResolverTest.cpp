/*
 * Tests which certificates a TrustChainKeyResolverImpl accepts as token signers and how it words
 * each refusal. Certificates come from the committed test keys or, for shapes those keys lack, are
 * issued on first use from kShapes through Named and Issue and cached for the process. Select
 * builds a resolver over one comma-separated list of names, runs SelectCertificates on another,
 * and reduces the outcome to one string: the accepted subjects, or the XmlSecurityException
 * message. The table compares that string to text assembled by Subject, Refused and Unfit. Further
 * tests pin the clock to move across validity bounds, share one resolver between threads, and pass
 * a null trusted certificate.
 */
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/FixedClock.h"
#include "tamber/TableSupport.h"
#include "tamber/crypto/TestKeys.h"
#include "tamber/xml/security/SignatureTestSupport.h"
#include "tamber/xml/security/TrustChainKeyResolver.h"

namespace Tamber::Xml::Security {
namespace {

using TamberTest::operator<<;
using Certificates = std::vector<Ref<const Crypto::Certificate>>;

// Signers of shapes the committed keys lack, issued when first named: subject
// "CN=<name>,O=SsoClient Tests", valid a day either side of now, with `extension` (in OpenSSL's
// configuration syntax) if any, and the key of a committed certificate or one made for the test.
struct Shape {
  // Used both as the CN and as the name that Named and FindShape look the shape up by.
  const char* name;
  // An extension name for X509V3_EXT_nconf, with `value` as its setting; both are null when the
  // certificate carries no extension.
  const char* extension;
  const char* value;
  const char* key;            // "sts", or "RSA-1024", "EC-P-224", "ED25519"
  // Named resolves the issuer first, so "Under Sub CA" causes "Sub CA" to be issued and cached
  // before it.
  const char* issuer = "ca";  // "ca", or a shape above whose key is a committed one
};

// Each row's serial is its index plus one (see Named), so reordering rows changes serials but not
// subjects. An issuer row must use a committed key, because Issue signs with TestKeys::PrivateKey
// of that key's name.
const Shape kShapes[] = {
    {"Key Encipherment", "keyUsage", "critical,keyEncipherment", "sts"},
    {"Non-Repudiation", "keyUsage", "critical,nonRepudiation", "sts"},
    {"No Extension", nullptr, nullptr, "sts"},
    {"E-Mail", "extendedKeyUsage", "emailProtection", "sts"},
    {"TLS Both Ways", "extendedKeyUsage", "serverAuth,clientAuth", "sts"},
    {"Any Purpose", "extendedKeyUsage", "anyExtendedKeyUsage", "sts"},
    {"Private Purpose", "extendedKeyUsage", "clientAuth,1.3.6.1.4.1.55555.1", "sts"},
    {"Sub CA", "basicConstraints", "critical,CA:TRUE", "sts"},
    {"Under Sub CA", nullptr, nullptr, "sts-ec", "Sub CA"},
    {"RSA 1024", nullptr, nullptr, "RSA-1024"},
    {"EC P-224", nullptr, nullptr, "EC-P-224"},
    {"Ed25519", nullptr, nullptr, "ED25519"},
};

// The three named types generate a new key on each call; any other name reuses the public key of
// that committed certificate.
Crypto::EvpPkeyPtr MakeKey(const std::string& key) {
  // A failed generation gives a null pointer, which Issue reports through its `!key` check.
  if (key == "RSA-1024") return Crypto::EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024}));
  if (key == "EC-P-224") return Crypto::EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-224"));
  if (key == "ED25519") return Crypto::EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  EVP_PKEY* committed = Crypto::GetPublicKey(*TestKeys::Certificate(key));
  // Takes an extra reference so the one the EvpPkeyPtr releases is its own.
  EVP_PKEY_up_ref(committed);
  return Crypto::EvpPkeyPtr(committed);
}

// The shape of kShapes of that name, or null.
const Shape* FindShape(const std::string& name) {
  // Names of committed certificates such as "sts" match no row, so the result is null.
  for (const Shape& shape : kShapes) {
    if (name == shape.name) return &shape;
  }
  return nullptr;
}

// Declared ahead because Issue and Named call each other: issuing needs the issuer's certificate,
// which may itself be a shape.
Ref<const Crypto::Certificate> Named(const std::string& name);

Ref<const Crypto::Certificate> Issue(const Shape& shape, long serial) {
  Ref<const Crypto::Certificate> issuer = Named(shape.issuer);
  const Shape* issuerShape = FindShape(shape.issuer);
  // "Under Sub CA" is signed with "sts", the key of its "Sub CA" issuer, and a row issued by "ca"
  // is signed with the "ca" key.
  const char* issuerKey = issuerShape != nullptr ? issuerShape->key : shape.issuer;
  Crypto::X509Ptr x509(X509_new());
  Crypto::EvpPkeyPtr key = MakeKey(shape.key);
  auto name = [&x509](const char* field, const char* value) {
    return X509_NAME_add_entry_by_txt(X509_get_subject_name(x509.get()), field, MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(value), -1, -1, 0) == 1;
  };
  X509V3_CTX context;
  // Gives X509V3_EXT_nconf the issuer and subject, which it needs for extensions that refer to
  // them. The null configuration means only the inline value is used.
  X509V3_set_ctx(&context, Crypto::GetX509(*issuer), x509.get(), nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, void (*)(X509_EXTENSION*)> extension(
      shape.extension != nullptr ? X509V3_EXT_nconf(nullptr, &context, shape.extension, shape.value) : nullptr,
      X509_EXTENSION_free);
  unsigned char* der = nullptr;
  int length = 0;
  // The steps run in order and stop at the first failure, which throws with OpenSSL's error text.
  // The ±86400 seconds make the certificate valid one day on either side of now, and i2d_X509
  // allocates `der`.
  if (!key || X509_set_version(x509.get(), X509_VERSION_3) != 1 ||
      ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), serial) != 1 || !name("O", "SsoClient Tests") ||
      !name("CN", shape.name) ||
      X509_set_issuer_name(x509.get(), X509_get_subject_name(Crypto::GetX509(*issuer))) != 1 ||
      !X509_gmtime_adj(X509_getm_notBefore(x509.get()), -86400) ||
      !X509_gmtime_adj(X509_getm_notAfter(x509.get()), 86400) || X509_set_pubkey(x509.get(), key.get()) != 1 ||
      (shape.extension != nullptr && (!extension || X509_add_ext(x509.get(), extension.get(), -1) != 1)) ||
      X509_sign(x509.get(), Crypto::GetEvpPkey(*TestKeys::PrivateKey(issuerKey)), EVP_sha256()) <= 0 ||
      (length = i2d_X509(x509.get(), &der)) <= 0) {
    throw std::runtime_error(std::string("cannot issue ") + shape.name + ": " + Crypto::TakeOpenSslError());
  }
  // Frees the DER buffer when this function exits, including when CreateCertificate throws.
  std::unique_ptr<unsigned char, void (*)(void*)> owner(der, [](void* p) { OPENSSL_free(p); });
  Ref<const Crypto::Certificate> certificate;
  Crypto::CreateCertificate(der, static_cast<size_t>(length), certificate);
  return certificate;
}

// A shape of kShapes by name, else a certificate of tests/data/keys ("sts").
Ref<const Crypto::Certificate> Named(const std::string& name) {
  // Holds one certificate per shape for the whole process. A generated key is therefore made only
  // once, and later rows and tests see the same certificate. The map has no lock, so the first
  // issue of each shape must happen on one thread.
  static std::map<std::string, Ref<const Crypto::Certificate>> issued;
  const Shape* shape = FindShape(name);
  if (shape == nullptr) return TestKeys::Certificate(name);
  // On the first lookup operator[] inserts a null entry, which the next line fills. If Issue
  // throws, the entry stays null and the next call tries again.
  Ref<const Crypto::Certificate>& certificate = issued[name];
  // For example, "Sub CA" at index 7 gets serial 8.
  if (!certificate) certificate = Issue(*shape, static_cast<long>(shape - kShapes) + 1);
  return certificate;
}

// The certificates of each name (see SignatureTest::NamesIn).
Certificates Presented(const std::string& names) {
  Certificates certificates;
  // An empty string yields no names and so an empty list, which the "empty list" and "no KeyInfo"
  // rows rely on.
  for (const std::string& name : SignatureTest::NamesIn(names)) certificates.push_back(Named(name));
  return certificates;
}

// The subjects of the selected certificates joined by "; ", or the refusal's message.
std::string Select(const std::string& trusted, const std::string& presented) {
  Certificates list = Presented(trusted);
  // A new resolver for each call, built from a copy of the trusted list.
  TrustChainKeyResolverImpl resolver({list.begin(), list.end()});
  try {
    std::string names;
    for (const Ref<const Crypto::Certificate>& certificate : resolver.SelectCertificates(Presented(presented))) {
      // Subjects are kept in the order the resolver returns them and joined by "; ".
      names += (names.empty() ? "" : "; ") + certificate->GetSubjectName();
    }
    return names;
  } catch (const XmlSecurityException& e) {
    return e.what();
  }
}

// The subject layout the committed signers and Issue share, for example "CN=Sub CA,O=SsoClient
// Tests".
std::string Subject(const std::string& commonName) { return "CN=" + commonName + ",O=SsoClient Tests"; }

// `why` starts with a space or "; " so that several refusals can be chained, as the "every refusal
// named" row does.
std::string Refused(const std::string& subject, const std::string& why) {
  return "No trusted key: the token's certificate \"" + subject + "\"" + why;
}

std::string Unfit(const std::string& commonName, const std::string& reason) {
  return Refused(Subject(commonName), " is not fit to sign tokens: " + reason);
}

const std::string kSts = Subject("Test STS Signer");
const std::string kExpired = Subject("Expired STS Signer");
// The only expected subject whose organisation differs from Subject's.
const std::string kStranger = "CN=Untrusted Signer,O=Somebody Else";
const std::string kNoChain = " does not chain to a trusted certificate";
const std::string kNoSignatures = "its key usage does not allow digital signatures";
const std::string kOnlyTlsClient = "its extended key usage is limited to TLS client authentication";
const std::string kNoneTrusted = "No trusted key: no certificate is trusted";

struct Case {
  const char* name;
  const char* trusted;  // see Presented
  const char* presented;
  std::string outcome;  // see Select
};

class SelectionTest : public testing::TestWithParam<Case> {};

TEST_P(SelectionTest, SelectsTheAcceptedKeysOrSaysWhyNone) {
  // A single string comparison covers both outcomes: an accepted subject list, or a refusal naming
  // every reason.
  EXPECT_EQ(GetParam().outcome, Select(GetParam().trusted, GetParam().presented));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectionTest,
    testing::Values(
        Case{"listed itself", "sts", "sts", kSts}, Case{"chains to the listed CA", "ca", "sts", kSts},
        Case{"chains to the second listed", "client,ca", "sts", kSts},
        Case{"EC P-256", "ca", "sts-ec", Subject("Test STS EC Signer")},
        Case{"self-signed stranger", "ca", "untrusted", Refused(kStranger, kNoChain)},
        Case{"sibling is no anchor", "client", "sts", Refused(kSts, kNoChain)},
        Case{"expired, listed", "expired-sts", "expired-sts", kExpired}, Case{"empty list", "", "sts", kNoneTrusted},
        Case{"no KeyInfo: every listed fit", "ca,sts,ca", "", kSts},
        Case{"no KeyInfo: none fit", "ca,client", "",
             "No trusted key: the token carries no certificate and none of the trusted certificates may sign tokens "
             "(\"" +
                 Subject("Test CA") + "\": " + kNoSignatures + "; 1 more not shown)"},
        Case{"only the trusted of several", "ca", "untrusted,sts", kSts},
        Case{"every refusal named", "ca", "untrusted,client",
             Refused(kStranger, kNoChain + "; the token's certificate \"" + Subject("Test Holder-of-Key Client") +
                                    "\" is not fit to sign tokens: " + kOnlyTlsClient)},
        Case{"listed, unfit", "ca", "ca", Unfit("Test CA", kNoSignatures)},
        Case{"key encipherment only", "ca", "Key Encipherment", Unfit("Key Encipherment", kNoSignatures)},
        Case{"non-repudiation", "ca", "Non-Repudiation", Subject("Non-Repudiation")},
        Case{"no key usage", "ca", "No Extension", Subject("No Extension")},
        Case{"TLS server", "ca", "tls-server",
             Unfit("localhost", "its extended key usage is limited to TLS server authentication")},
        Case{"TLS both ways", "ca", "TLS Both Ways",
             Unfit("TLS Both Ways",
                   "its extended key usage is limited to TLS server authentication and TLS client authentication")},
        Case{"e-mail", "ca", "E-Mail", Unfit("E-Mail", "its extended key usage is limited to e-mail protection")},
        Case{"any purpose", "ca", "Any Purpose", Subject("Any Purpose")},
        Case{"private purpose", "ca", "Private Purpose", Subject("Private Purpose")},
        Case{"chained CA", "ca", "Sub CA", Unfit("Sub CA", "it is a CA certificate")},
        Case{"listed CA", "Sub CA", "Sub CA", Subject("Sub CA")},
        Case{"listed CA, no KeyInfo", "Sub CA", "", Subject("Sub CA")},
        // The verdict of a chain through an offered intermediate is kept apart from the leaf's alone.
        Case{"through an offered intermediate", "ca", "Under Sub CA,Sub CA", Subject("Under Sub CA")},
        Case{"intermediate not offered", "ca", "Under Sub CA", Refused(Subject("Under Sub CA"), kNoChain)},
        Case{"RSA 1024", "ca", "RSA 1024", Unfit("RSA 1024", "it has a 1024-bit RSA key (at least 2048 expected)")},
        Case{"EC P-224", "ca", "EC P-224", Unfit("EC P-224", "it has a 224-bit EC key (at least 256 expected)")},
        Case{"Ed25519", "ca", "Ed25519", Unfit("Ed25519", "its key type is ED25519 (RSA or EC expected)")}),
    TamberTest::RowName());

// The verdict is cached after the first use (keyed by the trusted list: the table's rows trusting
// "ca" and "client" see the same presented "sts"); the dates still follow the clock.
TEST(TrustChainKeyResolverTest, ChecksTheChainsDatesAgainstTheClockOnEveryUse) {
  // With the real clock, the expired signer is refused as expired even though "ca" is trusted.
  const std::string until = " has expired (its chain to a trusted certificate is valid until ";
  const std::string from = " is not valid yet (its chain to a trusted certificate is valid from ";
  EXPECT_EQ(Refused(kExpired, until + "2001-12-31T23:59:59.000Z)"), Select("ca", "expired-sts"));
  {
    // The fixed time lasts only for this block; the clocks below start from the real time.
    TestSupport::FixedClock clock("2001-06-01T00:00:00Z");
    // The CA itself was not valid yet.
    EXPECT_EQ(Refused(kExpired, from + "2026-12-06T07:14:12.000Z)"), Select("ca", "expired-sts"));
  }
  Certificates ca = Presented("ca");
  // At the anchor's exact notAfter the chain is still accepted; one second later it is refused.
  TestSupport::FixedClock clock(ca[0]->GetNotAfter());
  EXPECT_EQ(kSts, Select("ca", "sts"));
  clock.AdvanceSeconds(1);
  EXPECT_EQ(Refused(kSts, until + "2126-11-12T07:14:12.000Z)"), Select("ca", "sts"));  // the anchor expired
  // A time one second before the earliest accepted instant, since the step below moves it onto the
  // lower bound. The inputs match the accepted call above, so the refusal shows the dates are
  // checked again on each use.
  clock.Set(Presented("sts")[0]->GetNotBefore().GetUtcTime() - 1000000);
  EXPECT_EQ(Refused(kSts, from + "2026-12-06T07:14:12.000Z)"), Select("ca", "sts"));
  clock.AdvanceSeconds(1);
  EXPECT_EQ(kSts, Select("ca", "sts"));
}

// Four threads share one resolver. In each of 50 rounds a thread adds 1 for the single accepted
// certificate and 100 for the refused stranger, so each total is 50 × 101 = 5050.
TEST(TrustChainKeyResolverTest, OneResolverServesManyThreads) {
  TrustChainKeyResolverImpl resolver(SignatureTest::Trusting("ca"));
  // Both names are committed certificates, and they are resolved before any thread starts.
  Certificates trusted = Presented("sts");
  Certificates stranger = Presented("untrusted");
  std::vector<std::thread> threads;
  std::vector<int> outcomes(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread writes only its own slot of `outcomes`, so the threads never write to the same
    // integer.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        outcomes[t] += static_cast<int>(resolver.SelectCertificates(trusted).size());
        try {
          resolver.SelectCertificates(stranger);
        } catch (const XmlSecurityException&) {
          outcomes[t] += 100;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(4, 50 * 101), outcomes);
}

TEST(TrustChainKeyResolverTest, RefusesANullCertificate) {
  Ref<KeyInfoResolver> resolver;
  EXPECT_EQ("Invalid argument : The trusted certificate list holds a null certificate",
            TamberTest::MessageOf<InvalidArgumentException>([&] {
              CreateTrustChainKeyResolver({TestKeys::Certificate("ca"), nullptr}, resolver);
            }));
  EXPECT_FALSE(resolver);
}

}  // namespace
}  // namespace Tamber::Xml::Security
