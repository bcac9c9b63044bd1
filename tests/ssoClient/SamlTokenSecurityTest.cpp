#include "ssoClient/SamlTokenImpl.h"

// Tokens an attacker could hand a relying party, from tests/data/tokens (see generate.sh there),
// and the trusted tokens they are twins of.

#include <gtest/gtest.h>

#include <algorithm>

#include "ssoClient/Exceptions.h"
#include "support/FixedClock.h"
#include "support/LoopbackListener.h"
#include "support/TestTokens.h"
#include "tamber/xml/Dom.h"

namespace SsoClient {
namespace {

struct VectorCase {
  const char* file;
  std::string verdict;  // "accepted", or the class and exact message of the refusal
};

std::ostream& operator<<(std::ostream& out, const VectorCase& c) { return out << c.file; }

std::string Parse(const std::string& message) { return "ParseException: " + message; }
std::string Signature(const std::string& message) { return "InvalidSignatureException: " + message; }
std::string NotXml(const std::string& message) { return "XMLParseException: " + message; }
std::string NotUnique(const std::string& id) {
  return Signature("Signature verification error. ID \"" + id +
                   "\" of the signed element is not unique in the document");
}
std::string Syntax(const std::string& message) { return Parse("Signature syntax error: " + message); }
std::string NotAccepted(const std::string& what, const std::string& uri) {
  return Syntax(what + " \"" + uri + "\" is not accepted");
}

// Runs `xml` through the relying party's entry point and names the outcome.
std::string Verdict(const std::string& xml) {
  try {
    EXPECT_EQ(PrincipalId("alice", "example.com"),
              CreateSamlToken(xml, TestSupport::TrustedCertificates())->GetSubject());
    return "accepted";
  } catch (const ParseException& e) {
    return Parse(e.what());
  } catch (const InvalidSignatureException& e) {
    return Signature(e.what());
  } catch (const Tamber::Xml::XMLParseException& e) {
    return NotXml(e.what());
  }
}

class TokenVectorTest : public ::testing::TestWithParam<VectorCase> {
 protected:
  TestSupport::FixedClock _clock{TestSupport::kTokenVectorsClock};
};

TEST_P(TokenVectorTest, HasItsVerdict) {
  EXPECT_EQ(GetParam().verdict, Verdict(TestSupport::ReadTestData(std::string("tokens/") + GetParam().file)));
}

const char kTampered[] = "Failed to verify signature: token might have been tampered with.";
const char kNoTrustedKey[] = "Signature verification error. No trusted key: the token's certificate ";
const std::string kClientNotFit = std::string(kNoTrustedKey) +
                                  "\"CN=Test Holder-of-Key Client,O=SsoClient Tests\" is not fit to sign tokens: its "
                                  "extended key usage is limited to TLS client authentication";
const char kNotCovered[] = "Token's signature must cover the entire token";
const char kDoctype[] = "XML parse error at line 1, column 27: DOCTYPE is not allowed";
const char kNotText[] = "Element 'NameID' must only have textual content (but has extra children or is empty).";

std::string TypeNotCovered(const std::string& type) {
  return Parse("The namespace of xsi:type '" + type + "' on element 'Condition' is not covered by the signature");
}
VectorCase Accepted(const char* file) { return VectorCase{file, "accepted"}; }

INSTANTIATE_TEST_SUITE_P(Trusted, TokenVectorTest,
                         ::testing::Values(Accepted("valid-bearer.xml"), Accepted("valid-holder-of-key.xml"),
                                           Accepted("valid-delegated.xml"), Accepted("valid-ec-signer.xml"),
                                           Accepted("valid-indented.xml"), Accepted("valid-with-comments.xml"),
                                           Accepted("valid-with-xml-declaration.xml"),
                                           Accepted("valid-with-utf8-bom.xml"), Accepted("valid-xmlsec1-rsa.xml"),
                                           Accepted("valid-xmlsec1-ec.xml"),
                                           Accepted("valid-xmlsec1-holder-of-key.xml"),
                                           Accepted("valid-xmlsec1-xml-crypto-shape.xml")));

INSTANTIATE_TEST_SUITE_P(
    Signer, TokenVectorTest,
    ::testing::Values(
        VectorCase{"untrusted-signer.xml",
                   Signature(std::string(kNoTrustedKey) +
                             "\"CN=Untrusted Signer,O=Somebody Else\" does not chain to a trusted certificate")},
        VectorCase{"expired-signer.xml",
                   Signature(std::string(kNoTrustedKey) +
                             "\"CN=Expired STS Signer,O=SsoClient Tests\" has expired (its chain to a "
                             "trusted certificate is valid until 2001-12-31T23:59:59.000Z)")},
        VectorCase{"keyinfo-certificate-swapped.xml", Signature(kClientNotFit)},
        VectorCase{"keyvalue-attacker-key.xml",
                   Syntax("ds:KeyValue is not accepted; keys come only from certificates")}));

INSTANTIATE_TEST_SUITE_P(
    Tampered, TokenVectorTest,
    ::testing::Values(VectorCase{"tampered-group.xml", Signature(kTampered)},
                      VectorCase{"tampered-not-on-or-after.xml", Signature(kTampered)},
                      VectorCase{"tampered-subject.xml", Signature(kTampered)},
                      VectorCase{"prefix-rebound-in-attribute-value.xml", Signature(kTampered)},
                      VectorCase{"signature-removed.xml", Syntax("Expected ds:Signature, found saml2:Subject")},
                      VectorCase{"xsi-type-prefix-rebound.xml", TypeNotCovered("v:RenewRestrictionType")},
                      VectorCase{"xsi-type-default-namespace-added.xml", TypeNotCovered("RenewRestrictionType")},
                      VectorCase{"comment-split-nameid.xml", Parse(kNotText)},
                      VectorCase{"cdata-in-nameid.xml", Parse(kNotText)}));

INSTANTIATE_TEST_SUITE_P(
    Wrapping, TokenVectorTest,
    ::testing::Values(VectorCase{"assertion-wrapped-in-renew-condition.xml", NotUnique("_holder-of-key-token")},
                      VectorCase{"second-assertion-in-renew-condition.xml", NotUnique("_holder-of-key-token")},
                      VectorCase{"reference-uri-other-id.xml", Parse(kNotCovered)},
                      VectorCase{"reference-uri-other-id-copied-to-token.xml", NotUnique("_audience")}));

INSTANTIATE_TEST_SUITE_P(
    Algorithms, TokenVectorTest,
    ::testing::Values(
        VectorCase{"signature-rsa-sha1.xml",
                   NotAccepted("Signature method", "http://www.w3.org/2000/09/xmldsig#rsa-sha1")},
        VectorCase{"signature-hmac-sha256.xml",
                   NotAccepted("Signature method", "http://www.w3.org/2001/04/xmldsig-more#hmac-sha256")},
        VectorCase{"digest-sha1.xml", NotAccepted("Digest method", "http://www.w3.org/2000/09/xmldsig#sha1")},
        VectorCase{"digest-md5.xml", NotAccepted("Digest method", "http://www.w3.org/2001/04/xmldsig-more#md5")},
        VectorCase{"transform-xpath.xml", NotAccepted("Transform", "http://www.w3.org/TR/1999/REC-xpath-19991116")},
        VectorCase{"signature-with-object.xml", Syntax("ds:Object is not accepted")},
        VectorCase{"reference-uri-file.xml",
                   NotAccepted("Reference URI", "file:///etc/hostname") + "; expected \"\" or \"#id\""}));

INSTANTIATE_TEST_SUITE_P(
    Parser, TokenVectorTest,
    ::testing::Values(
        VectorCase{"doctype-internal-entity.xml", NotXml(kDoctype)},
        VectorCase{"doctype-external-entity.xml", NotXml(kDoctype)},
        VectorCase{"dtd-attribute-default.xml", NotXml(kDoctype)},
        VectorCase{"utf7-hidden-doctype.xml",
                   NotXml("XML parse error at line 2, column 1: encoding 'UTF-7' is not allowed (UTF-8, UTF-16, "
                          "ISO-8859-1 or US-ASCII expected)")},
        VectorCase{"nul-byte.xml", NotXml("XML parse error at line 21, column 97: Char 0x0 out of allowed range")},
        VectorCase{"invalid-utf8.xml",
                   NotXml("XML parse error at line 21, column 97: Input is not proper UTF-8, indicate encoding ! "
                          "Bytes: 0xC3 0x28 0x40 0x65")}));

// ---- Generated at run time ---------------------------------------------------------------------

class GeneratedVectorTest : public ::testing::Test {
 protected:
  TestSupport::FixedClock _clock{TestSupport::kTokenVectorsClock};
};

TEST_F(GeneratedVectorTest, ElementWithFiftyThousandAttributesIsRefused) {
  std::string attributes;
  for (int i = 0; i < 50000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  std::string token = TestSupport::ReadTestData("tokens/valid-bearer.xml");
  token.insert(token.find(" ID=\""), attributes);
  EXPECT_EQ(NotXml("XML parse error at line 1, column 3752: an element has more than 64 attributes"), Verdict(token));
}

TEST_F(GeneratedVectorTest, RemoteReferenceIsRefusedWithoutAnyConnection) {
  TestSupport::LoopbackListener listener;
  std::string token = TestSupport::ReadTestData("tokens/reference-uri-remote-http.xml");
  const std::string port = std::to_string(listener.GetPort());
  token.replace(token.find("@PORT@"), 6, port);
  EXPECT_EQ(NotAccepted("Reference URI", "http://127.0.0.1:" + port + "/token") + "; expected \"\" or \"#id\"",
            Verdict(token));
  EXPECT_EQ(0, listener.CountConnections());
}

// libxml2 stops at a NUL after the root element as if the input ended there.
TEST_F(GeneratedVectorTest, NulCharacterAfterTheRootIsRefused) {
  std::string token = TestSupport::ReadTestData("tokens/valid-bearer.xml");
  const std::string position = "line " + std::to_string(std::count(token.begin(), token.end(), '\n') + 1) +
                               ", column " + std::to_string(token.size() - token.rfind('\n'));
  token += std::string(1, '\0') + "<unread/>";
  EXPECT_EQ(NotXml("XML parse error at " + position + ": a NUL character is not allowed"), Verdict(token));
}

// The subject is the signed characters, whatever comments split them: a comment put after signing
// before the trailing space (exclusive C14N drops comments) must not drop the space.
TEST_F(GeneratedVectorTest, TextSplitByACommentReadsAsSigned) {
  const std::string signedText = TestSupport::ReadTestData("tokens/nameid-trailing-space.xml");
  std::string split = signedText;
  split.replace(split.find("example.com </saml2:NameID>"), 12, "example.com<!----> ");
  for (const std::string& token : {signedText, split}) {
    EXPECT_EQ(PrincipalId("alice", "example.com "),
              CreateSamlToken(token, TestSupport::TrustedCertificates())->GetSubject());
  }
}

}  // namespace
}  // namespace SsoClient
