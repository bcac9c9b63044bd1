/*
 * Tests SignSoapMessage and the signed SOAP builders by walking the element trees they produce,
 * from the envelope through Header, wsse:Security and ds:Signature down to the ds:SignedInfo
 * references. The tests check which parts get signed, when key information is left out, and that a
 * body id already present is kept. They also check that a reused builder signs with new ids on
 * each build, and that a malformed envelope or a null header builder ends the process. All lookups
 * go by namespace URI and local name, so prefixes do not matter.
 */
#include "ssoClient/xmlSoapBuilders.h"

// The signed envelopes are pinned byte for byte, and verified, by RequestBuilderImplTest's golden
// requests, ids in the "Body{UUID}" form included; this suite covers the ids kept or renewed on
// each build and the shapes no request kind uses.

#include <gtest/gtest.h>

#include "ssoClient/BuiltTreeSupport.h"
#include "ssoClient/XmlUtils.h"
#include "ssoClient/xmlRequestBuilders.h"
#include "support/FixedClock.h"
#include "support/TestTokens.h"
#include "tamber/StringUtil.h"
#include "tamber/xml/QName.h"

namespace SsoClient {
namespace {

using BuiltTree::Build;
using BuiltTree::ChildElements;
using BuiltTree::ChildNames;
using Tamber::Ref;
using Tamber::Xml::ElementNode;
using Tamber::Xml::QName;

const std::string kSoapEnv = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kWsse = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const std::string kWsu = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const std::string kDs = "http://www.w3.org/2000/09/xmldsig#";

// A null parent yields null and records one more failure, so chained lookups such as Security()
// stop quietly instead of dereferencing null.
ElementNode* Find(const ElementNode* element, const std::string& ns, const std::string& localName) {
  ElementNode* child = element == nullptr ? nullptr : element->FindChildElement(QName(ns, localName));
  EXPECT_NE(nullptr, child) << "no child {" << ns << "}" << localName;
  return child;
}

// Records a failure and returns an empty string when the attribute is absent; the element itself
// must not be null.
std::string WsuId(const ElementNode* element) {
  std::string value;
  EXPECT_TRUE(element->GetAttribute(QName(kWsu, "Id"), value)) << "no wsu:Id on " << element->GetLocalName();
  return value;
}

ElementNode* Security(const ElementNode* envelope) {
  return Find(Find(envelope, kSoapEnv, "Header"), kWsse, "Security");
}
ElementNode* SignatureOf(const ElementNode* envelope) { return Find(Security(envelope), kDs, "Signature"); }

// Collects, in document order, the URI of every Reference child of SignedInfo; other children such
// as the canonicalization and signature method elements are skipped.
std::vector<std::string> ReferenceUris(const ElementNode* envelope) {
  std::vector<std::string> uris;
  for (const ElementNode* reference : ChildElements(Find(SignatureOf(envelope), kDs, "SignedInfo"))) {
    std::string uri;
    if (reference->GetLocalName() == "Reference" && reference->GetAttribute("URI", uri)) uris.push_back(uri);
  }
  return uris;
}

// The "client" test key pair: its private key signs, and its certificate, base64 of the DER, feeds
// the holder-of-key certificate token.
const TestSupport::TestKeyPair& Client() { return TestSupport::LoadTestKeyPair("client"); }
std::string CertificateBase64() { return Tamber::StringUtil::Base64Encode(Client().certificate->GetDer()); }

class SignSoapMessageTest : public ::testing::Test {
 protected:
  // Builds an envelope around a holder-of-key acquire-token body with the given header, then signs
  // it in place; a null keyInfo builder means no KeyInfo is written.
  Ref<ElementNode> SignedEnvelope(const BuilderPtr& header, const BuilderPtr& keyInfo) {
    const Ref<ElementNode> envelope =
        Build(SoapBuilder(header, AcquireSecurityTokenBuilder(SamlToken::CONFIRM_HOLDER_OF_KEY, TokenSpec())));
    SignSoapMessage(Client().key.get(), keyInfo, envelope.get());
    return envelope;
  }

  // Every test in the fixture runs against a fixed clock, so timestamps written into the header do
  // not depend on when the suite runs.
  TestSupport::FixedClock _clock{"2027-05-17T12:00:00Z"};
};

// A bare wsse:Security header carries no wsu:Timestamp, so the signature must hold exactly one
// reference, "#" followed by the body's generated wsu:Id.
TEST_F(SignSoapMessageTest, WithoutTimestampOnlyTheBodyIsSigned) {
  const Ref<ElementNode> envelope =
      SignedEnvelope(ElementBuilder("wsse", "Security", {{"xmlns:wsse", kWsse}}), WsseSamlKeyIdReferenceBuilder("_id"));
  EXPECT_EQ((std::vector<std::string>{"#" + WsuId(Find(envelope.get(), kSoapEnv, "Body"))}),
            ReferenceUris(envelope.get()));
}

// With a null key-info builder, the Signature holds exactly SignedInfo then SignatureValue, with
// no KeyInfo after them.
TEST_F(SignSoapMessageTest, AnEmptyKeyInfoBuilderLeavesTheKeyInformationOut) {
  const Ref<ElementNode> envelope = SignedEnvelope(WsSecurityHeaderBuilder(10), BuilderPtr());
  EXPECT_EQ((std::vector<std::string>{"ds:SignedInfo", "ds:SignatureValue"}), ChildNames(SignatureOf(envelope.get())));
}

// The body gets its wsu:Id before signing; the first reference must point at it, and the body's
// attribute set must come out unchanged, so no second id is added.
TEST_F(SignSoapMessageTest, AnIdTheBodyAlreadyHasIsReferencedAsItIs) {
  const Ref<ElementNode> envelope = Build(SoapBuilder(WsSecurityHeaderBuilder(10), ElementBuilder("wst", "X")));
  ElementNode* body = Find(envelope.get(), kSoapEnv, "Body");
  body->SetAttribute("xmlns:wsu", kWsu);
  body->SetAttribute("wsu:Id", "theBody");
  SignSoapMessage(Client().key.get(), BuilderPtr(), envelope.get());
  const std::vector<std::string> uris = ReferenceUris(envelope.get());
  ASSERT_EQ(2u, uris.size());
  EXPECT_EQ("#theBody", uris[0]);
  EXPECT_EQ((std::vector<std::string>{"wsu:Id", "xmlns:wst", "xmlns:wsu"}), body->GetAttributeNames());
}

// One builder built twice must give different body and timestamp ids, so ids are made at build
// time, not when the builder is created.
TEST(XMLSignedSoapBuilderTest, EachBuildSignsNewIds) {
  const BuilderPtr builder =
      CertRefSignedSoapBuilder(WsSecurityHeaderBuilder(10), ElementBuilder("wst", "X"), Client().key.get(),
                               HolderOfKeyCertificateTokenBuilder(CertificateBase64()));
  const Ref<ElementNode> first = Build(builder);
  const Ref<ElementNode> second = Build(builder);
  EXPECT_NE(WsuId(Find(first.get(), kSoapEnv, "Body")), WsuId(Find(second.get(), kSoapEnv, "Body")));
  EXPECT_NE(WsuId(Find(Security(first.get()), kWsu, "Timestamp")),
            WsuId(Find(Security(second.get()), kWsu, "Timestamp")));
}

// Each pattern is matched against the assertion message, which names the failed expression with
// NULL spelled as __null.
TEST(XmlSoapBuildersDeathTest, InvariantsEndTheProcessNamingTheExpression) {
  const Tamber::Crypto::PrivateKey* key = Client().key.get();
  const BuilderPtr body = ElementBuilder("wst", "X");
  // The extra parentheses keep the braced initializer's commas from splitting the macro argument.
  EXPECT_DEATH((XMLSignedSoapBuilder{BuilderPtr(), body, key, BuilderPtr()}), "headerBuilder != __null");
  EXPECT_DEATH(
      CertRefSignedSoapBuilder(BuilderPtr(), body, key, HolderOfKeyCertificateTokenBuilder(CertificateBase64())),
      "headerBuilder != __null");

  const BuilderPtr header = CompositeBuilder(ElementBuilder("soapenv", "Header"), {WsSecurityHeaderBuilder(10)});
  const BuilderPtr envelope = ElementBuilder("soapenv", "Envelope", {{"xmlns:soapenv", kSoapEnv}});
  // Each row is an envelope lacking one part: no Body, no Header, or a header whose child is not
  // wsse:Security; signing must die naming that pointer.
  const std::pair<BuilderPtr, const char*> rows[] = {
      {CompositeBuilder(envelope, {header}), "soapBody != __null"},
      {CompositeBuilder(envelope, {ElementBuilder("soapenv", "Body")}), "soapHeader != __null"},
      {SoapBuilder(ElementBuilder("wsse", "Other", {{"xmlns:wsse", kWsse}}), body), "wsseSecurity != __null"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.second);
    // The envelope is built outside EXPECT_DEATH, so only the signing call runs in the death-test
    // child, and a build failure cannot pass for the expected death.
    const Ref<ElementNode> built = Build(row.first);
    EXPECT_DEATH(SignSoapMessage(key, BuilderPtr(), built.get()), row.second);
  }
}

}  // namespace
}  // namespace SsoClient
