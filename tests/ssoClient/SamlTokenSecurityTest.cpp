/*
 * Checks that CreateSamlToken, given the trusted test certificates, accepts each stored token
 * vector and refuses every other one with exactly the expected exception type and message. Each
 * VectorCase pairs a file under tokens/ with a Verdict. TokenVectorTest reads that file and hands
 * it to ExpectVerdict, which maps the exception it catches, or the lack of one, back to a Verdict.
 * Both fixtures hold a FixedClock at kTokenVectorsClock, so time conditions in the tokens are
 * judged at the same instant on every run. GeneratedVectorTest edits stored tokens at run time
 * into further inputs.
 */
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

// Each refusal verdict stands for one catch clause of ExpectVerdict: kParseError for
// ParseException, kSignatureError for InvalidSignatureException and kNotXml for Tamber's
// XMLParseException. kAccepted means CreateSamlToken returned a token.
enum Verdict { kAccepted, kParseError, kSignatureError, kNotXml };

// One parameter of TokenVectorTest. The file path is relative to tokens/, and the message stays
// empty for accepted cases, where ExpectVerdict only prints it.
struct VectorCase {
  const char* file;
  Verdict verdict;
  std::string message;  // the exact message of a refusal
};

// Lets gtest print a failing parameter as its file name instead of as raw struct bytes.
std::ostream& operator<<(std::ostream& out, const VectorCase& c) { return out << c.file; }

// Runs `xml` through the relying party's entry point and names the outcome.
void ExpectVerdict(const std::string& xml, Verdict verdict, const std::string& message) {
  try {
    // An exception of any other type escapes this function, and gtest then fails the case as one
    // that threw.
    const auto token = CreateSamlToken(xml, TestSupport::TrustedCertificates());
    EXPECT_EQ(kAccepted, verdict) << "accepted a token that should fail with: " << message;
    // Returning a token is not enough: every accepted vector must also yield the subject alice in
    // example.com.
    EXPECT_EQ(PrincipalId("alice", "example.com"), token->GetSubject());
  } catch (const ParseException& e) {
    // The streamed what() shows the actual refusal when the verdict differs; the next line then
    // pins its exact wording.
    EXPECT_EQ(kParseError, verdict) << e.what();
    EXPECT_EQ(message, e.what());
  } catch (const InvalidSignatureException& e) {
    EXPECT_EQ(kSignatureError, verdict) << e.what();
    EXPECT_EQ(message, e.what());
  } catch (const Tamber::Xml::XMLParseException& e) {
    EXPECT_EQ(kNotXml, verdict) << e.what();
    EXPECT_EQ(message, e.what());
  }
}

class TokenVectorTest : public ::testing::TestWithParam<VectorCase> {
 protected:
  // Kept for the whole of each case, so the validity windows in the stored tokens are judged
  // against one fixed time however late the suite runs.
  TestSupport::FixedClock _clock{TestSupport::kTokenVectorsClock};
};

TEST_P(TokenVectorTest, HasItsVerdict) {
  const VectorCase& c = GetParam();
  SCOPED_TRACE(c.file);
  ExpectVerdict(TestSupport::ReadTestData(std::string("tokens/") + c.file), c.verdict, c.message);
}

const char kTampered[] = "Failed to verify signature: token might have been tampered with.";
// This is only a prefix: each signer case appends the certificate's subject and the reason it
// cannot be used.
const char kNoTrustedKey[] = "Signature verification error. No trusted key: the token's certificate ";
// Expected both for the stored keyinfo-certificate-swapped.xml and for the token that
// IssueTestToken signs with the client certificate further down.
const std::string kClientNotFit = std::string(kNoTrustedKey) +
                                  "\"CN=Test Holder-of-Key Client,O=SsoClient Tests\" is not fit to sign tokens: its "
                                  "extended key usage is limited to TLS client authentication";
const char kNotCovered[] = "Token's signature must cover the entire token";
const char kDoctype[] = "XML parse error at line 1, column 27: DOCTYPE is not allowed";
const char kNotText[] = "Element 'NameID' must only have textual content (but has extra children or is empty).";

// Formatting variants (indentation, comments, an XML declaration, a byte order mark), an EC signer
// and tokens signed by xmlsec1 must all pass, so that the refusals below do not catch ordinary
// differences of serialisation or signing tool.
INSTANTIATE_TEST_SUITE_P(Trusted, TokenVectorTest,
                         ::testing::Values(VectorCase{"valid-bearer.xml", kAccepted, ""},
                                           VectorCase{"valid-holder-of-key.xml", kAccepted, ""},
                                           VectorCase{"valid-delegated.xml", kAccepted, ""},
                                           VectorCase{"valid-ec-signer.xml", kAccepted, ""},
                                           VectorCase{"valid-indented.xml", kAccepted, ""},
                                           VectorCase{"valid-with-comments.xml", kAccepted, ""},
                                           VectorCase{"valid-with-xml-declaration.xml", kAccepted, ""},
                                           VectorCase{"valid-with-utf8-bom.xml", kAccepted, ""},
                                           VectorCase{"valid-xmlsec1-rsa.xml", kAccepted, ""},
                                           VectorCase{"valid-xmlsec1-ec.xml", kAccepted, ""},
                                           VectorCase{"valid-xmlsec1-holder-of-key.xml", kAccepted, ""},
                                           VectorCase{"valid-xmlsec1-xml-crypto-shape.xml", kAccepted, ""},
                                           VectorCase{"valid-xmlsec1-inclusive.xml", kAccepted, ""}));

// An unknown chain, an expired chain and a certificate without signing usage are
// InvalidSignatureException. An empty certificate and a bare KeyValue are instead refused as
// signature syntax, a ParseException.
INSTANTIATE_TEST_SUITE_P(
    Signer, TokenVectorTest,
    ::testing::Values(VectorCase{"untrusted-signer.xml", kSignatureError,
                                 std::string(kNoTrustedKey) +
                                     "\"CN=Untrusted Signer,O=Somebody Else\" does not chain to a trusted certificate"},
                      VectorCase{"expired-signer.xml", kSignatureError,
                                 std::string(kNoTrustedKey) +
                                     "\"CN=Expired STS Signer,O=SsoClient Tests\" has expired (its chain to a "
                                     "trusted certificate is valid until 2001-12-31T23:59:59.000Z)"},
                      VectorCase{"keyinfo-certificate-swapped.xml", kSignatureError, kClientNotFit},
                      VectorCase{"keyinfo-certificate-empty.xml", kParseError,
                                 "Signature syntax error: ds:X509Certificate holds no certificate: Certificate is "
                                 "not valid DER: no bytes"},
                      VectorCase{
                          "keyvalue-attacker-key.xml", kParseError,
                          "Signature syntax error: ds:KeyValue is not accepted; keys come only from certificates"}));

// Content changed after signing, including a prefix rebound inside an attribute value, yields only
// the generic kTampered. A removed signature, an xsi:type whose namespace lies outside the signed
// scope, and NameID text split by a comment or CDATA are ParseExceptions with their own messages.
INSTANTIATE_TEST_SUITE_P(
    Tampered, TokenVectorTest,
    ::testing::Values(VectorCase{"tampered-group.xml", kSignatureError, kTampered},
                      VectorCase{"tampered-not-on-or-after.xml", kSignatureError, kTampered},
                      VectorCase{"tampered-subject.xml", kSignatureError, kTampered},
                      VectorCase{"prefix-rebound-in-attribute-value.xml", kSignatureError, kTampered},
                      VectorCase{"signature-removed.xml", kParseError,
                                 "Signature syntax error: Expected ds:Signature, found saml2:Subject"},
                      VectorCase{"xsi-type-prefix-rebound.xml", kParseError,
                                 "The namespace of xsi:type 'v:RenewRestrictionType' on element 'Condition' is not "
                                 "covered by the signature"},
                      VectorCase{"xsi-type-prefix-rebound-on-confirmation-data.xml", kParseError,
                                 "The namespace of xsi:type 'v:KeyInfoConfirmationDataType' on element "
                                 "'SubjectConfirmationData' is not covered by the signature"},
                      VectorCase{"xsi-type-default-namespace-added.xml", kParseError,
                                 "The namespace of xsi:type 'RenewRestrictionType' on element 'Condition' is not "
                                 "covered by the signature"},
                      VectorCase{"comment-split-nameid.xml", kParseError, kNotText},
                      VectorCase{"cdata-in-nameid.xml", kParseError, kNotText}));

// A second element reusing the signed ID, whether it is the wrapped assertion or a copy, is a
// signature error naming that ID. A Reference to another element's ID with no such copy is
// kNotCovered instead.
INSTANTIATE_TEST_SUITE_P(
    Wrapping, TokenVectorTest,
    ::testing::Values(
        VectorCase{"assertion-wrapped-in-renew-condition.xml", kSignatureError,
                   "Signature verification error. ID \"_holder-of-key-token\" of the signed element is not "
                   "unique in the document"},
        VectorCase{"second-assertion-in-renew-condition.xml", kSignatureError,
                   "Signature verification error. ID \"_holder-of-key-token\" of the signed element is not "
                   "unique in the document"},
        VectorCase{"reference-uri-other-id.xml", kParseError, kNotCovered},
        VectorCase{"reference-uri-other-id-copied-to-token.xml", kSignatureError,
                   "Signature verification error. ID \"_audience\" of the signed element is not unique "
                   "in the document"}));

// Each algorithm, transform, ds:Object or Reference URI outside the accepted set is a
// ParseException that names the refused value.
INSTANTIATE_TEST_SUITE_P(
    Algorithms, TokenVectorTest,
    ::testing::Values(VectorCase{"signature-rsa-sha1.xml", kParseError,
                                 "Signature syntax error: Signature method "
                                 "\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" is not accepted"},
                      VectorCase{"signature-hmac-sha256.xml", kParseError,
                                 "Signature syntax error: Signature method "
                                 "\"http://www.w3.org/2001/04/xmldsig-more#hmac-sha256\" is not accepted"},
                      VectorCase{"digest-sha1.xml", kParseError,
                                 "Signature syntax error: Digest method \"http://www.w3.org/2000/09/xmldsig#sha1\" is "
                                 "not accepted"},
                      VectorCase{"digest-md5.xml", kParseError,
                                 "Signature syntax error: Digest method \"http://www.w3.org/2001/04/xmldsig-more#md5\" "
                                 "is not accepted"},
                      VectorCase{"transform-xpath.xml", kParseError,
                                 "Signature syntax error: Transform \"http://www.w3.org/TR/1999/REC-xpath-19991116\" "
                                 "is not accepted"},
                      VectorCase{"signature-with-object.xml", kParseError,
                                 "Signature syntax error: ds:Object is not accepted"},
                      VectorCase{"reference-uri-file.xml", kParseError,
                                 "Signature syntax error: Reference URI \"file:///etc/hostname\" is not accepted; "
                                 "expected \"\" or \"#id\""}));

// Every case here fails as XML, so DTDs, UTF-7, a NUL byte and invalid UTF-8 stop in the parser,
// and the message carries the parser's line and column.
INSTANTIATE_TEST_SUITE_P(
    Parser, TokenVectorTest,
    ::testing::Values(
        VectorCase{"doctype-internal-entity.xml", kNotXml, kDoctype},
        VectorCase{"doctype-external-entity.xml", kNotXml, kDoctype},
        VectorCase{"dtd-attribute-default.xml", kNotXml, kDoctype},
        VectorCase{"utf7-hidden-doctype.xml", kNotXml,
                   "XML parse error at line 2, column 1: encoding 'UTF-7' is not allowed (UTF-8, UTF-16, "
                   "ISO-8859-1 or US-ASCII expected)"},
        VectorCase{"nul-byte.xml", kNotXml, "XML parse error at line 21, column 97: Char 0x0 out of allowed range"},
        VectorCase{"invalid-utf8.xml", kNotXml,
                   "XML parse error at line 21, column 97: Input is not proper UTF-8, indicate encoding ! "
                   "Bytes: 0xC3 0x28 0x40 0x65"}));

// ---- Generated at run time ---------------------------------------------------------------------

class GeneratedVectorTest : public ::testing::Test {
 protected:
  TestSupport::FixedClock _clock{TestSupport::kTokenVectorsClock};
};

TEST_F(GeneratedVectorTest, ElementWithFiftyThousandAttributesIsRefused) {
  std::string attributes;
  for (int i = 0; i < 50000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  std::string token = TestSupport::ReadTestData("tokens/valid-bearer.xml");
  // The attributes a0 to a49999 go in before the first ` ID="` of the stored token, on the element
  // that carries it. The refusal names a limit of 64 attributes.
  token.insert(token.find(" ID=\""), attributes);
  ExpectVerdict(token, kNotXml, "XML parse error at line 1, column 3752: an element has more than 64 attributes");
}

TEST_F(GeneratedVectorTest, RemoteReferenceIsRefusedWithoutAnyConnection) {
  // Listens on a local port and counts connections, so the test can show the reference was never
  // fetched.
  TestSupport::LoopbackListener listener;
  std::string token = TestSupport::ReadTestData("tokens/reference-uri-remote-http.xml");
  const std::string port = std::to_string(listener.GetPort());
  // 6 is the length of "@PORT@", which is replaced by the listener's real port.
  token.replace(token.find("@PORT@"), 6, port);
  ExpectVerdict(token, kParseError,
                "Signature syntax error: Reference URI \"http://127.0.0.1:" + port +
                    "/token\" is not accepted; expected \"\" or \"#id\"");
  EXPECT_EQ(0, listener.CountConnections());
}

TEST_F(GeneratedVectorTest, TokenSignedByTheHolderOfKeyClientIsRefused) {
  // A token freshly signed with the holder-of-key client's key gets the same refusal as the stored
  // vector that swaps in that certificate.
  ExpectVerdict(TestSupport::IssueTestToken(TokenIssuer::TokenRecord(), "client"), kSignatureError, kClientNotFit);
}

// libxml2 stops at a NUL after the root element as if the input ended there.
TEST_F(GeneratedVectorTest, NulCharacterAfterTheRootIsRefused) {
  std::string token = TestSupport::ReadTestData("tokens/valid-bearer.xml");
  // The expected position is just past the file's last character. The line is the newline count
  // plus one, and the column is the count of characters after the last newline plus one. For a
  // file ending in a newline, rfind gives size - 1, so the position is column 1 of the line after
  // it.
  const std::string position = "line " + std::to_string(std::count(token.begin(), token.end(), '\n') + 1) +
                               ", column " + std::to_string(token.size() - token.rfind('\n'));
  // The NUL is built as a one-character std::string because the literal "\0<unread/>" would end at
  // its first character.
  token += std::string(1, '\0') + "<unread/>";
  ExpectVerdict(token, kNotXml, "XML parse error at " + position + ": a NUL character is not allowed");
}

// The subject is the signed characters, whatever comments split them: a comment put after signing
// before the trailing space (exclusive C14N drops comments) must not drop the space.
TEST_F(GeneratedVectorTest, TextSplitByACommentReadsAsSigned) {
  // In this vector the signed NameID text ends in a space, so the subject's domain reads
  // "example.com ".
  const std::string signedText = TestSupport::ReadTestData("tokens/nameid-trailing-space.xml");
  std::string split = signedText;
  // Replaces the 12 characters "example.com " with the same text plus an empty comment before the
  // space, which splits the signed text into two text nodes.
  split.replace(split.find("example.com </saml2:NameID>"), 12, "example.com<!----> ");
  for (const std::string& token : {signedText, split}) {
    EXPECT_EQ(PrincipalId("alice", "example.com "),
              CreateSamlToken(token, TestSupport::TrustedCertificates())->GetSubject());
  }
}

}  // namespace
}  // namespace SsoClient
