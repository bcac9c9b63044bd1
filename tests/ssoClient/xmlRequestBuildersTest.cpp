/*
 * Runs the request builders under a fixed test clock to show when each reads the time: timestamp
 * and lifetime factories fix their times when called, while the first SPNEGO body reads the clock
 * and makes a new context each time it builds. It also checks escaping of a caller's context, an
 * empty exchange leg, advice shapes, lifetimes too long for the clock, and checks that abort the
 * process.
 */
#include "ssoClient/xmlRequestBuilders.h"

// The whole requests are pinned byte for byte by RequestBuilderImplTest's golden files; this
// suite covers what those cannot show: clock reading, edge values, refusals and invariants.

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "ssoClient/BuiltTreeSupport.h"
#include "ssoClient/XmlUtils.h"
#include "support/FixedClock.h"
#include "support/TestTokens.h"
#include "tamber/Exception.h"
#include "tamber/TableSupport.h"

namespace SsoClient {
namespace {

using BuiltTree::Build;
using BuiltTree::ChildNames;
using BuiltTree::Serialize;
using Tamber::Ref;
using Tamber::Xml::ElementNode;

// Opening tag of the exchange element in a continued SPNEGO body; tests append the leg text and
// the closing tag.
const std::string kBinaryExchange =
    "<wst:BinaryExchange EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
    "oasis-200401-wss-soap-message-security-1.0#Base64Binary\" "
    "ValueType=\"http://schemas.xmlsoap.org/ws/2005/02/trust/spnego\">";

// Returns the body's Context attribute, recording a test failure and returning empty text when the
// attribute is absent.
std::string Context(const ElementNode* body) {
  std::string value;
  EXPECT_TRUE(body->GetAttribute("Context", value));
  return value;
}

class RequestBuildersTest : public ::testing::Test {
 protected:
  // Every test in the fixture starts at the same instant, a quarter second past the minute, so
  // fraction digits show in the written times.
  TestSupport::FixedClock _clock{"2027-05-17T12:00:00.250Z"};
};

TEST_F(RequestBuildersTest, TimesAreFixedWhenTheFactoryIsCalledNotWhenBuilt) {
  // Both builders are serialized before and after the clock moves an hour; equal text shows their
  // times were taken when the factory ran.
  const BuilderPtr timestamp = WssuTimestampBuilder(10);
  const BuilderPtr lifetime = WssuLifetimeBuilder(60);
  const std::string timestampText = SerializeToXML(timestamp);
  const std::string lifetimeText = SerializeToXML(lifetime);
  _clock.AdvanceSeconds(3600);
  EXPECT_EQ(timestampText, SerializeToXML(timestamp));
  EXPECT_EQ(lifetimeText, SerializeToXML(lifetime));
}

TEST_F(RequestBuildersTest, ALifetimeBeyondTheClockIsRefusedInsteadOfWrappingAround) {
  // The first value overflows as soon as it is scaled by a million; the second, 9,223,372,036,854
  // seconds, just fits once scaled but overflows when added to the clock's present time, so both
  // paths are covered.
  for (long long seconds : {std::numeric_limits<long long>::max(), std::numeric_limits<long long>::max() / 1000000}) {
    EXPECT_EQ("Invalid argument : Token lifetime of " + std::to_string(seconds) +
                  " seconds ends beyond the range of the clock",
              TamberTest::MessageOf<Tamber::InvalidArgumentException>([&] { WssuLifetimeBuilder(seconds); }));
  }
}

// The children, their order and the leg are pinned by the spnego-first golden request.
TEST_F(RequestBuildersTest, TheFirstSpnegoBodyGetsAFreshContextOnEachBuild) {
  // Bytes 1, 2, 3 are the leg; one builder is built twice to show the context comes from each
  // build, not from construction.
  const XMLBodyBuilderInitialSPNego builder(SamlToken::CONFIRM_HOLDER_OF_KEY, TokenSpec(), {1, 2, 3});
  Ref<ElementNode> first;
  builder.build(first);
  const std::string context = Context(first.get());
  ASSERT_EQ(0u, context.find("urn:uuid:"));
  // urn:uuid: is 9 characters long, leaving 36 for the textual UUID.
  EXPECT_EQ(36u, context.size() - 9);
  Ref<ElementNode> second;
  builder.build(second);
  EXPECT_NE(context, Context(second.get()));
}

TEST_F(RequestBuildersTest, TheFirstSpnegoBodyReadsTheClockWhenBuilt) {
  // The builder is made before the clock moves 60 seconds, yet Created shows 12:01:00.250, so
  // unlike the factories above this body reads the clock when built.
  const XMLBodyBuilderInitialSPNego builder(SamlToken::CONFIRM_BEARER, TokenSpec(), {1});
  _clock.AdvanceSeconds(60);
  Ref<ElementNode> body;
  builder.build(body);
  const ElementNode* lifetime = body->FindChildElementByLocalName("Lifetime");
  ASSERT_NE(nullptr, lifetime);
  EXPECT_EQ("2027-05-17T12:01:00.250Z", GetText(GetTextNode(lifetime->FindChildElementByLocalName("Created"))));
}

TEST_F(RequestBuildersTest, AContinuedSpnegoBodyEscapesTheContextAndAnEmptyLegIsAnEmptyText) {
  // In the attribute the quote, ampersand and angle brackets are escaped; the empty leg still
  // gives the exchange element a text child, so it serializes with an end tag rather than
  // self-closed.
  const XMLBodyBuilderContinuedSPNego builder("urn:uuid:5e1f \"&<odd>", {});
  Ref<ElementNode> body;
  builder.build(body);
  EXPECT_EQ("<wst:RequestSecurityTokenResponse Context=\"urn:uuid:5e1f &quot;&amp;&lt;odd&gt;\">" + kBinaryExchange +
                "</wst:BinaryExchange></wst:RequestSecurityTokenResponse>",
            Serialize(body.get()));
}

// Shapes of advice that the golden requests do not carry.
TEST(AdviceBuilderTest, KeepsOrderRepeatsAndEmptinessAndMergesNothing) {
  // Start and end tags of one string-typed attribute value, used to compose the expected rows.
  const std::string value = "<rsa-advice:AttributeValue xsi:type=\"xs:string\">";
  const std::string end = "</rsa-advice:AttributeValue>";
  // Advice and attributes with nothing inside serialize self-closed; values keep their given
  // order, repeats and an empty value, and attributes are not sorted by name.
  const std::tuple<const char*, BuilderPtr, std::string> rows[] = {
      {"advice without attributes", RsaAdviceBuilder(Advice{"urn:s", {}}),
       "<rsa-advice:Advice AdviceSource=\"urn:s\"/>"},
      {"attribute without values", RsaAttributeBuilder(AdviceAttribute{"urn:n", {}}),
       "<rsa-advice:Attribute Name=\"urn:n\"/>"},
      {"values in order with repeats and an empty one",
       RsaAttributeBuilder(AdviceAttribute{"urn:n", {"b", "a", "b", ""}}),
       "<rsa-advice:Attribute Name=\"urn:n\">" + value + "b" + end + value + "a" + end + value + "b" + end + value +
           end + "</rsa-advice:Attribute>"},
      {"attributes unsorted",
       RsaAdviceBuilder(Advice{"urn:z", {AdviceAttribute{"urn:2", {}}, AdviceAttribute{"urn:1", {}}}}),
       "<rsa-advice:Advice AdviceSource=\"urn:z\"><rsa-advice:Attribute Name=\"urn:2\"/>"
       "<rsa-advice:Attribute Name=\"urn:1\"/></rsa-advice:Advice>"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::get<0>(row));
    EXPECT_EQ(std::get<2>(row), SerializeToXML(std::get<1>(row)));
  }
  // Two identical advices both appear in the set; nothing is merged.
  const Ref<ElementNode> set = Build(RsaAdviceSetBuilder({Advice{"urn:z", {}}, Advice{"urn:z", {}}}));
  EXPECT_EQ((std::vector<std::string>{"rsa-advice:Advice", "rsa-advice:Advice"}), ChildNames(set.get()));
}

TEST(RequestBuildersDeathTest, InvariantsEndTheProcessNamingThem) {
  // The default token record gives a token that is not holder-of-key, as the expected death
  // message shows.
  const boost::shared_ptr<const SamlToken> bearer = TestSupport::TrustedToken(TokenIssuer::TokenRecord());
  // Renewal requires a holder-of-key token, so this call aborts naming the failed condition; the
  // next call passes 7, which is no ConfirmationType value, and its pattern accepts either the
  // failed check or the sanitizer's report.
  EXPECT_DEATH(RenewSecurityTokenBuilder(*bearer, 60),
               "token.GetConfirmationMethod\\(\\) == SamlToken::CONFIRM_HOLDER_OF_KEY");
  // Under clang's UndefinedBehaviorSanitizer the out-of-range value ends the process even before
  // the invariant check does.
  EXPECT_DEATH(CommonAcquireSecurityTokenBuilder(static_cast<SamlToken::ConfirmationType>(7), TokenSpec()),
               "false.*xmlRequestBuilders|not a valid value for type 'SamlToken::ConfirmationType'");
}

}  // namespace
}  // namespace SsoClient
