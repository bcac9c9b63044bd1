// What an attacker without any key can make a relying party pay: CreateSamlToken on the worst
// shapes found for work done before (and after) the signature verdict, each close to 1 MB or as
// large as the node and certificate bounds let it grow. Every shape must be refused (or accepted)
// in a few milliseconds; the valid token of the same family is the baseline.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchKeys.h"
#include "TokenIssuer.h"
#include "ssoClient/SamlToken.h"
#include "tamber/StringUtil.h"
#include "tamber/xml/SafeParse.h"

namespace {

using BenchKeys::Certificate;

constexpr size_t kTargetBytes = 870 * 1024;

// `record` valid for a day from now, signed by the test STS.
std::string Issue(TokenIssuer::TokenRecord record) {
  const Tamber::Ref<const Tamber::Crypto::PrivateKey> key = BenchKeys::PrivateKey("sts");
  record.notOnOrAfter = Tamber::System::DateTimeFromUtc(record.notBefore.GetUtcTime() + 86400LL * 1000000, false);
  return TokenIssuer::IssueToken(record, *key, *Certificate("sts"));
}

// A bearer token valid for a day from now, signed by the test STS.
const std::string& ValidToken() {
  static const std::string xml = Issue(TokenIssuer::TokenRecord());
  return xml;
}

// The same with a delegate, whose element the reader reads only up to its NameID: what follows is
// signed and canonicalised, never read.
const std::string& DelegatedToken() {
  static const std::string xml = [] {
    TokenIssuer::TokenRecord record;
    record.delegates.emplace_back("service@example.com", record.notBefore);
    record.delegateId = record.delegates.back();
    return Issue(record);
  }();
  return xml;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("the token has no " + from);
  text.replace(at, from.size(), to);
}

// Nested unprefixed elements, 240 deep, repeated up to `bytes`.
std::string DeepElements(size_t bytes) {
  std::string block;
  for (int i = 0; i < 240; ++i) block += "<b>";
  for (int i = 0; i < 240; ++i) block += "</b>";
  std::string bulk;
  while (bulk.size() + block.size() <= bytes) bulk += block;
  return bulk;
}

// `unit` repeated up to `bytes`.
std::string Repeated(const std::string& unit, size_t bytes) {
  std::string bulk;
  while (bulk.size() + unit.size() <= bytes) bulk += unit;
  return bulk;
}

std::string WithKeyInfoBulk(std::string token, const std::string& bulk) {
  Replace(token, "</ds:KeyInfo>", bulk + "</ds:KeyInfo>");
  return token;
}

std::string WithKeyInfoBulk(std::string token) { return WithKeyInfoBulk(std::move(token), DeepElements(kTargetBytes)); }

// Nested elements, each declaring a namespace of its own: every element has all its ancestors'
// declarations in scope.
std::string DeepDeclarations(size_t bytes) {
  std::string block;
  for (int i = 0; i < 240; ++i) block += "<b xmlns:p" + std::to_string(i) + "='urn:p'>";
  for (int i = 0; i < 240; ++i) block += "</b>";
  return Repeated(block, bytes);
}

std::string ManyAttributes() {
  std::string element = "<b";
  for (int i = 0; i < 60; ++i) element += " a" + std::to_string(i) + "=''";
  return Repeated(element + "/>", kTargetBytes);
}

const char kExclusive[] = "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>";

std::string InclusiveSignedInfoWithKeyInfoBulk() {
  std::string token = WithKeyInfoBulk(ValidToken());
  Replace(token, kExclusive,
          "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>");
  return token;
}

std::string DefaultPrefixInSignedInfoWithKeyInfoBulk() {
  std::string token = WithKeyInfoBulk(ValidToken());
  Replace(token, kExclusive,
          "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"><ec:InclusiveNamespaces "
          "xmlns:ec=\"http://www.w3.org/2001/10/xml-exc-c14n#\" PrefixList=\"#default\"/></ds:CanonicalizationMethod>");
  return token;
}

std::string LongPrefixList() {
  std::string prefixes;
  for (int i = 0; prefixes.size() < kTargetBytes; ++i) prefixes += " p" + std::to_string(i);
  std::string token = ValidToken();
  Replace(token, kExclusive,
          "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"><ec:InclusiveNamespaces "
          "xmlns:ec=\"http://www.w3.org/2001/10/xml-exc-c14n#\" PrefixList=\"" +
              prefixes + "\"/></ds:CanonicalizationMethod>");
  return token;
}

// Elements `depth` deep, each declaring a prefix of its own and named with it, around leaves named
// with the outermost prefix, as many as the node bound leaves room for: the declaration of every
// leaf's prefix lies past all the others, for the parser and the canonical writer alike.
std::string DeclarationChain(int depth) {
  std::string chain;
  for (int i = 0; i < depth; ++i) chain += "<p" + std::to_string(i) + ":c xmlns:p" + std::to_string(i) + "='urn:p'>";
  chain += Repeated("<p0:l/>", 7 * 29000);
  for (int i = depth - 1; i >= 0; --i) chain += "</p" + std::to_string(i) + ":c>";
  return chain;
}

// A self-signed certificate, as base64, whose subject and issuer names have `entries` entries:
// decoding costs OpenSSL most per byte in names. Each call makes a new one.
std::string CertificateOfManyNames(int entries) {
  static const std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  static long serial = 0;
  const std::unique_ptr<X509, void (*)(X509*)> certificate(X509_new(), X509_free);
  const std::unique_ptr<X509_NAME, void (*)(X509_NAME*)> name(X509_NAME_new(), X509_NAME_free);
  for (int i = 0; i < entries; ++i) {
    X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("n"), -1, -1, 0);
  }
  X509_set_version(certificate.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), ++serial);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
  X509_set_subject_name(certificate.get(), name.get());
  X509_set_issuer_name(certificate.get(), name.get());
  X509_set_pubkey(certificate.get(), key.get());
  X509_sign(certificate.get(), key.get(), EVP_sha256());
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate.get(), &der);
  if (length <= 0) throw std::runtime_error("the certificate cannot be encoded");
  std::string base64 = Tamber::StringUtil::Base64Encode(der, static_cast<size_t>(length));
  OPENSSL_free(der);
  return base64;
}

// Accepted content that the signature covers and the reader skips: comments between elements.
std::string CommentBulk() {
  std::string comments;
  while (comments.size() < kTargetBytes) comments += "<!-- ......................................... -->";
  std::string token = ValidToken();
  Replace(token, "<saml2:Conditions", comments + "<saml2:Conditions");
  return token;
}

void Validate(benchmark::State& state, const std::string& xml) {
  static const SsoClient::CertificateList trusted{Certificate("sts")};
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(SsoClient::CreateSamlToken(xml, trusted));
    } catch (const std::exception&) {
      // Refusing is the expected outcome for most shapes; only the time matters here.
    }
  }
  state.counters["token_bytes"] = static_cast<double>(xml.size());
}

void BM_ValidToken(benchmark::State& state) { Validate(state, ValidToken()); }
void BM_KeyInfoBulk(benchmark::State& state) { Validate(state, WithKeyInfoBulk(ValidToken())); }
void BM_InclusiveSignedInfoKeyInfoBulk(benchmark::State& state) {
  Validate(state, InclusiveSignedInfoWithKeyInfoBulk());
}
void BM_InclusiveSignedInfoDeepDeclarations(benchmark::State& state) {
  std::string token = WithKeyInfoBulk(ValidToken(), DeepDeclarations(kTargetBytes));
  Replace(token, kExclusive,
          "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>");
  Validate(state, token);
}
void BM_DefaultPrefixSignedInfoKeyInfoBulk(benchmark::State& state) {
  Validate(state, DefaultPrefixInSignedInfoWithKeyInfoBulk());
}
void BM_LongPrefixList(benchmark::State& state) { Validate(state, LongPrefixList()); }
void BM_CommentBulk(benchmark::State& state) { Validate(state, CommentBulk()); }
// Blanks between the assertion's children, which the reader passes over more than once.
void BM_BlankBulk(benchmark::State& state) {
  std::string token = ValidToken();
  Replace(token, "<saml2:Conditions", std::string(kTargetBytes, ' ') + "<saml2:Conditions");
  Validate(state, token);
}
void BM_DelegateDeclarationChain(benchmark::State& state) {
  std::string token = DelegatedToken();
  Replace(token, "</saml2:NameID></del:Delegate>", "</saml2:NameID>" + DeclarationChain(240) + "</del:Delegate>");
  Validate(state, token);
}
// Seven certificates beside the signer's in ds:KeyInfo, each just under the size bound and of
// names only, new ones in every token: more tokens than the decoded certificates kept hold.
void BM_KeyInfoCertificatesOfManyNames(benchmark::State& state) {
  static const SsoClient::CertificateList trusted{Certificate("sts")};
  std::vector<std::string> tokens;
  for (int t = 0; t < 64; ++t) {
    std::string certificates;
    for (int i = 0; i < 7; ++i) {
      certificates += "<ds:X509Certificate>" + CertificateOfManyNames(330) + "</ds:X509Certificate>";
    }
    tokens.push_back(ValidToken());
    Replace(tokens.back(), "<ds:X509Certificate>", certificates + "<ds:X509Certificate>");
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SsoClient::CreateSamlToken(tokens[next++ % tokens.size()], trusted));
  }
  state.counters["token_bytes"] = static_cast<double>(tokens[0].size());
}
// The token as an element of the message it came in, under ancestors full of xml:* attributes,
// which the inclusive canonical form of the token inherits.
void BM_TokenUnderXmlAttributes(benchmark::State& state) {
  static const SsoClient::CertificateList trusted{Certificate("sts")};
  const int depth = 240;
  std::string message;
  for (int level = 0; level < depth; ++level) {
    message += "<w";
    for (int i = 0; i < 60; ++i) message += " xml:a" + std::to_string(level) + "_" + std::to_string(i) + "=''";
    message += ">";
  }
  message += ValidToken();
  for (int level = 0; level < depth; ++level) message += "</w>";
  Tamber::Ref<Tamber::Xml::Document> document;
  Tamber::Xml::ParseUntrustedXml(message.data(), message.size(), document);
  Tamber::Xml::ElementNode* token = document->GetRootElement();
  for (int level = 1; level < depth; ++level) token = token->FindChildElementByLocalName("w");
  token = token->FindChildElementByLocalName("Assertion");
  for (auto _ : state) benchmark::DoNotOptimize(SsoClient::CreateSamlTokenFromDom(token, trusted));
  state.counters["token_bytes"] = static_cast<double>(message.size());
}
void BM_FlatElements(benchmark::State& state) {
  Validate(state, WithKeyInfoBulk(ValidToken(), Repeated("<b/>", kTargetBytes)));
}
void BM_ManyAttributes(benchmark::State& state) { Validate(state, WithKeyInfoBulk(ValidToken(), ManyAttributes())); }
void BM_ManyComments(benchmark::State& state) {
  Validate(state, WithKeyInfoBulk(ValidToken(), Repeated("<!---->", kTargetBytes)));
}

}  // namespace

BENCHMARK(BM_ValidToken)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyInfoBulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InclusiveSignedInfoKeyInfoBulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InclusiveSignedInfoDeepDeclarations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultPrefixSignedInfoKeyInfoBulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongPrefixList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommentBulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlankBulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelegateDeclarationChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyInfoCertificatesOfManyNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenUnderXmlAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyComments)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
