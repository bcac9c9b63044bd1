// Signatures the layer makes itself (digests, canonical forms, signature values) checked by the
// layer's verifier, in place and reparsed, and by libxmlsec directly, an implementation of its
// own: a disagreement in any byte fails.

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <libxml/valid.h>

#include <string>
#include <vector>

#include "RequestSignature.h"
#include "tamber/TableSupport.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/security/Signature.h"
#include "tamber/xml/security/SignatureTestSupport.h"

namespace Tamber::Xml::Security {
namespace {

using TamberTest::operator<<;

const std::string kExclusive = "http://www.w3.org/2001/10/xml-exc-c14n#";
const std::string kInclusive = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
const std::string kEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
const std::string kMore = "http://www.w3.org/2001/04/xmldsig-more#";
const std::string kEnc = "http://www.w3.org/2001/04/xmlenc#";

// Namespaces declared above the assertion, a comment, character data that canonicalisation
// escapes and non-ASCII text: what makes canonical forms differ.
const char kDocument[] =
    "<env:Envelope xmlns:env=\"urn:envelope\" xmlns:unused=\"urn:unused\">"
    "<saml2:Assertion xmlns:saml2=\"urn:oasis:names:tc:SAML:2.0:assertion\" ID=\"_s1\" Version=\"2.0\">"
    "<saml2:Issuer>https://sts.example/sts</saml2:Issuer><!-- issued for a test -->"
    "<saml2:Subject><saml2:NameID Format=\"a&amp;b\">J\xC3\xBCrgen &lt;j@example.com&gt;\r</saml2:NameID>"
    "</saml2:Subject></saml2:Assertion></env:Envelope>";

// xmlsec's verdict on the vector's signature with the key of the certificate `key`.
bool XmlSecVerifies(const SignatureTest::SignedVector& vector, const std::string& key) {
  xmlNodePtr assertion = ToXmlNode(vector.assertion);
  xmlAttrPtr id = xmlHasProp(assertion, BAD_CAST "ID");
  if (id == nullptr || xmlAddID(nullptr, assertion->doc, BAD_CAST "_s1", id) == nullptr) return false;
  DevSts::SignatureCheck check =
      DevSts::VerifySignatureElement(ToXmlNode(vector.signature), TestKeys::Certificate(key)->GetDer());
  EXPECT_EQ("", check.error);
  return check.valid;
}

// A blank signature over the assertion of kDocument with one enveloped reference to it.
struct Blank {
  Blank(const std::string& canonicalization, const std::string& method, const std::string& digest) {
    CreateBlankSignature(assertion, canonicalization, method, "ds", signature);
    reference = signature->AddReference("#_s1", digest);
    reference->AddTransform(kEnveloped);
  }
  // The signature appended where it belongs, and the document written out and read again.
  SignatureTest::SignedVector Reparsed() {
    assertion->AppendChild(signature->GetElement());
    return SignatureTest::SignedVector(XmlTest::Serialize(document->GetRootElement()));
  }
  Ref<Document> document = XmlTest::Parse(kDocument);
  ElementNode* assertion = SignatureTest::FindAssertion(document->GetFirstChild());
  Ref<Signature> signature;
  Reference* reference = nullptr;
};

struct Method {
  const char* name;
  std::string signedInfoCanonicalization;
  std::string signatureMethod;
  std::string digest;
  std::string lastTransform;  // after the enveloped transform; "" for none (inclusive by default)
  const char* key;
};

class SigningMethodTest : public testing::TestWithParam<Method> {};

TEST_P(SigningMethodTest, SignsWhatXmlSecAndTheLayerVerify) {
  const Method& method = GetParam();
  Blank blank(method.signedInfoCanonicalization, method.signatureMethod, method.digest);
  if (!method.lastTransform.empty()) blank.reference->AddTransform(method.lastTransform);
  blank.signature->Sign(TestKeys::PrivateKey(method.key).get());
  EXPECT_EQ(nullptr, blank.signature->GetElement()->GetParent());  // not placed: the caller does that
  SignatureTest::SignedVector reparsed = blank.Reparsed();

  std::vector<ElementNode*> verified;
  Ref<Signature> inPlace;
  CreateSignatureFromDom(blank.assertion, blank.signature->GetElement(), inPlace);
  EXPECT_TRUE(inPlace->Verify(SignatureTest::Resolver(method.key).get(), verified));
  EXPECT_TRUE(SignatureTest::Verify(reparsed, method.key, verified));
  EXPECT_TRUE(XmlSecVerifies(reparsed, method.key));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SigningMethodTest,
    testing::Values(
        Method{"exclusive", kExclusive, kMore + "rsa-sha256", kEnc + "sha256", kExclusive, "sts"},
        Method{"inclusive signed info", kInclusive, kMore + "rsa-sha256", kEnc + "sha256", kExclusive, "sts"},
        Method{"inclusive reference", kExclusive, kMore + "rsa-sha256", kEnc + "sha256", kInclusive, "sts"},
        Method{"default canonicalization", kExclusive, kMore + "rsa-sha256", kEnc + "sha256", "", "sts"},
        Method{"comments kept by method but not by reference", kExclusive + "WithComments", kMore + "rsa-sha256",
               kEnc + "sha256", kExclusive + "WithComments", "sts"},
        Method{"SHA-512 in wrapped lines", kExclusive, kMore + "rsa-sha512", kEnc + "sha512", kExclusive, "sts"},
        Method{"ECDSA", kExclusive, kMore + "ecdsa-sha256", kMore + "sha384", kExclusive, "sts-ec"},
        Method{"ECDSA over a longer hash", kExclusive, kMore + "ecdsa-sha384", kEnc + "sha256", kExclusive, "sts-ec"}),
    TamberTest::RowName());

TEST(SigningMethodTest, RefusesATransformAfterTheCanonicalization) {
  Blank blank(kExclusive, kMore + "rsa-sha256", kEnc + "sha256");
  Reference* reference = blank.signature->AddReference("#_s1", kEnc + "sha256");
  reference->AddTransform(kExclusive);
  EXPECT_EQ("Invalid argument : Transform \"" + kEnveloped +
                "\" cannot follow a canonicalization; expected it to be the last transform",
            TamberTest::MessageOf<InvalidArgumentException>([&] { reference->AddTransform(kEnveloped); }));
}

TEST(SigningMethodTest, SigningAgainReplacesTheValues) {
  Blank blank(kExclusive, kMore + "rsa-sha256", kEnc + "sha256");
  blank.signature->Sign(TestKeys::PrivateKey("untrusted").get());
  blank.signature->Sign(TestKeys::PrivateKey("sts").get());
  std::vector<ElementNode*> verified;
  EXPECT_TRUE(SignatureTest::Verify(blank.Reparsed(), "sts", verified));
}

}  // namespace
}  // namespace Tamber::Xml::Security
