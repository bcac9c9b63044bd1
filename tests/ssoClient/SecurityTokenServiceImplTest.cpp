#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "ssoClient/Descriptions.h"
#include "ssoClient/Exceptions.h"
#include "ssoClient/RequestBuilderImpl.h"
#include "ssoClient/ResponseHandlerImpl.h"
#include "ssoClient/SecurityTokenServiceImpl.h"
#include "ssoClient/WireConstants.h"
#include "support/LogCapture.h"
#include "support/ScriptedSts.h"
#include "support/TestTokens.h"
#include "tamber/Exception.h"
#include "tamber/xml/Dom.h"

namespace SsoClient {
namespace {

using TestSupport::ClientKeyMaterial;
using TestSupport::FramedMessages;
using TestSupport::IssueAnswer;
using TestSupport::IssueTestToken;
using TestSupport::LogCapture;
using TestSupport::ScriptedTransport;
using Record = TokenIssuer::TokenRecord;

TokenSpec Spec() {
  TokenSpec spec;
  spec.tokenLifetimeSec = 1800;
  spec.audienceRestriction = {"https://app.example"};
  return spec;
}

boost::shared_ptr<const SamlToken> Validated(const std::string& xml) {
  return CreateSamlToken(xml, TestSupport::TrustedCertificates());
}

boost::shared_ptr<const SamlToken> HolderOfKeyToken() {
  return Validated(IssueTestToken(TestSupport::HolderOfKeyRecord()));
}

// The message of what CreateSamlToken raises for `xml`, to compare the service's translation with.
std::string RejectionOf(const std::string& xml) {
  try {
    Validated(xml);
  } catch (const Tamber::Exception& e) {
    return e.what();
  }
  ADD_FAILURE() << "token accepted";
  return "";
}

std::string VersionedToken(const std::string& version) {
  Record record;
  record.version = version;
  return IssueTestToken(record);
}

const std::string& UntrustedToken() {
  static const std::string token = IssueTestToken(Record(), "untrusted");
  return token;
}

class SecurityTokenServiceImplTest : public ::testing::Test {
 protected:
  SecurityTokenServiceImpl Service(
      const boost::optional<HolderOfKeyConfig>& keyMaterial = ClientKeyMaterial(),
      boost::shared_ptr<const ResponseHandler> handler = boost::make_shared<ResponseHandlerImpl>()) const {
    return SecurityTokenServiceImpl(boost::make_shared<RequestBuilderImpl>(keyMaterial), _transport, handler,
                                    TestSupport::TrustedCertificates());
  }

  const boost::shared_ptr<ScriptedTransport> _transport = boost::make_shared<ScriptedTransport>();
};

// ---- What each operation sends and logs --------------------------------------------------------

TEST_F(SecurityTokenServiceImplTest, AcquireTokenLogsSixMessagesUnderOneOperationIdWithoutThePassword) {
  _transport->Answer(IssueAnswer(IssueTestToken(Record())));
  LogCapture capture;
  const boost::shared_ptr<const SamlToken> token = Service().AcquireToken("alice@example.com", "s3cret!", Spec());

  ASSERT_TRUE(token);
  EXPECT_EQ("alice", token->GetSubject().name);
  const std::vector<std::string> messages = capture.GetMessages();
  ASSERT_EQ(6u, messages.size());
  const std::vector<std::string> expected = {
      "Requested token for subject `alice@example.com', spec `" + WriteTokenSpec(Spec()) + "'",
      "SecurityTokenServiceImpl::AcquireToken sending request",
      "SecurityTokenServiceImpl::AcquireToken processing response",
      "Successfully acquired token: " + CreateRedactedDescription(*token),
  };
  EXPECT_EQ(expected, FramedMessages(messages, "AcquireToken"));
  for (const LogCapture::Entry& entry : capture.GetEntries()) {
    EXPECT_EQ(64, entry.level);
    EXPECT_EQ(std::string::npos, entry.message.find("s3cret!")) << entry.message;
  }
  // The request went through the real builder: an Issue request carrying the user name.
  const auto requests = _transport->GetRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(Request::ISSUE, requests[0].request.soapAction);
  EXPECT_NE(std::string::npos, requests[0].request.body.find(">alice@example.com</"));
}

TEST_F(SecurityTokenServiceImplTest, EveryOtherOperationTracesItsArgumentsAndResult) {
  const boost::shared_ptr<const SamlToken> presented = HolderOfKeyToken();
  Record bob;
  bob.subject = "bob@example.com";
  const std::string issued = IssueTestToken(TestSupport::HolderOfKeyRecord());
  const std::string spec = "spec `" + WriteTokenSpec(Spec()) + "'";
  const std::string presentedText = CreateRedactedDescription(*presented);
  struct Row {
    const char* operation;
    std::string answer;
    std::function<std::string(const SecurityTokenServiceImpl&)> run;  // the last message expected
    std::string firstMessage;
    const char* soapAction;
  };
  const auto acquired = [](const boost::shared_ptr<const SamlToken>& token) {
    return "Successfully acquired token: " + CreateRedactedDescription(*token);
  };
  const Row rows[] = {
      {"AcquireTokenByCertificate", IssueAnswer(issued),
       [&](const SecurityTokenServiceImpl& s) { return acquired(s.AcquireTokenByCertificate(Spec())); },
       "Requested token with " + spec, Request::ISSUE},
      {"AcquireTokenByToken", IssueAnswer(IssueTestToken(bob)),
       [&](const SecurityTokenServiceImpl& s) { return acquired(s.AcquireTokenByToken(*presented, Spec())); },
       "Requested token for " + presentedText + " with " + spec, Request::ISSUE},
      {"RenewToken", TestSupport::RenewAnswer(issued),
       [&](const SecurityTokenServiceImpl& s) { return acquired(s.RenewToken(*presented, 7200)); },
       "Renewing token " + presentedText + " for 7200 more seconds", Request::RENEW},
      {"ValidateSubject", TestSupport::ValidateAnswer(true),
       [&](const SecurityTokenServiceImpl& s) { return s.ValidateSubject(*presented) ? "Result: true" : "no"; },
       "Validating subject of token " + presentedText, Request::VALIDATE},
      {"ValidateSubject", TestSupport::ValidateAnswer(false),
       [&](const SecurityTokenServiceImpl& s) { return s.ValidateSubject(*presented) ? "yes" : "Result: false"; },
       "Validating subject of token " + presentedText, Request::VALIDATE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.firstMessage);
    _transport->Answer(row.answer);
    LogCapture capture;
    const std::string last = row.run(Service());
    EXPECT_EQ((std::vector<std::string>{row.firstMessage, last}), FramedMessages(capture.GetMessages(), row.operation));
    EXPECT_EQ(row.soapAction, _transport->GetRequests().back().request.soapAction);
  }
  EXPECT_EQ(5u, _transport->GetRequests().size());
}

TEST_F(SecurityTokenServiceImplTest, EveryOperationOpensASessionOfItsOwnAndNoKeyMeansBearer) {
  const std::string answer = IssueAnswer(IssueTestToken(Record()));
  _transport->Answer(answer);
  _transport->Answer(answer);
  Service().AcquireToken("alice@example.com", "pw", Spec());
  Service(boost::none).AcquireToken("alice@example.com", "pw", Spec());
  const auto requests = _transport->GetRequests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(0u, requests[0].session);
  EXPECT_EQ(1u, requests[1].session);
  // Without key material the default confirmation asks for a bearer token, unsigned.
  EXPECT_NE(std::string::npos, requests[1].request.body.find(Wire::kKeyTypeBearer));
  EXPECT_EQ(std::string::npos, requests[1].request.body.find("Signature"));
}

// Delegates to a real token and counts the reads of its subject, which every description makes
// and the request builder does not (it reads the id, the confirmation method and the XML).
class DescriptionCountingToken : public SamlToken {
 public:
  explicit DescriptionCountingToken(const boost::shared_ptr<const SamlToken>& token) : _token(token) {}
  int GetDescriptionReads() const { return _reads; }

  const PrincipalId& GetSubject() const override {
    ++_reads;
    return _token->GetSubject();
  }
  const std::string& GetId() const override { return _token->GetId(); }
  const Tamber::System::DateTime& GetStartDate() const override { return _token->GetStartDate(); }
  const Tamber::System::DateTime& GetEndDate() const override { return _token->GetEndDate(); }
  bool IsRenewable() const override { return _token->IsRenewable(); }
  bool IsDelegable() const override { return _token->IsDelegable(); }
  bool IsSolution() const override { return _token->IsSolution(); }
  ConfirmationType GetConfirmationMethod() const override { return _token->GetConfirmationMethod(); }
  void GetFullName(std::pair<std::string, std::string>& name) const override { _token->GetFullName(name); }
  void GetGroups(std::vector<PrincipalId>& groups) const override { _token->GetGroups(groups); }
  void GetDelegationChain(std::vector<Delegate>& chain) const override { _token->GetDelegationChain(chain); }
  void GetAudience(std::set<std::string>& audience) const override { _token->GetAudience(audience); }
  void GetAdvice(std::vector<Advice>& advice) const override { _token->GetAdvice(advice); }
  const Tamber::Crypto::Certificate* GetConfirmationCertificate() const override {
    return _token->GetConfirmationCertificate();
  }
  const std::string& ToXml() const override { return _token->ToXml(); }

 private:
  boost::shared_ptr<const SamlToken> _token;
  mutable std::atomic<int> _reads{0};
};

TEST_F(SecurityTokenServiceImplTest, BelowTraceLevelNothingIsFormatted) {
  const DescriptionCountingToken presented(HolderOfKeyToken());
  const std::string issued = IssueTestToken(TestSupport::HolderOfKeyRecord());
  _transport->AnswerAlways(Request::ISSUE, IssueAnswer(issued));
  _transport->AnswerAlways(Request::RENEW, TestSupport::RenewAnswer(issued));
  _transport->AnswerAlways(Request::VALIDATE, TestSupport::ValidateAnswer(true));
  const SecurityTokenServiceImpl service = Service();
  {
    LogCapture capture("SsoClient", 63);
    EXPECT_TRUE(service.AcquireToken("alice@example.com", "pw", Spec()));
    EXPECT_TRUE(service.AcquireTokenByCertificate(Spec()));
    EXPECT_TRUE(service.AcquireTokenByToken(presented, Spec()));
    EXPECT_TRUE(service.RenewToken(presented, 600));
    EXPECT_TRUE(service.ValidateSubject(presented));
    EXPECT_EQ(0, presented.GetDescriptionReads());
    EXPECT_TRUE(capture.GetEntries().empty());
  }
  // The counter does see a description when tracing is on.
  LogCapture capture("SsoClient", 64);
  service.ValidateSubject(presented);
  EXPECT_GT(presented.GetDescriptionReads(), 0);
}

// ---- Failures: what is raised, and how many messages are logged in all --------------------------

struct FailureCase {
  const char* name;
  std::function<void(ScriptedTransport&)> script;
  std::function<void(const SecurityTokenServiceImpl&)> run;
  const char* operation;
  const std::type_info* raised;
  std::function<std::string()> message;
  size_t messagesLogged;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& failure) { return out << failure.name; }

class OperationFailureTest : public SecurityTokenServiceImplTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OperationFailureTest, RaisesAfterEndWasLogged) {
  const FailureCase& failure = GetParam();
  SCOPED_TRACE(failure.name);
  failure.script(*_transport);
  LogCapture capture;
  try {
    failure.run(Service());
    FAIL() << "no exception";
  } catch (const Tamber::Exception& e) {
    EXPECT_EQ(*failure.raised, typeid(e)) << typeid(e).name();
    EXPECT_EQ(failure.message(), e.what());
  }
  const std::vector<std::string> messages = capture.GetMessages();
  EXPECT_EQ(failure.messagesLogged, messages.size()) << ::testing::PrintToString(messages);
  FramedMessages(messages, failure.operation);
  EXPECT_FALSE(capture.Contains("Successfully acquired token"));
  EXPECT_FALSE(capture.Contains("Result:"));
}

using ServiceRef = const SecurityTokenServiceImpl&;
std::function<std::string()> Says(const std::string& message) {
  return [message] { return message; };
}
std::function<void(ScriptedTransport&)> Answers(const std::function<std::string()>& answer) {
  return [answer](ScriptedTransport& transport) { transport.Answer(answer()); };
}
const auto kNoScript = [](ScriptedTransport&) {};

INSTANTIATE_TEST_SUITE_P(
    Failures, OperationFailureTest,
    ::testing::Values(
        FailureCase{"lifetime refused by the request builder", kNoScript,
                    [](ServiceRef service) {
                      TokenSpec spec = Spec();
                      spec.tokenLifetimeSec = 0;
                      service.AcquireToken("alice@example.com", "pw", spec);
                    },
                    "AcquireToken", &typeid(Tamber::InvalidArgumentException),
                    Says("Invalid argument : Token lifetime must be positive"), 3},
        FailureCase{"transport failure",
                    [](ScriptedTransport& transport) {
                      transport.Fail(CommunicationException("Server returned error: 503 Service Unavailable"));
                    },
                    [](ServiceRef service) { service.AcquireTokenByCertificate(Spec()); }, "AcquireTokenByCertificate",
                    &typeid(CommunicationException), Says("Server returned error: 503 Service Unavailable"), 3},
        FailureCase{"authentication fault",
                    Answers([] { return TestSupport::FaultAnswer("wst:FailedAuthentication", "bad password"); }),
                    [](ServiceRef service) { service.AcquireToken("alice@example.com", "wrong", Spec()); },
                    "AcquireToken", &typeid(InvalidCredentialsException), Says("Authentication failed: bad password"),
                    5},
        FailureCase{"issued assertion that does not parse", Answers([] { return IssueAnswer(VersionedToken("1.1")); }),
                    [](ServiceRef service) { service.AcquireToken("alice@example.com", "pw", Spec()); }, "AcquireToken",
                    &typeid(SsoException), [] { return RejectionOf(VersionedToken("1.1")); }, 5},
        FailureCase{"issued assertion of an untrusted signer", Answers([] { return IssueAnswer(UntrustedToken()); }),
                    [](ServiceRef service) { service.AcquireTokenByToken(*HolderOfKeyToken(), Spec()); },
                    "AcquireTokenByToken", &typeid(InvalidSignatureException),
                    [] { return RejectionOf(UntrustedToken()); }, 3},
        FailureCase{"validation fault",
                    Answers([] { return TestSupport::FaultAnswer("wst:RequestFailed", "try later"); }),
                    [](ServiceRef service) { service.ValidateSubject(*HolderOfKeyToken()); }, "ValidateSubject",
                    &typeid(SsoException), Says("Unexpected SOAP fault: wst:RequestFailed; request failed."), 3}));

// ---- Assertion texts no real answer yields -------------------------------------------------------

// Hands the service a fixed assertion text, as no real answer can (the real handler returns the
// canonical form of an element, which is always well-formed).
class FixedAssertionHandler final : public ResponseHandler {
 public:
  explicit FixedAssertionHandler(const std::string& assertion) : _assertion(assertion) {}
  void HandleAcquireTokenResponse(Tamber::Reader*, std::string& token) const override { token = _assertion; }
  // Only AcquireToken is run with this handler.
  bool HandleValidateSubjectResponse(Tamber::Reader*) const override { return false; }
  void HandleRenewTokenResponse(Tamber::Reader*, std::string&) const override {}
  void HandleSPNegoResponse(Tamber::Reader*, SPNegoResponse&) const override {}

 private:
  std::string _assertion;
};

TEST_F(SecurityTokenServiceImplTest, OnlyParseExceptionsOfTheAssertionAreTranslated) {
  const std::pair<std::string, const std::type_info*> rows[] = {
      {"<saml:Assertion xmlns:saml=\"urn:other\"/>", &typeid(SsoException)},
      {"<saml:Assertion", &typeid(Tamber::Xml::XMLParseException)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    _transport->Answer("not read");
    LogCapture capture;
    try {
      Service(boost::none, boost::make_shared<FixedAssertionHandler>(row.first))
          .AcquireToken("alice@example.com", "pw", Spec());
      FAIL() << "no exception";
    } catch (const Tamber::Exception& e) {
      EXPECT_EQ(*row.second, typeid(e)) << typeid(e).name();
      EXPECT_EQ(RejectionOf(row.first), e.what());
    }
    EXPECT_FALSE(capture.Contains("Successfully acquired token"));
  }
}

TEST_F(SecurityTokenServiceImplTest, AnEmptyAssertionYieldsNoTokenAndNoSuccessMessage) {
  _transport->Answer("not read");
  LogCapture capture;
  EXPECT_FALSE(Service(boost::none, boost::make_shared<FixedAssertionHandler>(""))
                   .AcquireToken("alice@example.com", "pw", Spec()));
  EXPECT_EQ(3u, FramedMessages(capture.GetMessages(), "AcquireToken").size());
  EXPECT_FALSE(capture.Contains("Successfully acquired token"));
}

TEST(CreateSecurityTokenServiceTest, AcceptsNoCertificateAndNoKeyButRefusesHttpsWithoutSslContext) {
  SecurityTokenServiceConfig config;
  config.stsUrl = "http://sts.example:8080/sts/STSService";
  EXPECT_TRUE(CreateSecurityTokenService(config));
  config.stsUrl = "https://sts.example/sts/STSService";
  config.trustedCertificates = TestSupport::TrustedCertificates();
  try {
    CreateSecurityTokenService(config);
    FAIL() << "service created";
  } catch (const Tamber::InvalidArgumentException& e) {
    EXPECT_STREQ("Invalid argument : HTTPS connection requested but no SSLContext provided.", e.what());
  }
}

}  // namespace
}  // namespace SsoClient
