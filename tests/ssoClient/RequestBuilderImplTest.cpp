// Golden files: tests/data/requests/<kind>.xml hold each request kind's envelope with what changes
// from run to run (UUIDs and the ids built from them, digests, signatures) masked; the clock is
// fixed. After an intended change of the wire format, regenerate them and review the diff:
//   SSOCLIENT_UPDATE_GOLDEN=1 build/tests/RequestBuilderImplTest --gtest_filter='*RequestGolden*'

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>
#include <typeinfo>

#include "RequestSignature.h"
#include "XmlTree.h"
#include "ssoClient/RequestBuilderImpl.h"
#include "ssoClient/XmlUtils.h"
#include "support/FixedClock.h"
#include "support/TestTokens.h"
#include "tamber/Exception.h"
#include "tamber/TableSupport.h"
#include "tamber/xml/QName.h"
#include "tamber/xml/XmlTestSupport.h"

namespace SsoClient {
namespace {

using Tamber::Ref;
using Tamber::Xml::ElementNode;
using Tamber::Xml::QName;

// Namespace URIs of the SOAP envelope, WS-Security and XML Signature, used to look up elements by
// qualified name.
const std::string kSoapEnv = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kWsse = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const std::string kDs = "http://www.w3.org/2000/09/xmldsig#";
// The fixed clock time; its .250 fraction survives into computed times, as the one-second lifetime
// test shows.
const char kClock[] = "2027-05-17T12:00:00.250Z";
const char kIssue[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RST/Issue";
const char kRenew[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RST/Renew";
const char kValidate[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RST/Validate";
// The action expected on a continued SPNEGO leg, which answers the server's challenge.
const char kChallenge[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RSTR/Issue";
const char kPublicKey[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/PublicKey";
const char kBearerKey[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/Bearer";

// What varies from run to run, replaced by fixed words.
std::string Mask(const std::string& text) {
  // UUIDs are matched as substrings, so ids built around a UUID keep their fixed parts and only
  // the UUID is masked.
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  // Group 1 is the opening tag with an optional prefix and group 3 the closing tag, so the tags
  // stay and only the value between them becomes a fixed word.
  static const std::regex digest("(<(\\w+:)?DigestValue>)[^<]*(</(\\w+:)?DigestValue>)");
  static const std::regex signature("(<(\\w+:)?SignatureValue>)[^<]*(</(\\w+:)?SignatureValue>)");
  std::string masked = std::regex_replace(text, uuid, "{UUID}");
  masked = std::regex_replace(masked, digest, "$1{DIGEST}$3");
  return std::regex_replace(masked, signature, "$1{SIGNATURE}$3");
}

using TestSupport::ClientKeyMaterial;
// Short names for the token confirmation kinds that the table rows pass to Token, Exchange, Renew
// and Validate.
const auto kHok = SamlToken::CONFIRM_HOLDER_OF_KEY;
const auto kBearer = SamlToken::CONFIRM_BEARER;

// Only lifetime and confirmation are set; every other TokenSpec field keeps its default.
TokenSpec Spec(long long lifetime = 3600, TokenSpec::Confirmation confirmation = TokenSpec::CONFIRMATION_DEFAULT) {
  TokenSpec spec;
  spec.tokenLifetimeSec = lifetime;
  spec.confirmation = confirmation;
  return spec;
}

TokenSpec BearerSpec() { return Spec(3600, TokenSpec::CONFIRMATION_BEARER); }

// An empty delegate still sets delegateTo, which one signing row relies on.
TokenSpec DelegatedSpec(const std::string& delegate = "service@example.com") {
  TokenSpec spec = Spec();
  spec.delegateTo = delegate;
  return spec;
}

// Audiences are listed out of sorted order and the advice value holds & and <, so the golden
// envelope shows their order and escaping.
TokenSpec AudienceAndAdviceSpec() {
  TokenSpec spec = Spec();
  spec.delegable = true;
  spec.renewable = true;
  spec.audienceRestriction = {"https://service-b.example", "https://service-a.example"};
  spec.advice = {
      Advice{"urn:example:advice-source", {AdviceAttribute{"urn:example:roles", {"reader", "writer & <admin>"}}}}};
  return spec;
}

// A token issued by the test STS with a fixed id, so that requests carrying it are stable.
boost::shared_ptr<const SamlToken> Token(SamlToken::ConfirmationType confirmation) {
  // A holder-of-key token comes from the test key record; a bearer token uses a default record.
  TokenIssuer::TokenRecord record =
      confirmation == kHok ? TestSupport::HolderOfKeyRecord() : TokenIssuer::TokenRecord();
  record.id = confirmation == kHok ? "_hok-token" : "_bearer-token";
  return TestSupport::TrustedToken(record);
}

// One call of the builder, as a table row names it.
using Build = std::function<void(const RequestBuilderImpl&, Request&)>;

// Each factory captures its arguments by value, so a table row can be built now and run later
// against any builder.
Build UserPass(const TokenSpec& spec, const std::string& user = "alice@example.com", const std::string& pw = "s3cret") {
  return [=](const RequestBuilderImpl& b, Request& r) { b.BuildUserPassTokenRequest(user, pw, spec, r); };
}
Build ByCertificate(const TokenSpec& spec) {
  return [=](const RequestBuilderImpl& b, Request& r) { b.BuildCertificateTokenRequest(spec, r); };
}
Build Exchange(SamlToken::ConfirmationType token, const TokenSpec& spec) {
  return [=](const RequestBuilderImpl& b, Request& r) { b.BuildExchangeTokenRequest(*Token(token), spec, r); };
}
Build Renew(SamlToken::ConfirmationType token, long long lifetime) {
  return [=](const RequestBuilderImpl& b, Request& r) { b.BuildRenewRequest(*Token(token), lifetime, r); };
}
Build Validate(SamlToken::ConfirmationType token) {
  return [=](const RequestBuilderImpl& b, Request& r) { b.BuildValidateSubjectRequest(*Token(token), r); };
}
Build FirstLeg(const TokenSpec& spec, const std::vector<unsigned char>& leg = {1, 2}) {
  return [=](const RequestBuilderImpl& b, Request& r) { b.BuildInitialSPNegoRequest(spec, leg, r); };
}
Build NextLeg(const std::string& context, const std::vector<unsigned char>& leg) {
  return [=](const RequestBuilderImpl& b, Request& r) { b.BuildContinuedSPNegoRequest(context, leg, r); };
}

// Walks down one qualified child name per step and returns nullptr as soon as a step finds
// nothing, so callers can chain lookups on a possibly absent element.
ElementNode* Path(ElementNode* element, std::initializer_list<std::pair<std::string, std::string>> steps) {
  for (const auto& step : steps) {
    if (element == nullptr) return nullptr;
    element = element->FindChildElement(QName(step.first, step.second));
  }
  return element;
}

ElementNode* Security(const Ref<Tamber::Xml::Document>& document) {
  return Path(document->GetRootElement(), {{kSoapEnv, "Header"}, {kWsse, "Security"}});
}

// RequestSecurityToken is found by local name only, so its namespace is not checked here.
ElementNode* Rst(const Ref<Tamber::Xml::Document>& document) {
  ElementNode* body = Path(document->GetRootElement(), {{kSoapEnv, "Body"}});
  return body == nullptr ? nullptr : body->FindChildElementByLocalName("RequestSecurityToken");
}

// "<absent>" gives a failing comparison a readable value instead of dereferencing null.
std::string Text(const ElementNode* element) { return element == nullptr ? "<absent>" : GetText(GetTextNode(element)); }

// Whether the client's key signed `body`, as the development STS checks it: libxmlsec on the text
// parsed afresh, not the library's own signature code, so that a fault there cannot hide itself.
bool SignedByClient(const std::string& body) {
  // Registering the wsu:Id attributes lets the signature's references resolve to the signed
  // elements; a parse or registration failure counts as unsigned.
  const DevSts::XmlDocument document = DevSts::ParseXml(body);
  if (!document || !DevSts::RegisterWsuIds(document.get())) return false;
  const xmlNode* header = DevSts::FindChild(xmlDocGetRootElement(document.get()), "Header", kSoapEnv.c_str());
  xmlNode* signature =
      DevSts::FindChild(DevSts::FindChild(header, "Security", kWsse.c_str()), "Signature", kDs.c_str());
  // A missing Header, Security or Signature element yields false; otherwise the verdict comes from
  // checking against the client certificate's DER bytes.
  return signature != nullptr &&
         DevSts::VerifySignatureElement(signature, TestSupport::LoadTestKeyPair("client").certificate->GetDer()).valid;
}

// Every test gets the same fixed clock, so timestamps in bodies do not vary from run to run.
class RequestBuilderImplTest : public ::testing::Test {
 protected:
  TestSupport::FixedClock _clock{kClock};
};

template <class Row>
class ClockedTableTest : public RequestBuilderImplTest, public ::testing::WithParamInterface<Row> {};

// kind names both the golden file and the test instance; keyMaterial chooses between a builder
// with the client's keys and one with none.
struct GoldenCase {
  const char* kind;
  bool keyMaterial;
  Build build;
  const char* soapAction;
};

// Lets gtest print a failing case by its kind rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const GoldenCase& golden) { return out << golden.kind; }

// Each signed kind is verified by the development STS in the end-to-end suites, with the verifier
// of RequestSigningTest below.
const GoldenCase kGoldenCases[] = {
    {"userpass-bearer", false, UserPass(Spec()), kIssue},
    {"userpass-holder-of-key", true, UserPass(Spec()), kIssue},
    {"userpass-delegated", true, UserPass(DelegatedSpec()), kIssue},
    {"userpass-audience-advice", true, UserPass(AudienceAndAdviceSpec()), kIssue},
    {"certificate", true, ByCertificate(Spec()), kIssue},
    {"token-exchange", true, Exchange(kHok, DelegatedSpec()), kIssue},
    {"renew", true, Renew(kHok, 7200), kRenew},
    {"validate", false, Validate(kBearer), kValidate},
    {"spnego-first", true, FirstLeg(Spec(), {0x60, 0x28, 0x06, 0x06}), kIssue},
    {"spnego-continued", true, NextLeg("urn:example:sts-context-42", {0xa1, 0x17, 0x30, 0x15}), kChallenge}};

using RequestGoldenTest = ClockedTableTest<GoldenCase>;

TEST_P(RequestGoldenTest, MatchesTheCheckedInEnvelope) {
  const RequestBuilderImpl builder(GetParam().keyMaterial ? ClientKeyMaterial() : boost::none);
  Request request;
  GetParam().build(builder, request);
  // The action travels outside the body, so it is checked on its own before the golden comparison.
  EXPECT_EQ(GetParam().soapAction, request.soapAction);

  const std::string path = std::string(SSOCLIENT_TEST_DATA_DIR) + "/requests/" + GetParam().kind + ".xml";
  const std::string masked = Mask(request.body);
  const char* update = std::getenv("SSOCLIENT_UPDATE_GOLDEN");
  // When updating, the masked body plus a trailing newline is written to the path, and then read
  // back below for the comparison.
  if (update != nullptr && std::string(update) == "1") std::ofstream(path, std::ios::binary) << masked << "\n";
  std::string expected = TestSupport::ReadTestData("requests/" + std::string(GetParam().kind) + ".xml");
  // An empty file fails here instead of matching an empty body, and the file must end in a
  // newline, which is stripped before comparing.
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ('\n', expected.back());
  expected.pop_back();
  EXPECT_EQ(expected, masked);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RequestGoldenTest, ::testing::ValuesIn(kGoldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           // gtest parameter names may hold only letters, digits and underscores,
                           // so the hyphens of each kind become underscores.
                           return std::regex_replace(info.param.kind, std::regex("-"), "_");
                         });

struct FailureCase {
  const char* name;
  boost::optional<HolderOfKeyConfig> config;
  Build build;
  const std::type_info* exception;
  const char* message;
  // The action left in the request: the earlier one when a check refused the call, the new one
  // when building failed after it was set.
  const char* soapActionAfter;
};

using TamberTest::operator<<;

// Copies the client key material and drops the private key, the certificate, or both.
HolderOfKeyConfig Without(bool key, bool certificate) {
  HolderOfKeyConfig config = *ClientKeyMaterial();
  if (!key) config.privateKey.reset();
  if (!certificate) config.certificate.reset();
  return config;
}

const char kLifetime[] = "Invalid argument : Token lifetime must be positive";
const char kEarlier[] = "urn:earlier-action";
const char kNoConfigForCertificate[] = "No HolderOfKeyConfig provided. Unable to acquire token by certificate";
const char kNotDefaultForCertificate[] =
    "Invalid argument : TokenSpec::confirmation must be CONFIRMATION_DEFAULT for acquire token by certificate";
const char kNoPrivateKey[] = "HolderOfKeyConfig has no privateKey. Unable to sign the request";

// Rows whose names say "before" pin the order of checks: with no configuration and a zero
// lifetime, the lifetime error comes first; with no configuration and bearer confirmation, the
// missing configuration comes first.
std::vector<FailureCase> FailureCases() {
  const std::type_info* argument = &typeid(Tamber::InvalidArgumentException);
  const std::type_info* state = &typeid(Tamber::InvalidStateException);
  // Both bearer and this cast value 5 fail the CONFIRMATION_DEFAULT check for certificate
  // requests.
  const auto unknown = static_cast<TokenSpec::Confirmation>(5);
  const auto bearer = TokenSpec::CONFIRMATION_BEARER;
  const boost::none_t none = boost::none;
  // The last three rows get past every check and fail while signing, so the new Issue action is
  // already set.
  return {
      {"userpass_lifetime_zero", none, UserPass(Spec(0)), argument, kLifetime, kEarlier},
      {"userpass_lifetime_negative", ClientKeyMaterial(), UserPass(Spec(-1)), argument, kLifetime, kEarlier},
      {"spnego_lifetime_zero", ClientKeyMaterial(), FirstLeg(Spec(0), {1}), argument, kLifetime, kEarlier},
      {"certificate_lifetime_before_configuration", none, ByCertificate(Spec(0)), argument, kLifetime, kEarlier},
      {"certificate_without_configuration", none, ByCertificate(Spec(60)), state, kNoConfigForCertificate, kEarlier},
      {"certificate_configuration_before_confirmation", none, ByCertificate(Spec(60, bearer)), state,
       kNoConfigForCertificate, kEarlier},
      {"certificate_bearer_confirmation", ClientKeyMaterial(), ByCertificate(Spec(60, bearer)), argument,
       kNotDefaultForCertificate, kEarlier},
      {"certificate_unknown_confirmation", ClientKeyMaterial(), ByCertificate(Spec(60, unknown)), argument,
       kNotDefaultForCertificate, kEarlier},
      {"exchange_lifetime_before_configuration", none, Exchange(kHok, Spec(0)), argument, kLifetime, kEarlier},
      {"exchange_without_configuration", none, Exchange(kHok, Spec(60)), state,
       "No HolderOfKeyConfig provided. Unable to acquire token by token", kEarlier},
      {"renew_lifetime_before_configuration", none, Renew(kBearer, 0), argument, kLifetime, kEarlier},
      {"renew_lifetime_negative", ClientKeyMaterial(), Renew(kHok, -600), argument, kLifetime, kEarlier},
      {"renew_configuration_before_token", none, Renew(kBearer, 60), state,
       "No HolderOfKeyConfig provided. Unable to renew token", kEarlier},
      {"renew_bearer_token", ClientKeyMaterial(), Renew(kBearer, 60), argument,
       "Invalid argument : Unable to renew token: the provided token must be Holder Of Key", kEarlier},
      {"userpass_configuration_without_key", Without(false, true), UserPass(Spec()), state, kNoPrivateKey, kIssue},
      {"certificate_configuration_without_certificate", Without(true, false), ByCertificate(Spec()), state,
       "HolderOfKeyConfig has no certificate. Unable to sign the request", kIssue},
      {"exchange_configuration_without_key", Without(false, false), Exchange(kHok, Spec()), state, kNoPrivateKey,
       kIssue}};
}

using RequestFailureTest = ClockedTableTest<FailureCase>;

// The request is pre-filled so that any write made before the refusal shows up in the action or
// body checks.
TEST_P(RequestFailureTest, RaisesTheExactClassAndMessageAndLeavesTheBodyAlone) {
  const RequestBuilderImpl builder(GetParam().config);
  Request request;
  request.soapAction = kEarlier;
  request.body = "earlier body";
  // Type and message are compared together, so the right class with the wrong text fails, as does
  // the right text from the wrong class.
  EXPECT_EQ(TamberTest::Raised(*GetParam().exception, GetParam().message),
            TamberTest::RaisedBy([&] { GetParam().build(builder, request); }));
  EXPECT_EQ(GetParam().soapActionAfter, request.soapAction);
  EXPECT_EQ("earlier body", request.body);
}

INSTANTIATE_TEST_SUITE_P(EveryRefusal, RequestFailureTest, ::testing::ValuesIn(FailureCases()), TamberTest::RowName());

// --- Signing decisions the golden requests leave out ---

struct SigningCase {
  const char* name;
  bool keyMaterial;
  Build build;
  enum Signature { UNSIGNED, CERTIFICATE_REFERENCE, SAML_REFERENCE } signature;
  // The wst:KeyType asked for ("" when the body has none), and whether wst:DelegateTo is there.
  const char* keyType;
  bool delegateTo;
};

const auto kUnsigned = SigningCase::UNSIGNED;
const auto kBySaml = SigningCase::SAML_REFERENCE;
// No configuration, bearer confirmation or any delegate leaves userpass and SPNEGO requests
// unsigned; certificate requests stay signed even when delegated; exchanges sign with a SAML
// reference whatever the spec or token; validate is never signed and asks for no key type.
const SigningCase kSigningCases[] = {
    {"userpass_no_configuration_delegated", false, UserPass(DelegatedSpec()), kUnsigned, kBearerKey, true},
    {"userpass_bearer", true, UserPass(BearerSpec()), kUnsigned, kBearerKey, false},
    // Any delegate, even an empty name, makes the request one for someone else: not signed.
    {"userpass_empty_delegate", true, UserPass(DelegatedSpec("")), kUnsigned, kPublicKey, true},
    {"first_leg_no_configuration", false, FirstLeg(Spec()), kUnsigned, kBearerKey, false},
    {"first_leg_bearer", true, FirstLeg(BearerSpec()), kUnsigned, kBearerKey, false},
    {"first_leg_delegated", true, FirstLeg(DelegatedSpec()), kUnsigned, kPublicKey, true},
    {"certificate_delegated", true, ByCertificate(DelegatedSpec()), SigningCase::CERTIFICATE_REFERENCE, kPublicKey,
     true},
    {"exchange_bearer_spec", true, Exchange(kHok, BearerSpec()), kBySaml, kBearerKey, false},
    {"exchange_of_bearer_token", true, Exchange(kBearer, Spec()), kBySaml, kPublicKey, false},
    {"validate_with_configuration", true, Validate(kHok), kUnsigned, "", false}};

using RequestSigningTest = ClockedTableTest<SigningCase>;

TEST_P(RequestSigningTest, SignsWithTheReferenceItsSlotCallsFor) {
  const RequestBuilderImpl builder(GetParam().keyMaterial ? ClientKeyMaterial() : boost::none);
  Request request;
  GetParam().build(builder, request);

  const Ref<Tamber::Xml::Document> document = XmlTest::Parse(request.body);
  ElementNode* security = Security(document);
  ASSERT_NE(nullptr, security);
  ElementNode* signature = security->FindChildElement(QName(kDs, "Signature"));
  const bool certificateToken = security->FindChildElement(QName(kWsse, "BinarySecurityToken")) != nullptr;
  // Path returns nullptr for an unsigned body, since signature is then null.
  ElementNode* reference = Path(signature, {{kDs, "KeyInfo"}, {kWsse, "SecurityTokenReference"}});
  EXPECT_EQ(GetParam().signature == SigningCase::UNSIGNED, signature == nullptr);
  EXPECT_EQ(GetParam().signature == SigningCase::CERTIFICATE_REFERENCE, certificateToken);
  if (GetParam().signature == SigningCase::CERTIFICATE_REFERENCE) {
    EXPECT_NE(std::string::npos, request.body.find("<wsse:Reference URI=\"#holderOfKeyCertificate\""));
  } else if (GetParam().signature == SigningCase::SAML_REFERENCE) {
    ASSERT_NE(nullptr, reference);
    // The KeyIdentifier must start with an underscore, as the fixed token ids do; an absent
    // element yields "<absent>" and fails.
    EXPECT_EQ(0u, Text(reference->FindChildElementByLocalName("KeyIdentifier")).find("_"));
  }
  // The independent verifier must agree with the presence of a Signature element in both
  // directions.
  EXPECT_EQ(signature != nullptr, SignedByClient(request.body));

  ElementNode* rst = Rst(document);
  // An empty keyType means the body has no KeyType, or no RequestSecurityToken at all, and nothing
  // more about it is checked.
  if (*GetParam().keyType == '\0') {
    EXPECT_TRUE(rst == nullptr || rst->FindChildElementByLocalName("KeyType") == nullptr);
    return;
  }
  ASSERT_NE(nullptr, rst);
  EXPECT_EQ(GetParam().keyType, Text(rst->FindChildElementByLocalName("KeyType")));
  // None of these rows may ask the server to use a client key through UseKey.
  EXPECT_EQ(nullptr, rst->FindChildElementByLocalName("UseKey"));
  EXPECT_EQ(GetParam().delegateTo, rst->FindChildElementByLocalName("DelegateTo") != nullptr);
}

INSTANTIATE_TEST_SUITE_P(EverySlot, RequestSigningTest, ::testing::ValuesIn(kSigningCases), TamberTest::RowName());

// One second is the smallest positive lifetime: Expires is 12:00:00.250Z plus one second,
// 12:00:01.250Z.
TEST_F(RequestBuilderImplTest, ALifetimeOfOneSecondIsAccepted) {
  Request request;
  UserPass(Spec(1))(RequestBuilderImpl(boost::none), request);
  const Ref<Tamber::Xml::Document> document = XmlTest::Parse(request.body);
  ElementNode* lifetime = Rst(document)->FindChildElementByLocalName("Lifetime");
  ASSERT_NE(nullptr, lifetime);
  EXPECT_EQ("2027-05-17T12:00:01.250Z", Text(lifetime->FindChildElementByLocalName("Expires")));
}

// Four threads build certificate requests from one const builder at once; after masking, every
// body equals the first, and each one verifies against the client's key.
TEST_F(RequestBuilderImplTest, TheSameBuilderServesSeveralThreadsAtOnce) {
  const RequestBuilderImpl builder(ClientKeyMaterial());
  std::vector<std::string> bodies(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < bodies.size(); ++i) {
    threads.emplace_back([&builder, &bodies, i] {
      Request request;
      builder.BuildCertificateTokenRequest(Spec(), request);
      bodies[i] = request.body;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& body : bodies) {
    EXPECT_EQ(Mask(bodies[0]), Mask(body));
    EXPECT_TRUE(SignedByClient(body));
  }
}

}  // namespace
}  // namespace SsoClient
