#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "RequestSignature.h"
#include "support/LoopbackListener.h"
#include "tamber/StringUtil.h"
#include "tamber/TableSupport.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/security/Signature.h"
#include "tamber/xml/security/SignatureTestSupport.h"

namespace Tamber::Xml::Security {
namespace {

using TamberTest::operator<<;
using SignatureTest::SignedVector;
using TamberTest::MessageOf;

const char kExclusive[] = "http://www.w3.org/2001/10/xml-exc-c14n#";
const char kRsaSha256[] = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
const char kSha256[] = "http://www.w3.org/2001/04/xmlenc#sha256";
const char kSoapNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kWsseNamespace[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const char kWsuNamespace[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

std::string Vector(const std::string& name) { return TestKeys::ReadDataFile("xmlsec/" + name); }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Names a row of vectors after its file and the certificates trusted: "AssertionRsaTrustingClientCa".
struct VectorName {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    const std::string file = info.param.file;
    const std::string trusted = info.param.trusted;
    return TamberTest::CamelCase(file.substr(0, file.size() - 4) + " trusting " + (trusted.empty() ? "none" : trusted));
  }
};

// ---- Vectors signed by xmlsec1 that verify

struct Valid {
  const char* file;
  const char* trusted;  // see SignatureTest::NamesIn
};

class ValidVectorTest : public testing::TestWithParam<Valid> {};

TEST_P(ValidVectorTest, VerifiesAndReportsTheSignedElement) {
  SignedVector vector(Vector(GetParam().file));
  std::vector<ElementNode*> verified;
  EXPECT_TRUE(SignatureTest::Verify(vector, SignatureTest::NamesIn(GetParam().trusted), verified));
  ASSERT_EQ(1u, verified.size());
  EXPECT_EQ(vector.assertion, verified[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValidVectorTest,
    testing::Values(Valid{"assertion-rsa.xml", "ca"},   // chains to the listed CA
                    Valid{"assertion-rsa.xml", "sts"},  // the signer itself is listed
                    Valid{"assertion-rsa.xml", "client,ca"}, Valid{"assertion-ec.xml", "ca"},
                    Valid{"assertion-inclusive.xml", "ca"}, Valid{"assertion-empty-uri.xml", "ca"},
                    Valid{"assertion-without-keyinfo.xml", "client,sts"},  // each listed key is tried
                    Valid{"expired-signer.xml", "expired-sts"},            // listed itself: its dates do not matter
                    // Signed in place inside a SOAP body whose ancestors declare namespaces and xml:lang.
                    Valid{"soap-embedded-exclusive.xml", "ca"}, Valid{"soap-embedded-inclusive.xml", "ca"}),
    VectorName());

// ---- Vectors that are refused, each for its single defect

enum Outcome { INVALID, SYNTAX_ERROR, VERIFICATION_ERROR };

struct Refused {
  const char* file;
  const char* trusted;  // see SignatureTest::NamesIn
  Outcome outcome;
  std::string message;  // "PORT" stands for the port of the test's listening socket
};

class RefusedVectorTest : public testing::TestWithParam<Refused> {};

TEST_P(RefusedVectorTest, IsRefusedForItsDefect) {
  const Refused& row = GetParam();
  TestSupport::LoopbackListener listener;
  std::string port = std::to_string(listener.GetPort());
  SignedVector vector(Replace(Vector(row.file), "PORT", port));
  std::string expected = Replace(row.message, "PORT", port);

  Ref<Signature> signature;
  std::vector<ElementNode*> verified;
  try {
    CreateSignatureFromDom(vector.assertion, vector.signature, signature);
    ASSERT_NE(SYNTAX_ERROR, row.outcome) << "read without complaint";
    bool valid = signature->Verify(SignatureTest::Resolver(SignatureTest::NamesIn(row.trusted)).get(), verified);
    ASSERT_EQ(INVALID, row.outcome) << "verified without an error";
    EXPECT_FALSE(valid);
  } catch (const SignatureSyntaxException& e) {
    EXPECT_EQ(SYNTAX_ERROR, row.outcome);
    EXPECT_EQ(expected, e.what());
  } catch (const XmlSecurityException& e) {
    EXPECT_EQ(VERIFICATION_ERROR, row.outcome);
    EXPECT_EQ(expected, e.what());
  }
  EXPECT_TRUE(verified.empty());
  EXPECT_EQ(0, listener.CountConnections());
}

const std::string kNotSameDocument = "\" is not accepted; expected \"\" or \"#id\"";
const std::string kNoChain = " does not chain to a trusted certificate";
const std::string kNoKey = "No trusted key: the token's certificate \"";
const std::string kNotBase64 = " is not base64: Invalid base64 text: unexpected character 0x2A at offset 0";

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedVectorTest,
    testing::Values(
        Refused{"tampered-digest.xml", "ca", INVALID, ""}, Refused{"tampered-signature-value.xml", "ca", INVALID, ""},
        Refused{"tampered-content.xml", "ca", INVALID, ""},
        Refused{"untrusted-signer.xml", "ca", VERIFICATION_ERROR,
                kNoKey + "CN=Untrusted Signer,O=Somebody Else\"" + kNoChain},
        Refused{"expired-signer.xml", "ca", VERIFICATION_ERROR,
                kNoKey + "CN=Expired STS Signer,O=SsoClient Tests\" has expired (its chain to a trusted certificate is "
                         "valid until 2001-12-31T23:59:59.000Z)"},
        Refused{"keyvalue-attacker-key.xml", "sts", SYNTAX_ERROR,
                "ds:KeyValue is not accepted; keys come only from certificates"},
        Refused{"certificate-swapped.xml", "ca", VERIFICATION_ERROR,
                kNoKey + "CN=Test Holder-of-Key Client,O=SsoClient Tests\" is not fit to sign tokens: its extended key "
                         "usage is limited to TLS client authentication"},
        Refused{"assertion-without-keyinfo.xml", "expired-sts", INVALID, ""},  // a listed key that did not sign
        Refused{"assertion-rsa.xml", "", VERIFICATION_ERROR, "No trusted key: no certificate is trusted"},
        Refused{"assertion-ec.xml", "sts", VERIFICATION_ERROR,
                kNoKey + "CN=Test STS EC Signer,O=SsoClient Tests\"" + kNoChain},
        Refused{"reference-uri-http.xml", "ca", SYNTAX_ERROR,
                "Reference URI \"http://127.0.0.1:PORT/" + kNotSameDocument},
        Refused{"reference-uri-file.xml", "ca", SYNTAX_ERROR,
                "Reference URI \"file:///etc/hostname" + kNotSameDocument},
        Refused{"rsa-sha1.xml", "ca", SYNTAX_ERROR,
                "Signature method \"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" is not accepted"},
        Refused{"hmac-sha256.xml", "ca", SYNTAX_ERROR,
                "Signature method \"http://www.w3.org/2001/04/xmldsig-more#hmac-sha256\" is not accepted"},
        Refused{"md5-digest.xml", "ca", SYNTAX_ERROR,
                "Digest method \"http://www.w3.org/2001/04/xmldsig-more#md5\" is not accepted"},
        Refused{"xpath-transform.xml", "ca", SYNTAX_ERROR,
                "Transform \"http://www.w3.org/TR/1999/REC-xpath-19991116\" is not accepted"},
        Refused{"object.xml", "ca", SYNTAX_ERROR, "ds:Object is not accepted"},
        Refused{"retrieval-method.xml", "ca", SYNTAX_ERROR, "ds:RetrievalMethod is not accepted"},
        Refused{"too-many-references.xml", "ca", SYNTAX_ERROR, "Too many references (at most 4 are accepted)"},
        Refused{"too-many-transforms.xml", "ca", SYNTAX_ERROR,
                "Too many transforms in a reference (at most 4 are accepted)"},
        Refused{"duplicate-id-wrapping.xml", "ca", VERIFICATION_ERROR,
                "ID \"_a1\" of the signed element is not unique in the document"},
        Refused{"reference-other-id.xml", "ca", VERIFICATION_ERROR,
                "Reference URI \"#_s1\" does not name the signed element"},
        Refused{"transform-after-canonicalization.xml", "ca", SYNTAX_ERROR,
                "Transform \"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" after a canonicalization is not "
                "accepted"},
        Refused{"signature-value-not-base64.xml", "ca", SYNTAX_ERROR, "ds:SignatureValue" + kNotBase64},
        Refused{"digest-value-not-base64.xml", "ca", SYNTAX_ERROR, "ds:DigestValue" + kNotBase64},
        Refused{"ec-signature-value-truncated.xml", "ca", INVALID, ""}),
    VectorName());

TEST(SignatureTest, ListsTheReferencesWithTheirUris) {
  for (const auto& [file, uri] : {std::pair{"assertion-rsa.xml", "#_a1"}, std::pair{"assertion-empty-uri.xml", ""}}) {
    SignedVector vector(Vector(file));
    Ref<Signature> signature;
    CreateSignatureFromDom(vector.assertion, vector.signature, signature);
    ASSERT_EQ(1u, signature->GetReferences().size());
    EXPECT_EQ(uri, signature->GetReferences()[0]->GetURI());
    EXPECT_EQ(vector.signature, signature->GetElement());
  }
}

TEST(SignatureTest, VerificationLeavesTheDocumentAsItWas) {
  SignedVector vector(Vector("soap-embedded-exclusive.xml"));
  std::string before = XmlTest::Serialize(vector.document->GetRootElement());
  std::vector<ElementNode*> verified;
  EXPECT_TRUE(SignatureTest::Verify(vector, {"ca"}, verified));
  EXPECT_TRUE(SignatureTest::Verify(vector, {"ca"}, verified));
  EXPECT_EQ(before, XmlTest::Serialize(vector.document->GetRootElement()));
  EXPECT_EQ(nullptr, xmlGetID(ToXmlNode(vector.assertion)->doc, BAD_CAST "_a1"));  // no ID left registered
}

TEST(SignatureTest, VerifiesOnManyThreadsAtOnce) {
  std::string rsa = Vector("assertion-rsa.xml");
  std::string tampered = Vector("tampered-digest.xml");
  Ref<KeyInfoResolver> resolver = SignatureTest::Resolver({"ca"});
  std::vector<int> outcomes(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        for (const std::string* text : {&rsa, &tampered}) {
          SignedVector vector(*text);
          Ref<Signature> signature;
          CreateSignatureFromDom(vector.assertion, vector.signature, signature);
          std::vector<ElementNode*> verified;
          outcomes[t] += signature->Verify(resolver.get(), verified) ? 1 : 100;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(4, 20 * 101), outcomes);
}

// ds:KeyInfo is not signed: the hints a signer may add beside its certificate are read and ignored.
TEST(SignatureTest, KeyInfoHintsAreIgnored) {
  const std::string hints =
      "<ds:KeyName>signer</ds:KeyName><ds:X509Data><ds:X509SubjectName>CN=Test STS Signer</ds:X509SubjectName>"
      "<ds:X509IssuerSerial><ds:X509IssuerName>CN=Test CA</ds:X509IssuerName>"
      "<ds:X509SerialNumber>1</ds:X509SerialNumber></ds:X509IssuerSerial><ds:X509SKI>AAAA</ds:X509SKI>"
      "</ds:X509Data><ds:X509Data>";
  SignedVector vector(Replace(Vector("assertion-rsa.xml"), "<ds:X509Data>", hints));
  std::vector<ElementNode*> verified;
  EXPECT_TRUE(SignatureTest::Verify(vector, {"ca"}, verified));
}

TEST(SignatureTest, RefusesASignatureOutsideTheSignedElement) {
  SignedVector vector(Vector("assertion-rsa.xml"));
  ElementNode* subject = vector.assertion->FindChildElement(QName(SignatureTest::kAssertionNamespace, "Subject"));
  Ref<Signature> signature;
  EXPECT_EQ("ds:Signature is not inside the signed element",
            MessageOf<SignatureSyntaxException>([&] { CreateSignatureFromDom(subject, vector.signature, signature); }));
}

struct Malformed {
  const char* name;
  std::string from;
  std::string to;
  std::string message;
};

const std::string kExclusiveTransform = "<ds:Transform Algorithm=\"" + std::string(kExclusive) + "\"/>";

// The exclusive transform of the vectors with an ec:InclusiveNamespaces child ending in `rest`.
std::string WithInclusiveNamespaces(const std::string& rest) {
  return "<ds:Transform Algorithm=\"" + std::string(kExclusive) + "\"><ec:InclusiveNamespaces xmlns:ec=\"" +
         kExclusive + "\" " + rest + "</ds:Transform>";
}

class MalformedSignatureTest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedSignatureTest, IsRefusedNamingWhatWasFound) {
  const Malformed& row = GetParam();
  std::string text = Vector("assertion-rsa.xml");
  ASSERT_NE(std::string::npos, text.find(row.from));
  SignedVector vector(Replace(text, row.from, row.to));
  Ref<Signature> signature;
  EXPECT_EQ(row.message, MessageOf<SignatureSyntaxException>(
                             [&] { CreateSignatureFromDom(vector.assertion, vector.signature, signature); }));
  EXPECT_FALSE(signature);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedSignatureTest,
    testing::Values(
        Malformed{"no SignedInfo", "ds:SignedInfo>", "ds:Signedinfo>",
                  "Expected ds:SignedInfo in ds:Signature, found ds:Signedinfo"},
        Malformed{"text in SignedInfo", "<ds:SignedInfo>", "<ds:SignedInfo>junk", "Unexpected text in ds:SignedInfo"},
        Malformed{"reference without URI", "URI=\"#_a1\"", "", "ds:Reference without URI is not accepted"},
        Malformed{"XPointer URI", "URI=\"#_a1\"", "URI=\"#xpointer(/)\"",
                  "Reference URI \"#xpointer(/)\" is not accepted; expected \"\" or \"#id\""},
        Malformed{"manifest type", "URI=\"#_a1\"", "URI=\"#_a1\" Type=\"http://www.w3.org/2000/09/xmldsig#Manifest\"",
                  "ds:Manifest is not accepted"},
        Malformed{"inclusive C14N 1.1",
                  "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>",
                  "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2006/12/xml-c14n11\"/>",
                  "Canonicalization method \"http://www.w3.org/2006/12/xml-c14n11\" is not accepted"},
        // Callers may name the inclusive form with a final "#" (CreateCanonicalizer); a signature may not.
        Malformed{"inclusive C14N named with a final #",
                  "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>",
                  "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#\"/>",
                  "Canonicalization method \"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#\" is not accepted"},
        Malformed{"no algorithm",
                  "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>",
                  "<ds:SignatureMethod/>", "ds:SignatureMethod has no Algorithm"},
        Malformed{"base64 transform", kExclusiveTransform,
                  "<ds:Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#base64\"/>",
                  "Transform \"http://www.w3.org/2000/09/xmldsig#base64\" is not accepted"},
        Malformed{"certificate not base64", "<ds:X509Certificate>", "<ds:X509Certificate>*",
                  "ds:X509Certificate" + kNotBase64},
        Malformed{"unknown child", "<ds:SignatureValue>", "<ds:Foo/><ds:SignatureValue>",
                  "Expected ds:SignatureValue in ds:Signature, found ds:Foo"},
        // Whatever rides along in the unsigned ds:KeyInfo or in parameters is refused, not skipped.
        Malformed{"unknown element in KeyInfo", "<ds:X509Data>", "<Bulk xmlns='urn:x'><b/></Bulk><ds:X509Data>",
                  "Unexpected element Bulk in ds:KeyInfo"},
        Malformed{"element inside a certificate", "</ds:X509Certificate>", "<ds:b/></ds:X509Certificate>",
                  "Unexpected element ds:b in ds:X509Certificate"},
        Malformed{"content in InclusiveNamespaces", kExclusiveTransform,
                  WithInclusiveNamespaces("PrefixList=\"xs\"><ec:b/></ec:InclusiveNamespaces>"),
                  "Unexpected element ec:b in ec:InclusiveNamespaces"},
        Malformed{"33 inclusive prefixes", kExclusiveTransform,
                  WithInclusiveNamespaces("PrefixList=\"" + Replace(std::string(33, '.'), ".", "p ") + "\"/>"),
                  "Too many prefixes in ec:InclusiveNamespaces (at most 32 are accepted)"},
        Malformed{"an inclusive prefix that is no name", kExclusiveTransform,
                  WithInclusiveNamespaces("PrefixList=\"xs a:b\"/>"),
                  "\"a:b\" in ec:InclusiveNamespaces is not a namespace prefix"},
        Malformed{"a signature element in the enveloped transform", "#enveloped-signature\"/>",
                  "#enveloped-signature\"><ds:XPath/></ds:Transform>", "Unexpected element ds:XPath in ds:Transform"},
        Malformed{"a foreign element with content in the enveloped transform", "#enveloped-signature\"/>",
                  "#enveloped-signature\"><f:P xmlns:f='urn:f'><f:Q/></f:P></ds:Transform>",
                  "Unexpected element f:P in ds:Transform"}),
    TamberTest::RowName());

// ---- Signatures built with the layer

// A new element `prefix:name` appended to `parent` (if any), with `attributes` ("name", "value", ...).
Ref<ElementNode> Add(ElementNode* parent, const char* prefix, const char* name,
                     std::initializer_list<const char*> attributes = {}) {
  Ref<ElementNode> element = XmlTest::Element(prefix, name);
  for (auto at = attributes.begin(); at != attributes.end(); at += 2) element->SetAttribute(at[0], at[1]);
  if (parent != nullptr) parent->AppendChild(element.get());
  return element;
}

// A request as the library builds it: prefixes first, declarations as attributes, wsu:Id on the
// signed parts, the signature appended to wsse:Security after signing.
struct Request {
  Ref<ElementNode> envelope = Add(nullptr, "soapenv", "Envelope", {"xmlns:soapenv", kSoapNamespace});
  Ref<ElementNode> header = Add(envelope.get(), "soapenv", "Header");
  Ref<ElementNode> security = Add(header.get(), "wsse", "Security", {"xmlns:wsse", kWsseNamespace});
  Ref<ElementNode> timestamp =
      Add(security.get(), "wsu", "Timestamp", {"xmlns:wsu", kWsuNamespace, "wsu:Id", "Timestamp-1"});
  Ref<ElementNode> body = Add(envelope.get(), "soapenv", "Body", {"xmlns:wsu", kWsuNamespace, "wsu:Id", "Body-1"});

  Request() {
    Add(timestamp.get(), "wsu", "Created")->AppendChild(XmlTest::Text("2024-01-01T12:00:00Z").get());
    Add(body.get(), "wst", "RequestSecurityToken", {"xmlns:wst", "http://docs.oasis-open.org/ws-sx/ws-trust/200512"});
  }
};

TEST(SignatureTest, SignsARequestWhoseSignatureTheCallerPlaces) {
  Request request;
  Ref<Signature> signature;
  CreateBlankSignature(request.envelope.get(), kExclusive, kRsaSha256, "ds", signature);
  signature->AddReference("#Body-1", kSha256)->AddTransform(kExclusive);
  signature->AddReference("#Timestamp-1", kSha256)->AddTransform(kExclusive);
  Ref<ElementNode> data = Add(nullptr, "ds", "X509Data");
  Add(data.get(), "ds", "X509Certificate")
      ->AppendChild(XmlTest::Text(StringUtil::Base64Encode(TestKeys::Certificate("client")->GetDer())).get());
  signature->SetKeyInfo(data.get());
  signature->Sign(TestKeys::PrivateKey("client").get());
  ASSERT_EQ(2u, signature->GetReferences().size());
  EXPECT_EQ("#Timestamp-1", signature->GetReferences()[1]->GetURI());

  ElementNode* element = signature->GetElement();
  EXPECT_EQ(nullptr, element->GetParent());
  EXPECT_EQ(nullptr, xmlGetID(ToXmlNode(request.body.get())->doc, BAD_CAST "Body-1"));  // registered while signing only
  element->SetAttribute("Id", "holderOfKeyProofSignature");
  request.security->AppendChild(element);
  EXPECT_EQ(request.security.get(), element->GetParent());
  EXPECT_EQ(nullptr, element->GetNextSibling());
  EXPECT_EQ(nullptr, request.body->GetNextSibling());  // nothing left behind in the envelope
  EXPECT_EQ("ds", element->GetPrefix());
  EXPECT_EQ(SignatureTest::kDsNamespace, element->GetNamespaceURI());

  // Checked by libxmlsec, an implementation of its own.
  ASSERT_TRUE(DevSts::RegisterWsuIds(ToXmlNode(request.envelope.get())->doc));
  DevSts::SignatureCheck check =
      DevSts::VerifySignatureElement(ToXmlNode(element), TestKeys::Certificate("client")->GetDer());
  EXPECT_EQ("", check.error);
  EXPECT_TRUE(check.valid);
  EXPECT_EQ((std::vector<std::string>{"#Body-1", "#Timestamp-1"}), check.referenceUris);
  EXPECT_NE(nullptr, element->FindChildElement(QName(SignatureTest::kDsNamespace, "KeyInfo")));
}

TEST(SignatureTest, ABlankSignatureNeverPlacedGoesWithItsDocument) {
  Request request;
  Ref<Signature> signature;
  CreateBlankSignature(request.envelope.get(), kExclusive, kRsaSha256, "ds", signature);
  signature->AddReference("#Body-1", kSha256);
  signature->Sign(TestKeys::PrivateKey("sts").get());
  Ref<ElementNode> element(signature->GetElement());
  signature.reset();
  request = Request();  // the envelope's tree lives on through `element`
  EXPECT_EQ("Signature", element->GetLocalName());
}

struct BuildError {
  const char* name;
  const char* canonicalization;
  const char* method;
  const char* uri;
  const char* digest;
  const char* key;
  const char* message;
};

class BuildErrorTest : public testing::TestWithParam<BuildError> {};

TEST_P(BuildErrorTest, IsReportedWithItsCause) {
  const BuildError& row = GetParam();
  Request request;
  EXPECT_EQ(row.message, MessageOf<Exception>([&] {
              Ref<Signature> signature;
              CreateBlankSignature(request.envelope.get(), row.canonicalization, row.method, "ds", signature);
              signature->AddReference(row.uri, row.digest);
              signature->Sign(TestKeys::PrivateKey(row.key).get());
            }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BuildErrorTest,
    testing::Values(
        BuildError{
            "C14N 1.1", "http://www.w3.org/2006/12/xml-c14n11", kRsaSha256, "#Body-1", kSha256, "sts",
            "Invalid argument : Unsupported canonicalization algorithm \"http://www.w3.org/2006/12/xml-c14n11\""},
        BuildError{"RSA-SHA1", kExclusive, "http://www.w3.org/2000/09/xmldsig#rsa-sha1", "#Body-1", kSha256, "sts",
                   "Invalid argument : Unsupported signature method \"http://www.w3.org/2000/09/xmldsig#rsa-sha1\""},
        BuildError{"SHA-1", kExclusive, kRsaSha256, "#Body-1", "http://www.w3.org/2000/09/xmldsig#sha1", "sts",
                   "Invalid argument : Unsupported digest method \"http://www.w3.org/2000/09/xmldsig#sha1\""},
        BuildError{"remote URI", kExclusive, kRsaSha256, "http://example.com/", kSha256, "sts",
                   "Invalid argument : Reference URI \"http://example.com/\" is not \"#\" followed by an id"},
        BuildError{"unknown id", kExclusive, kRsaSha256, "#Nowhere", kSha256, "sts",
                   "Reference URI \"#Nowhere\" names no element of the context"},
        BuildError{"EC key for RSA", kExclusive, kRsaSha256, "#Body-1", kSha256, "sts-ec",
                   "Invalid argument : Signature method \"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\" cannot "
                   "sign with an EC key"}),
    TamberTest::RowName());

TEST(SignatureTest, ReadAndBuiltSignaturesRefuseTheOtherRole) {
  SignedVector vector(Vector("assertion-rsa.xml"));
  Ref<Signature> parsed;
  CreateSignatureFromDom(vector.assertion, vector.signature, parsed);
  EXPECT_THROW(parsed->AddReference("#_a1", kSha256), InvalidStateException);
  EXPECT_THROW(parsed->GetReferences()[0]->AddTransform(kExclusive), InvalidStateException);
  EXPECT_THROW(parsed->Sign(TestKeys::PrivateKey("sts").get()), InvalidStateException);

  Request request;
  Ref<Signature> blank;
  CreateBlankSignature(request.envelope.get(), kExclusive, kRsaSha256, "ds", blank);
  std::vector<ElementNode*> verified;
  EXPECT_THROW(blank->Verify(SignatureTest::Resolver({"ca"}).get(), verified), InvalidStateException);
  EXPECT_THROW(blank->Sign(TestKeys::PrivateKey("sts").get()), InvalidStateException);  // no reference yet
}

}  // namespace
}  // namespace Tamber::Xml::Security
