/*
 * Tests how SecurityTokenServiceImpl logs each operation and which exceptions it lets out, using a
 * ScriptedTransport that holds canned STS answers. Each case scripts the transport, starts a
 * LogCapture, builds a service through the fixture's Service() and runs one operation. Log lines
 * are compared through FramedMessages under the operation's name. Expected refusal texts come from
 * RejectionOf, so the service's messages are checked against CreateSamlToken's own.
 */
#include <gtest/gtest.h>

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
#include "support/LogCapture.h"
#include "support/ScriptedSts.h"
#include "support/TestTokens.h"
#include "tamber/Exception.h"
#include "tamber/TableSupport.h"
#include "tamber/xml/Dom.h"

namespace SsoClient {
namespace {

using DevSts::IssueAnswer;
using TestSupport::ClientKeyMaterial;
using TestSupport::FramedMessages;
using TestSupport::IssueTestToken;
using TestSupport::LogCapture;
using TestSupport::ScriptedTransport;
using Record = TokenIssuer::TokenRecord;
using Sts = const SecurityTokenServiceImpl&;

// Built anew on each call. The expected log lines embed WriteTokenSpec of this spec, so they must
// match what the service was given.
TokenSpec Spec() {
  TokenSpec spec;
  spec.tokenLifetimeSec = 1800;
  spec.audienceRestriction = {"https://app.example"};
  return spec;
}

// The message of what CreateSamlToken raises for `xml`, to compare the service's translation with.
std::string RejectionOf(const std::string& xml) {
  // The expected text comes from the parser at run time instead of being copied into the test.
  return TamberTest::MessageOf<Tamber::Exception>([&] { CreateSamlToken(xml, TestSupport::TrustedCertificates()); });
}

class SecurityTokenServiceImplTest : public ::testing::Test {
 protected:
  // Every service built here shares _transport, so it consumes the answers scripted beforehand,
  // and its requests add up over a whole test. The defaults supply client key material and the
  // real ResponseHandlerImpl.
  SecurityTokenServiceImpl Service(
      const boost::optional<HolderOfKeyConfig>& keyMaterial = ClientKeyMaterial(),
      boost::shared_ptr<const ResponseHandler> handler = boost::make_shared<ResponseHandlerImpl>()) const {
    return SecurityTokenServiceImpl(boost::make_shared<RequestBuilderImpl>(keyMaterial), _transport, handler,
                                    TestSupport::TrustedCertificates());
  }

  const boost::shared_ptr<ScriptedTransport> _transport = boost::make_shared<ScriptedTransport>();
};

TEST_F(SecurityTokenServiceImplTest, AcquireTokenLogsSixMessagesUnderOneOperationIdWithoutThePassword) {
  _transport->Answer(IssueAnswer(IssueTestToken(Record())));
  LogCapture capture;
  const boost::shared_ptr<const SamlToken> token = Service().AcquireToken("alice@example.com", "s3cret!", Spec());

  ASSERT_TRUE(token);
  const std::vector<std::string> expected = {
      "Requested token for subject `alice@example.com', spec `" + WriteTokenSpec(Spec()) + "'",
      "SecurityTokenServiceImpl::AcquireToken sending request",
      "SecurityTokenServiceImpl::AcquireToken processing response",
      "Successfully acquired token: " + CreateRedactedDescription(*token),
  };
  // Only the four messages that FramedMessages returns for AcquireToken are compared here; the
  // loop below checks the level and the password over every captured entry.
  EXPECT_EQ(expected, FramedMessages(capture.GetMessages(), "AcquireToken"));
  for (const LogCapture::Entry& entry : capture.GetEntries()) {
    EXPECT_EQ(64, entry.level);
    EXPECT_EQ(std::string::npos, entry.message.find("s3cret!")) << entry.message;
  }
}

TEST_F(SecurityTokenServiceImplTest, EveryOtherOperationTracesItsArgumentsAndResult) {
  const auto presented = TestSupport::TrustedToken(TestSupport::HolderOfKeyRecord());
  const std::string issued = IssueTestToken(TestSupport::HolderOfKeyRecord());
  const std::string spec = "spec `" + WriteTokenSpec(Spec()) + "'";
  const std::string presentedText = CreateRedactedDescription(*presented);
  const auto acquired = [](const boost::shared_ptr<const SamlToken>& token) {
    return "Successfully acquired token: " + CreateRedactedDescription(*token);
  };
  // Each row scripts one answer, runs one operation and expects exactly its first and last framed
  // messages.
  const struct {
    const char* operation;
    std::string answer;
    std::function<std::string(Sts)> run;  // the last message expected
    std::string firstMessage;
  } rows[] = {
      {"AcquireTokenByCertificate", IssueAnswer(issued),
       [&](Sts s) { return acquired(s.AcquireTokenByCertificate(Spec())); }, "Requested token with " + spec},
      {"AcquireTokenByToken", IssueAnswer(issued),
       [&](Sts s) { return acquired(s.AcquireTokenByToken(*presented, Spec())); },
       "Requested token for " + presentedText + " with " + spec},
      {"RenewToken", DevSts::RenewAnswer(issued), [&](Sts s) { return acquired(s.RenewToken(*presented, 7200)); },
       "Renewing token " + presentedText + " for 7200 more seconds"},
      {"ValidateSubject", DevSts::ValidateAnswer(true),
       [&](Sts s) { return s.ValidateSubject(*presented) ? "Result: true" : "no"; },
       "Validating subject of token " + presentedText},
      {"ValidateSubject", DevSts::ValidateAnswer(false),
       [&](Sts s) { return s.ValidateSubject(*presented) ? "yes" : "Result: false"; },
       "Validating subject of token " + presentedText},
  };
  // The ValidateSubject lambdas return the expected last message only when the result matches the
  // scripted answer; their "yes" or "no" can match nothing, so a wrong boolean fails the
  // comparison.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.firstMessage);
    _transport->Answer(row.answer);
    LogCapture capture;
    const std::string last = row.run(Service());
    EXPECT_EQ((std::vector<std::string>{row.firstMessage, last}), FramedMessages(capture.GetMessages(), row.operation));
  }
  // One request per row: five rows, five requests.
  EXPECT_EQ(5u, _transport->GetRequests().size());
}

// The builder's refusals are RequestBuilderImplTest's; they leave the service as the transport's do.
TEST_F(SecurityTokenServiceImplTest, FailuresAreRaisedAfterTheEndWasLogged) {
  // Signed by "untrusted", so the service must let CreateSamlToken's refusal out as
  // InvalidSignatureException.
  const std::string untrusted = IssueTestToken(Record(), "untrusted");
  Record oldRecord;
  oldRecord.version = "1.1";
  // A record at version 1.1 gives an assertion that CreateSamlToken refuses; the service must
  // raise that message as an SsoException.
  const std::string oldVersion = IssueTestToken(oldRecord);
  const auto presented = TestSupport::TrustedToken(TestSupport::HolderOfKeyRecord());
  const struct {
    const char* name;
    std::function<void()> script;
    std::function<void(Sts)> run;
    const char* operation;
    const std::type_info& raised;
    std::string message;
    size_t messagesLogged;
  } rows[] = {
      {"transport failure",
       [&] { _transport->Fail(CommunicationException("Server returned error: 503 Service Unavailable")); },
       [](Sts s) { s.AcquireTokenByCertificate(Spec()); }, "AcquireTokenByCertificate", typeid(CommunicationException),
       "Server returned error: 503 Service Unavailable", 3},
      {"issued assertion that does not parse", [&] { _transport->Answer(IssueAnswer(oldVersion)); },
       [](Sts s) { s.AcquireToken("alice@example.com", "pw", Spec()); }, "AcquireToken", typeid(SsoException),
       RejectionOf(oldVersion), 5},
      {"issued assertion of an untrusted signer", [&] { _transport->Answer(IssueAnswer(untrusted)); },
       [&](Sts s) { s.AcquireTokenByToken(*presented, Spec()); }, "AcquireTokenByToken",
       typeid(InvalidSignatureException), RejectionOf(untrusted), 3},
      {"validation fault", [&] { _transport->Answer(DevSts::FaultAnswer("wst:RequestFailed", "try later")); },
       [&](Sts s) { s.ValidateSubject(*presented); }, "ValidateSubject", typeid(SsoException),
       "Unexpected SOAP fault: wst:RequestFailed; request failed.", 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.script();
    LogCapture capture;
    // Type and message are compared as one value, so a right message under a wrong type still
    // fails.
    EXPECT_EQ(TamberTest::Raised(row.raised, row.message), TamberTest::RaisedBy([&] { row.run(Service()); }));
    const std::vector<std::string> messages = capture.GetMessages();
    EXPECT_EQ(row.messagesLogged, messages.size()) << ::testing::PrintToString(messages);
    FramedMessages(messages, row.operation);
    EXPECT_FALSE(capture.Contains("Successfully acquired token"));
    EXPECT_FALSE(capture.Contains("Result:"));
  }
}

// Hands the service a fixed assertion text, as no real answer can (the real handler returns the
// canonical form of an element, which is always well-formed).
class FixedAssertionHandler final : public ResponseHandler {
 public:
  explicit FixedAssertionHandler(const std::string& assertion) : _assertion(assertion) {}
  // Ignores the reader: whatever the transport answered, the token text is the fixed assertion.
  void HandleAcquireTokenResponse(Tamber::Reader*, std::string& token) const override { token = _assertion; }
  // Only AcquireToken is run with this handler.
  bool HandleValidateSubjectResponse(Tamber::Reader*) const override { return false; }
  void HandleRenewTokenResponse(Tamber::Reader*, std::string&) const override {}
  void HandleSPNegoResponse(Tamber::Reader*, SPNegoResponse&) const override {}

 private:
  std::string _assertion;
};

// Only the assertion's ParseExceptions are translated; an empty assertion yields no token.
TEST_F(SecurityTokenServiceImplTest, AssertionTextsOfNoRealAnswer) {
  // The handler never reads the body, so any text serves as the issue answer.
  _transport->AnswerAlways(Request::ISSUE, "not read");
  LogCapture capture;
  const auto acquire = [&](const std::string& assertion) {
    return Service(boost::none, boost::make_shared<FixedAssertionHandler>(assertion))
        .AcquireToken("alice@example.com", "pw", Spec());
  };
  // Malformed XML leaves the service as the parser's XMLParseException, untranslated, with the
  // same message CreateSamlToken raises.
  EXPECT_EQ(RejectionOf("<saml:Assertion"),
            TamberTest::MessageOf<Tamber::Xml::XMLParseException>([&] { acquire("<saml:Assertion"); }));
  // An empty assertion gives a null token and no exception.
  EXPECT_FALSE(acquire(""));
  EXPECT_FALSE(capture.Contains("Successfully acquired token"));
}

}  // namespace
}  // namespace SsoClient
