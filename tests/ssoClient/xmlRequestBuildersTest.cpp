#include "ssoClient/xmlRequestBuilders.h"

// The whole requests are pinned byte for byte by RequestBuilderImplTest's golden files; this
// suite covers what those cannot show: clock reading, edge values, refusals and invariants.

#include <gtest/gtest.h>

#include <limits>

#include "ssoClient/BuiltTreeSupport.h"
#include "ssoClient/XmlUtils.h"
#include "support/FixedClock.h"
#include "support/TestTokens.h"
#include "tamber/Exception.h"

namespace SsoClient {
namespace {

using BuiltTree::Build;
using BuiltTree::ChildNames;
using BuiltTree::Serialize;
using Tamber::Ref;
using Tamber::Xml::ElementNode;

const std::string kBinaryExchange =
    "<wst:BinaryExchange EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
    "oasis-200401-wss-soap-message-security-1.0#Base64Binary\" "
    "ValueType=\"http://schemas.xmlsoap.org/ws/2005/02/trust/spnego\">";

std::string ChildText(const ElementNode* element, const std::string& localName) {
  const ElementNode* child = element->FindChildElementByLocalName(localName);
  EXPECT_NE(nullptr, child) << "no child " << localName;
  return child == nullptr ? "" : GetText(GetTextNode(child));
}

std::string Attribute(const ElementNode* element, const std::string& name) {
  std::string value;
  EXPECT_TRUE(element->GetAttribute(name, value)) << "no attribute " << name;
  return value;
}

TokenSpec Spec() {
  TokenSpec spec;
  spec.tokenLifetimeSec = 600;
  spec.delegable = false;
  spec.renewable = false;
  return spec;
}

class RequestBuildersTest : public ::testing::Test {
 protected:
  TestSupport::FixedClock _clock{"2027-05-17T12:00:00.250Z"};
};

TEST_F(RequestBuildersTest, TimesAreFixedWhenTheFactoryIsCalledNotWhenBuilt) {
  const BuilderPtr timestamp = WssuTimestampBuilder(10);
  const BuilderPtr lifetime = WssuLifetimeBuilder(60);
  const std::string timestampText = SerializeToXML(timestamp);
  const std::string lifetimeText = SerializeToXML(lifetime);
  _clock.AdvanceSeconds(3600);
  EXPECT_EQ(timestampText, SerializeToXML(timestamp));
  EXPECT_EQ(lifetimeText, SerializeToXML(lifetime));
}

TEST_F(RequestBuildersTest, EmptyUserNameAndPasswordAreSentAsEmptyTexts) {
  const Ref<ElementNode> token = Build(WsseUsernameTokenBuilder("", ""));
  EXPECT_EQ((std::vector<std::string>{"wsse:Username", "wsse:Password"}), ChildNames(token.get()));
  EXPECT_EQ("", ChildText(token.get(), "Username"));
  EXPECT_EQ("", ChildText(token.get(), "Password"));
}

TEST_F(RequestBuildersTest, ADayLongLifetimeBuiltLateInTheYearEndsOnTheNextDay) {
  _clock.Set(Tamber::System::DateTime("2027-12-31T23:59:30.000Z").GetUtcTime());
  const Ref<ElementNode> lifetime = Build(WssuLifetimeBuilder(86400));
  EXPECT_EQ("2027-12-31T23:59:30.000Z", ChildText(lifetime.get(), "Created"));
  EXPECT_EQ("2028-01-01T23:59:30.000Z", ChildText(lifetime.get(), "Expires"));
}

TEST_F(RequestBuildersTest, ALifetimeBeyondTheClockIsRefusedInsteadOfWrappingAround) {
  for (long long seconds : {std::numeric_limits<long long>::max(), std::numeric_limits<long long>::max() / 1000000}) {
    SCOPED_TRACE(seconds);
    try {
      WssuLifetimeBuilder(seconds);
      FAIL() << "accepted";
    } catch (const Tamber::InvalidArgumentException& e) {
      EXPECT_EQ("Invalid argument : Token lifetime of " + std::to_string(seconds) +
                    " seconds ends beyond the range of the clock",
                e.what());
    }
  }
}

TEST_F(RequestBuildersTest, ABearerExchangeAsksForWhatABearerIssueAsksFor) {
  EXPECT_EQ(SerializeToXML(AcquireSecurityTokenBuilder(SamlToken::CONFIRM_BEARER, Spec())),
            SerializeToXML(ExchangeSecurityTokenBuilder(SamlToken::CONFIRM_BEARER, Spec())));
}

// The children, their order and the leg are pinned by the spnego-first golden request.
TEST_F(RequestBuildersTest, TheFirstSpnegoBodyGetsAFreshContextOnEachBuild) {
  const XMLBodyBuilderInitialSPNego builder(SamlToken::CONFIRM_HOLDER_OF_KEY, Spec(), {1, 2, 3});
  Ref<ElementNode> first;
  builder.build(first);
  const std::string context = Attribute(first.get(), "Context");
  ASSERT_EQ(0u, context.find("urn:uuid:"));
  EXPECT_EQ(36u, context.size() - 9);
  Ref<ElementNode> second;
  builder.build(second);
  EXPECT_NE(context, Attribute(second.get(), "Context"));
}

TEST_F(RequestBuildersTest, TheFirstSpnegoBodyReadsTheClockWhenBuilt) {
  const XMLBodyBuilderInitialSPNego builder(SamlToken::CONFIRM_BEARER, Spec(), {1});
  _clock.AdvanceSeconds(60);
  Ref<ElementNode> body;
  builder.build(body);
  EXPECT_EQ("2027-05-17T12:01:00.250Z", ChildText(body->FindChildElementByLocalName("Lifetime"), "Created"));
}

TEST_F(RequestBuildersTest, AContinuedSpnegoBodyEscapesTheContextAndAnEmptyLegIsAnEmptyText) {
  const XMLBodyBuilderContinuedSPNego builder("urn:uuid:5e1f \"&<odd>", {});
  Ref<ElementNode> body;
  builder.build(body);
  EXPECT_EQ("<wst:RequestSecurityTokenResponse Context=\"urn:uuid:5e1f &quot;&amp;&lt;odd&gt;\">" + kBinaryExchange +
                "</wst:BinaryExchange></wst:RequestSecurityTokenResponse>",
            Serialize(body.get()));
}

// Shapes of advice that the golden requests do not carry.
struct AdviceCase {
  const char* name;
  BuilderPtr builder;
  std::string expected;
};

AdviceAttribute MakeAttribute(const std::string& name, std::vector<std::string> values) {
  return AdviceAttribute{name, std::move(values)};
}

TEST(AdviceBuilderTest, KeepsOrderRepeatsAndEmptinessAndMergesNothing) {
  const std::string value = "<rsa-advice:AttributeValue xsi:type=\"xs:string\">";
  const AdviceCase rows[] = {
      {"advice without attributes", RsaAdviceBuilder(Advice{"urn:s", {}}),
       "<rsa-advice:Advice AdviceSource=\"urn:s\"/>"},
      {"attribute without values", RsaAttributeBuilder(MakeAttribute("urn:n", {})),
       "<rsa-advice:Attribute Name=\"urn:n\"/>"},
      {"values in order with repeats and an empty one",
       RsaAttributeBuilder(MakeAttribute("urn:n", {"b", "a", "b", ""})),
       "<rsa-advice:Attribute Name=\"urn:n\">" + value + "b</rsa-advice:AttributeValue>" + value +
           "a</rsa-advice:AttributeValue>" + value + "b</rsa-advice:AttributeValue>" + value +
           "</rsa-advice:AttributeValue></rsa-advice:Attribute>"},
      {"attributes unsorted",
       RsaAdviceBuilder(Advice{"urn:z", {MakeAttribute("urn:2", {}), MakeAttribute("urn:1", {})}}),
       "<rsa-advice:Advice AdviceSource=\"urn:z\"><rsa-advice:Attribute Name=\"urn:2\"/>"
       "<rsa-advice:Attribute Name=\"urn:1\"/></rsa-advice:Advice>"},
  };
  for (const AdviceCase& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.expected, SerializeToXML(row.builder));
  }
  const Ref<ElementNode> set = Build(RsaAdviceSetBuilder({Advice{"urn:z", {}}, Advice{"urn:z", {}}}));
  EXPECT_EQ((std::vector<std::string>{"rsa-advice:Advice", "rsa-advice:Advice"}), ChildNames(set.get()));
}

TEST(RequestBuildersDeathTest, InvariantsEndTheProcessNamingThem) {
  const boost::shared_ptr<const SamlToken> bearer =
      CreateSamlToken(TestSupport::IssueTestToken(TokenIssuer::TokenRecord()), TestSupport::TrustedCertificates());
  EXPECT_DEATH(RenewSecurityTokenBuilder(*bearer, 60),
               "token.GetConfirmationMethod\\(\\) == SamlToken::CONFIRM_HOLDER_OF_KEY");
  // Under clang's UndefinedBehaviorSanitizer the out-of-range value ends the process even before
  // the invariant check does.
  EXPECT_DEATH(CommonAcquireSecurityTokenBuilder(static_cast<SamlToken::ConfirmationType>(7), Spec()),
               "false.*xmlRequestBuilders|not a valid value for type 'SamlToken::ConfirmationType'");
}

}  // namespace
}  // namespace SsoClient
