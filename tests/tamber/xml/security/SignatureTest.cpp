/*
 * Tests XML signature reading, verification and building against prepared vectors and edited
 * copies of them. SignedVector parses a vector and exposes its document, the signed assertion and
 * the ds:Signature element. Verification runs through SignatureTest::Verify, or through
 * CreateSignatureFromDom followed by Signature::Verify with a resolver built from a list of
 * trusted names. Refused rows run beside a loopback listener, so any attempt to fetch a reference
 * would show as a connection. Built signatures follow CreateBlankSignature, AddReference and then
 * Sign, and a read signature and a built one each refuse the other's calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"
#include "tamber/StringUtil.h"
#include "tamber/TableSupport.h"
#include "tamber/crypto/Certificate.h"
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
const char kWsuNamespace[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

// Reads a vector from the test data directory under "xmlsec/".
std::string Vector(const std::string& name) { return TestKeys::ReadDataFile("xmlsec/" + name); }

// Replaces every occurrence, resuming the search just past the inserted text so the inserted text
// is never searched again. For example, Replace("aa", "a", "ab") finds 0 and gives "aba", resumes
// at 2 and gives "abab", then resumes at 4 and stops.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Names a row of vectors after its file: "AssertionRsaXml".
const auto kFileName = [](const auto& info) { return TamberTest::CamelCase(info.param.file); };

// ---- Vectors signed by xmlsec1 that verify (which trusted lists accept a signer: TrustChainKeyResolverTest)

struct Valid {
  const char* file;
  const char* trusted;  // see SignatureTest::Trusting
};

class ValidVectorTest : public testing::TestWithParam<Valid> {};

// Verifies the same parsed vector twice, then checks that the document serialises as before and
// that the signed ID is no longer registered with libxml2.
TEST_P(ValidVectorTest, VerifiesAndReportsTheSignedElementLeavingTheDocumentAsItWas) {
  SignedVector vector(Vector(GetParam().file));
  const std::string before = XmlTest::Serialize(vector.document->GetRootElement());
  for (int time = 0; time < 2; ++time) {  // the first leaves nothing behind that the second trips on
    std::vector<ElementNode*> verified;
    EXPECT_TRUE(SignatureTest::Verify(vector, GetParam().trusted, verified));
    // Exactly one element, the assertion itself, is reported as signed.
    EXPECT_EQ(std::vector<ElementNode*>{vector.assertion}, verified);
  }
  EXPECT_EQ(before, XmlTest::Serialize(vector.document->GetRootElement()));
  const std::string id = XmlTest::AttributeOf(vector.assertion, "ID");
  EXPECT_EQ(nullptr, xmlGetID(ToXmlNode(vector.assertion)->doc, BAD_CAST id.c_str()));  // no ID left registered
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValidVectorTest,
    testing::Values(Valid{"assertion-rsa.xml", "ca"}, Valid{"assertion-ec.xml", "ca"},
                    Valid{"assertion-inclusive.xml", "ca"}, Valid{"assertion-empty-uri.xml", "ca"},
                    Valid{"assertion-without-keyinfo.xml", "client,sts"},  // each listed key is tried
                    // Signed in place inside a SOAP body whose ancestors declare namespaces and xml:lang.
                    Valid{"soap-embedded-exclusive.xml", "ca"}, Valid{"soap-embedded-inclusive.xml", "ca"},
                    Valid{"two-references.xml", "ca"}),
    kFileName);

// ---- Vectors that are refused, each for its single defect

enum Outcome { INVALID, SYNTAX, VERIFICATION };  // false from Verify, or the exception raised

// A vector refused for one defect: how it fails, the exact message (empty for INVALID, where
// Verify just returns false) and the trusted list, which defaults to "ca".
struct Refused {
  const char* file;
  Outcome outcome;
  std::string message;         // "PORT" stands for the port of the test's listening socket
  const char* trusted = "ca";  // see SignatureTest::Trusting
};

class RefusedVectorTest : public testing::TestWithParam<Refused> {};

// The row's outcome decides where the run must stop: SYNTAX in CreateSignatureFromDom,
// VERIFICATION by an exception from Verify, and INVALID by Verify returning false.
TEST_P(RefusedVectorTest, IsRefusedForItsDefect) {
  const Refused& row = GetParam();
  // The listener's port is put into the vector before parsing, so a remote reference URI points at
  // a live socket; the connection count at the end shows it was never contacted.
  TestSupport::LoopbackListener listener;
  std::string port = std::to_string(listener.GetPort());
  SignedVector vector(Replace(Vector(row.file), "PORT", port));
  std::string expected = Replace(row.message, "PORT", port);
  Ref<Signature> signature;
  std::vector<ElementNode*> verified;
  try {
    CreateSignatureFromDom(vector.assertion, vector.signature, signature);
    // ASSERT ends the run here when a SYNTAX row was read without an exception, so Verify is not
    // called on it.
    ASSERT_NE(SYNTAX, row.outcome) << "read without complaint";
    bool valid = signature->Verify(SignatureTest::Resolver(row.trusted).get(), verified);
    ASSERT_EQ(INVALID, row.outcome) << "verified without an error";
    EXPECT_FALSE(valid);
  } catch (const SignatureSyntaxException& e) {
    EXPECT_EQ(SYNTAX, row.outcome);
    EXPECT_EQ(expected, e.what());
  } catch (const XmlSecurityException& e) {
    EXPECT_EQ(VERIFICATION, row.outcome);
    EXPECT_EQ(expected, e.what());
  }
  // Whatever the outcome, no element may be reported as verified.
  EXPECT_TRUE(verified.empty());
  EXPECT_EQ(0, listener.CountConnections());
}

const std::string kDsig = "http://www.w3.org/2000/09/xmldsig#";
const std::string kMore = "http://www.w3.org/2001/04/xmldsig-more#";
// Tail of the message for a reference URI that is neither empty nor a same-document "#id".
const std::string kNotSameDocument = "\" is not accepted; expected \"\" or \"#id\"";
const std::string kNoKey = "No trusted key: the token's certificate \"";
// DER one byte longer than a peer may send, in base64, and how it is refused.
const std::string kOversizedCertificate =
    StringUtil::Base64Encode(std::vector<unsigned char>(Crypto::kMaxPeerCertificateBytes + 1, 0x30));
// These numbers make the expected text depend on kMaxPeerCertificateBytes being 8192.
const std::string kOversizedCertificateRefusal =
    "Certificate of 8193 bytes is larger than the 8192 bytes accepted from a peer";
// The malformed rows put a '*' (0x2A) first in the element's text, so decoding fails at offset 0.
const std::string kNotBase64 = " is not base64: Invalid base64 text: unexpected character 0x2A at offset 0";
// Eight certificates before the one the vector carries: one more than ds:KeyInfo may hold.
std::string EightCertificates() {
  std::string certificates;
  // Eight copies of the sts certificate; with the vector's own certificate after them, ds:KeyInfo
  // holds nine.
  for (int i = 0; i < 8; ++i) {
    certificates += "<ds:X509Certificate>" + StringUtil::Base64Encode(TestKeys::Certificate("sts")->GetDer()) +
                    "</ds:X509Certificate>";
  }
  return certificates;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedVectorTest,
    testing::Values(
        Refused{"tampered-digest.xml", INVALID, ""}, Refused{"tampered-signature-value.xml", INVALID, ""},
        Refused{"tampered-content.xml", INVALID, ""}, Refused{"ec-signature-value-truncated.xml", INVALID, ""},
        Refused{"second-reference-broken.xml", INVALID, ""},
        Refused{"assertion-without-keyinfo.xml", INVALID, "", "expired-sts"},  // a listed key that did not sign
        Refused{"untrusted-signer.xml", VERIFICATION,
                kNoKey + "CN=Untrusted Signer,O=Somebody Else\" does not chain to a trusted certificate"},
        Refused{"expired-signer.xml", VERIFICATION,
                kNoKey + "CN=Expired STS Signer,O=SsoClient Tests\" has expired (its chain to a trusted certificate is "
                         "valid until 2001-12-31T23:59:59.000Z)"},
        Refused{"certificate-swapped.xml", VERIFICATION,
                kNoKey + "CN=Test Holder-of-Key Client,O=SsoClient Tests\" is not fit to sign tokens: its extended key "
                         "usage is limited to TLS client authentication"},
        Refused{"duplicate-id-wrapping.xml", VERIFICATION,
                "ID \"_a1\" of the signed element is not unique in the document"},
        Refused{"duplicate-id-outside.xml", VERIFICATION,
                "ID \"_a1\" of the signed element is not unique in the document"},
        Refused{"reference-other-id.xml", VERIFICATION, "Reference URI \"#_s1\" does not name the signed element"},
        Refused{"keyvalue-attacker-key.xml", SYNTAX, "ds:KeyValue is not accepted; keys come only from certificates"},
        Refused{"reference-uri-http.xml", SYNTAX, "Reference URI \"http://127.0.0.1:PORT/" + kNotSameDocument},
        Refused{"reference-uri-file.xml", SYNTAX, "Reference URI \"file:///etc/hostname" + kNotSameDocument},
        Refused{"rsa-sha1.xml", SYNTAX, "Signature method \"" + kDsig + "rsa-sha1\" is not accepted"},
        Refused{"hmac-sha256.xml", SYNTAX, "Signature method \"" + kMore + "hmac-sha256\" is not accepted"},
        Refused{"md5-digest.xml", SYNTAX, "Digest method \"" + kMore + "md5\" is not accepted"},
        Refused{"xpath-transform.xml", SYNTAX,
                "Transform \"http://www.w3.org/TR/1999/REC-xpath-19991116\" is not accepted"},
        Refused{"object.xml", SYNTAX, "ds:Object is not accepted"},
        Refused{"retrieval-method.xml", SYNTAX, "ds:RetrievalMethod is not accepted"},
        Refused{"too-many-references.xml", SYNTAX, "Too many references (at most 4 are accepted)"},
        Refused{"no-reference.xml", SYNTAX, "Expected ds:Reference in ds:SignedInfo, found nothing"},
        Refused{"too-many-transforms.xml", SYNTAX, "Too many transforms in a reference (at most 4 are accepted)"},
        Refused{"transform-after-canonicalization.xml", SYNTAX,
                "Transform \"" + kDsig + "enveloped-signature\" after a canonicalization is not accepted"},
        Refused{"signature-value-not-base64.xml", SYNTAX, "ds:SignatureValue" + kNotBase64},
        Refused{"digest-value-not-base64.xml", SYNTAX, "ds:DigestValue" + kNotBase64}),
    kFileName);

// Verifications share nothing but libxml2 and OpenSSL (one resolver on many threads: TrustChainKeyResolverTest).
TEST(SignatureTest, VerifiesOnManyThreadsAtOnce) {
  const std::string rsa = Vector("assertion-rsa.xml");
  const std::string tampered = Vector("tampered-digest.xml");
  std::vector<int> outcomes(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        for (const std::string* text : {&rsa, &tampered}) {
          std::vector<ElementNode*> verified;
          outcomes[t] += SignatureTest::Verify(SignedVector(*text), "ca", verified) ? 1 : 100;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(4, 20 * 101), outcomes);
}

// ds:KeyInfo is not signed: the hints a signer may add beside its certificate are read and ignored.
TEST(SignatureTest, KeyInfoHintsAreIgnored) {
  // The hints end with a fresh "<ds:X509Data>", so Replace puts them ahead of the vector's own
  // X509Data. Because the search resumes past the inserted text, that trailing tag is not replaced
  // again.
  const std::string hints =
      "<ds:KeyName>signer</ds:KeyName><ds:X509Data><ds:X509SubjectName>CN=Test STS Signer</ds:X509SubjectName>"
      "<ds:X509IssuerSerial><ds:X509IssuerName>CN=Test CA</ds:X509IssuerName>"
      "<ds:X509SerialNumber>1</ds:X509SerialNumber></ds:X509IssuerSerial><ds:X509SKI>AAAA</ds:X509SKI>"
      "</ds:X509Data><ds:X509Data>";
  std::vector<ElementNode*> verified;
  EXPECT_TRUE(SignatureTest::Verify(SignedVector(Replace(Vector("assertion-rsa.xml"), "<ds:X509Data>", hints)), "ca",
                                    verified));
}

struct Malformed {
  const char* name;
  std::string from;
  std::string to;
  std::string message;
};

// The exclusive transform of the vectors with an ec:InclusiveNamespaces child ending in `rest`.
const std::string kExclusiveTransform = "<ds:Transform Algorithm=\"" + std::string(kExclusive) + "\"/>";
// Leaves the ec:InclusiveNamespaces start tag open, so rest supplies the remaining attributes and
// the close of that element.
std::string WithInclusiveNamespaces(const std::string& rest) {
  return "<ds:Transform Algorithm=\"" + std::string(kExclusive) + "\"><ec:InclusiveNamespaces xmlns:ec=\"" +
         kExclusive + "\" " + rest + "</ds:Transform>";
}
const std::string kC14nMethod = "<ds:CanonicalizationMethod Algorithm=\"" + std::string(kExclusive) + "\"/>";

class MalformedSignatureTest : public testing::TestWithParam<Malformed> {};

// Each row edits assertion-rsa.xml by replacing text that must be present, and expects
// CreateSignatureFromDom to throw SignatureSyntaxException with the row's message.
TEST_P(MalformedSignatureTest, IsRefusedNamingWhatWasFound) {
  const Malformed& row = GetParam();
  std::string text = Vector("assertion-rsa.xml");
  // Stops the row when the text to replace is missing, so an unchanged vector is never taken for
  // an edited one.
  ASSERT_NE(std::string::npos, text.find(row.from));
  SignedVector vector(Replace(text, row.from, row.to));
  Ref<Signature> signature;
  EXPECT_EQ(row.message, MessageOf<SignatureSyntaxException>(
                             [&] { CreateSignatureFromDom(vector.assertion, vector.signature, signature); }));
  // After a refusal the output Ref stays empty.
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
        Malformed{"inclusive C14N 1.1", kC14nMethod,
                  Replace(kC14nMethod, "2001/10/xml-exc-c14n#", "2006/12/xml-c14n11"),
                  "Canonicalization method \"http://www.w3.org/2006/12/xml-c14n11\" is not accepted"},
        // Callers may name the inclusive form with a final "#" (CreateCanonicalizer); a signature may not.
        Malformed{"inclusive C14N named with a final #", kC14nMethod,
                  Replace(kC14nMethod, "2001/10/xml-exc-c14n#", "TR/2001/REC-xml-c14n-20010315#"),
                  "Canonicalization method \"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#\" is not accepted"},
        Malformed{"no algorithm", "<ds:SignatureMethod Algorithm=\"" + std::string(kRsaSha256) + "\"/>",
                  "<ds:SignatureMethod/>", "ds:SignatureMethod has no Algorithm"},
        Malformed{"certificate not base64", "<ds:X509Certificate>", "<ds:X509Certificate>*",
                  "ds:X509Certificate" + kNotBase64},
        Malformed{"certificate over the peer bound", "<ds:X509Certificate>",
                  "<ds:X509Certificate>" + kOversizedCertificate + "</ds:X509Certificate><ds:X509Certificate>",
                  "ds:X509Certificate holds no certificate: " + kOversizedCertificateRefusal},
        // Whatever rides along in the unsigned ds:KeyInfo or in parameters is refused, not skipped.
        Malformed{"unknown element in KeyInfo", "<ds:X509Data>", "<Bulk xmlns='urn:x'><b/></Bulk><ds:X509Data>",
                  "Unexpected element Bulk in ds:KeyInfo"},
        Malformed{"nine certificates", "<ds:X509Certificate>", EightCertificates() + "<ds:X509Certificate>",
                  "Too many certificates in ds:KeyInfo (at most 8 are accepted)"},
        Malformed{"element after KeyInfo", "</ds:KeyInfo>", "</ds:KeyInfo><Extra xmlns='urn:x'/>",
                  "Unexpected element Extra in ds:Signature"},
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

// Which prefix bindings at saml2:NameID (with an attribute of prefix a in two rows) the
// signature covers: the reader trusts an xsi:type's prefix only through a signed binding.
TEST(SignatureTest, SignsTheBindingsItsCanonicalFormCarries) {
  // The attribute added in two rows uses prefix a, which is declared on NameID itself, so only the
  // forms that carry a's binding can sign it.
  const std::string nameId = "<saml2:NameID ";
  const std::string withAttribute = nameId + "xmlns:a=\"urn:a\" a:x=\"1\" ";
  const std::string listing = WithInclusiveNamespaces("PrefixList=\"#default xs\"/>");
  const struct {
    const char* name;
    std::string file;
    std::string from;
    std::string to;
    // Expected in the probing order, separated by single spaces.
    const char* signedPrefixes;  // of "#default" (no prefix), "saml2", "a", "xs", "ds"
  } rows[] = {
      {"exclusive", "assertion-rsa.xml", nameId, withAttribute, "saml2 a"},
      {"exclusive with a prefix list", "assertion-rsa.xml", kExclusiveTransform, listing, "#default saml2 xs"},
      {"inclusive", "assertion-inclusive.xml", nameId, withAttribute, "#default saml2 a xs ds"},
  };
  // The exclusive form signs only the prefixes NameID visibly uses, the prefix list adds #default
  // and xs, and the inclusive form signs every binding in scope.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SignedVector vector(Replace(Vector(row.file), row.from, row.to));
    Ref<Signature> signature;
    CreateSignatureFromDom(vector.assertion, vector.signature, signature);
    const ElementNode* element =
        vector.assertion->FindChildElementByLocalName("Subject")->FindChildElementByLocalName("NameID");
    std::string signedPrefixes;
    for (const std::string name : {"#default", "saml2", "a", "xs", "ds"}) {
      // "#default" stands for the default namespace and is asked for as the empty prefix.
      if (signature->SignsPrefixBinding(element, name == "#default" ? "" : name)) {
        signedPrefixes += (signedPrefixes.empty() ? "" : " ") + name;
      }
    }
    EXPECT_EQ(row.signedPrefixes, signedPrefixes);
  }
}

// The signature sits in the assertion, not in its Issuer child, so naming Issuer as the signed
// element must be refused while reading.
TEST(SignatureTest, RefusesASignatureOutsideTheSignedElement) {
  SignedVector vector(Vector("assertion-rsa.xml"));
  ElementNode* issuer = vector.assertion->FindChildElementByLocalName("Issuer");
  Ref<Signature> signature;
  EXPECT_EQ("ds:Signature is not inside the signed element",
            MessageOf<SignatureSyntaxException>([&] { CreateSignatureFromDom(issuer, vector.signature, signature); }));
}

// ---- Signatures built with the layer

// A built envelope whose body carries a wsu:Id, as the library's requests do.
Ref<ElementNode> Envelope() {
  // Both namespaces are declared through attributes after their elements were created, as in the
  // built trees of XmlWriterTest.
  Ref<ElementNode> envelope = XmlTest::Element("soapenv", "Envelope");
  envelope->SetAttribute("xmlns:soapenv", "http://schemas.xmlsoap.org/soap/envelope/");
  ElementNode* body = AppendNewElement(envelope.get(), "soapenv", "Body");
  body->SetAttribute("xmlns:wsu", kWsuNamespace);
  body->SetAttribute("wsu:Id", "Body-1");
  return envelope;
}

// Defaults to exclusive C14N and RSA-SHA256; the signature's elements take the prefix "ds".
Ref<Signature> Blank(ElementNode* envelope, const std::string& canonicalization = kExclusive,
                     const std::string& method = kRsaSha256) {
  Ref<Signature> signature;
  CreateBlankSignature(envelope, canonicalization, method, "ds", signature);
  return signature;
}

// Signs, then drops the signature and the envelope; the signature element obtained beforehand must
// still be usable afterwards.
TEST(SignatureTest, ABlankSignatureNeverPlacedGoesWithItsDocument) {
  Ref<ElementNode> envelope = Envelope();
  Ref<Signature> signature = Blank(envelope.get());
  signature->AddReference("#Body-1", kSha256);
  signature->Sign(TestKeys::PrivateKey("sts").get());
  EXPECT_EQ(nullptr, xmlGetID(ToXmlNode(envelope.get())->doc, BAD_CAST "Body-1"));  // registered while signing only
  Ref<ElementNode> element(signature->GetElement());
  signature.reset();
  envelope.reset();  // the envelope's tree lives on through `element`
  EXPECT_EQ("Signature", element->GetLocalName());
}

// Each row overrides its defaults in declaration order, so a row that changes the URI or the key
// must also repeat the fields before it.
struct BuildError {
  const char* name;
  std::string message;
  std::string canonicalization = kExclusive;
  std::string method = kRsaSha256;
  std::string digest = kSha256;
  const char* uri = "#Body-1";
  const char* key = "sts";
};

class BuildErrorTest : public testing::TestWithParam<BuildError> {};

// All three steps run inside one lambda, so the row's message is checked against whichever step
// throws first.
TEST_P(BuildErrorTest, IsReportedWithItsCause) {
  const BuildError& row = GetParam();
  Ref<ElementNode> envelope = Envelope();
  EXPECT_EQ(row.message, MessageOf<Exception>([&] {
              Ref<Signature> signature = Blank(envelope.get(), row.canonicalization, row.method);
              signature->AddReference(row.uri, row.digest);
              signature->Sign(TestKeys::PrivateKey(row.key).get());
            }));
}

const std::string kUnsupported = "Invalid argument : Unsupported ";

INSTANTIATE_TEST_SUITE_P(
    Table, BuildErrorTest,
    testing::Values(
        BuildError{"C14N 1.1", kUnsupported + "canonicalization algorithm \"http://www.w3.org/2006/12/xml-c14n11\"",
                   "http://www.w3.org/2006/12/xml-c14n11"},
        BuildError{"RSA-SHA1", kUnsupported + "signature method \"" + kDsig + "rsa-sha1\"", kExclusive,
                   kDsig + "rsa-sha1"},
        BuildError{"SHA-1", kUnsupported + "digest method \"" + kDsig + "sha1\"", kExclusive, kRsaSha256,
                   kDsig + "sha1"},
        BuildError{"remote URI",
                   "Invalid argument : Reference URI \"http://example.com/\" is not \"#\" followed by an id",
                   kExclusive, kRsaSha256, kSha256, "http://example.com/"},
        BuildError{"unknown id", "Reference URI \"#Nowhere\" names no element of the context", kExclusive, kRsaSha256,
                   kSha256, "#Nowhere"},
        BuildError{"EC key for RSA",
                   "Invalid argument : Signature method \"" + kMore + "rsa-sha256\" cannot sign with an EC key",
                   kExclusive, kRsaSha256, kSha256, "#Body-1", "sts-ec"}),
    TamberTest::RowName());

// A verifier could take either element for the one signed.
TEST(SignatureTest, RefusesToSignAnIdThatTwoElementsCarry) {
  // A Header added beside the Body carries the same wsu:Id, so "#Body-1" names two elements and
  // Sign must refuse.
  Ref<ElementNode> envelope = Envelope();
  ElementNode* other = AppendNewElement(envelope.get(), "soapenv", "Header");
  other->SetAttribute("xmlns:wsu", kWsuNamespace);
  other->SetAttribute("wsu:Id", "Body-1");
  Ref<Signature> signature = Blank(envelope.get());
  signature->AddReference("#Body-1", kSha256);
  EXPECT_EQ("ID \"Body-1\" is not unique in the context",
            MessageOf<XmlSecurityException>([&] { signature->Sign(TestKeys::PrivateKey("sts").get()); }));
}

// A signature read from a document refuses to take references or transforms and refuses to sign. A
// blank, built signature refuses to verify, and it refuses to sign until it has a reference.
TEST(SignatureTest, ReadAndBuiltSignaturesRefuseTheOtherRole) {
  SignedVector vector(Vector("assertion-rsa.xml"));
  Ref<Signature> parsed;
  CreateSignatureFromDom(vector.assertion, vector.signature, parsed);
  EXPECT_THROW(parsed->AddReference("#_a1", kSha256), InvalidStateException);
  EXPECT_THROW(parsed->GetReferences()[0]->AddTransform(kExclusive), InvalidStateException);
  EXPECT_THROW(parsed->Sign(TestKeys::PrivateKey("sts").get()), InvalidStateException);

  Ref<ElementNode> envelope = Envelope();
  Ref<Signature> blank = Blank(envelope.get());
  std::vector<ElementNode*> verified;
  EXPECT_THROW(blank->Verify(SignatureTest::Resolver("ca").get(), verified), InvalidStateException);
  EXPECT_THROW(blank->Sign(TestKeys::PrivateKey("sts").get()), InvalidStateException);  // no reference yet
}

}  // namespace
}  // namespace Tamber::Xml::Security
