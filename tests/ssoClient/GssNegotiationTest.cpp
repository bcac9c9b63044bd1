/*
 * Checks the GSS negotiation, whole through AcquireTokenByGSS and step by step through
 * GssNegotiationContextImpl, against a ScriptedTransport that is given the STS's answers in order
 * and records each request with its session. ScriptedHandler stands in for the caller's mechanism:
 * it records every STS leg it is handed and returns the next leg of its script. The tests pin how
 * many requests go out, the SOAP action and context id each carries, the session they share, what
 * is logged, and the class and message a broken exchange raises.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <typeinfo>
#include <vector>

#include "ssoClient/Descriptions.h"
#include "ssoClient/Exceptions.h"
#include "ssoClient/GssNegotiation.h"
#include "ssoClient/RequestBuilderImpl.h"
#include "ssoClient/ResponseHandlerImpl.h"
#include "ssoClient/SecurityTokenServiceImpl.h"
#include "support/LogCapture.h"
#include "support/ScriptedSts.h"
#include "support/TestTokens.h"
#include "tamber/Exception.h"
#include "tamber/StringUtil.h"
#include "tamber/TableSupport.h"

namespace SsoClient {
namespace {

using DevSts::SPNegoFinalAnswer;
using DevSts::SPNegoLegAnswer;
using InternalApi::GssNegotiationContextImpl;
using InternalApi::NegotiationResult;
using TestSupport::FramedMessages;
using TestSupport::LogCapture;
using TestSupport::MakeLeg;
using TestSupport::RecordedRequest;
using TestSupport::ScriptedTransport;

// An empty leg; the handler's first call receives it, and an STS answer built with it carries no
// leg.
const Leg kNoLeg;

// Wrapped in a shared pointer because that is what NegotiateLeg returns.
boost::shared_ptr<Leg> UserLeg(const std::string& text) { return boost::make_shared<Leg>(MakeLeg(text)); }

// Issued from a default record, whose subject the tests read back as alice.
std::string IssuedToken() { return TestSupport::IssueTestToken(TokenIssuer::TokenRecord()); }

bool Carries(const RecordedRequest& sent, const Leg& leg) {
  // The base64 leg must be an element's whole text, between > and <, so a leg inside a longer one
  // does not count.
  return sent.request.body.find(">" + Tamber::StringUtil::Base64Encode(leg) + "<") != std::string::npos;
}

bool NamesContext(const RecordedRequest& sent, const std::string& contextId) {
  // The quotes make the id match only as a complete attribute value, so ctx-1 does not match
  // ctx-12.
  return sent.request.body.find("\"" + contextId + "\"") != std::string::npos;
}

// The caller's GSS mechanism: answers with the legs it was given, in order, and records the STS
// legs it is handed. A call too many throws std::out_of_range, which fails the test.
class ScriptedHandler : public NegotiationHandler {
 public:
  explicit ScriptedHandler(std::vector<boost::shared_ptr<Leg>> answers) : _answers(std::move(answers)) {}
  boost::shared_ptr<Leg> NegotiateLeg(const Leg& stsLeg) override {
    received.push_back(stsLeg);
    // The size after recording is the number of this call, so call one returns answer zero; at()
    // throws once the script runs out.
    return _answers.at(received.size() - 1);
  }

  std::vector<Leg> received;

 private:
  std::vector<boost::shared_ptr<Leg>> _answers;
};

class AcquireTokenByGssTest : public ::testing::Test {
 protected:
  // A fresh service on each call, with no client key material, over the shared transport so that
  // requests accumulate across calls.
  SecurityTokenServiceImpl Service() const {
    return SecurityTokenServiceImpl(boost::make_shared<RequestBuilderImpl>(boost::none), _transport,
                                    boost::make_shared<ResponseHandlerImpl>(), TestSupport::TrustedCertificates());
  }

  // The step-by-step negotiation, on a session of the same transport.
  GssNegotiationContextImpl Context() const {
    // Builds the stepwise context on a new session of the same transport, so its requests are
    // recorded alongside the service's.
    return GssNegotiationContextImpl(TokenSpec(), boost::make_shared<RequestBuilderImpl>(boost::none),
                                     _transport->CreateSession(), boost::make_shared<ResponseHandlerImpl>(),
                                     TestSupport::TrustedCertificates());
  }

  const boost::shared_ptr<ScriptedTransport> _transport = boost::make_shared<ScriptedTransport>();
};

TEST_F(AcquireTokenByGssTest, ThreeExchangesOnOneSessionEachNamingTheLatestContext) {
  // Two legs naming ctx-1 and then ctx-2, followed by the final answer that carries the token and
  // no further leg.
  _transport->Answer(SPNegoLegAnswer("ctx-1", MakeLeg("sts-1")));
  _transport->Answer(SPNegoLegAnswer("ctx-2", MakeLeg("sts-2")));
  _transport->Answer(SPNegoFinalAnswer("ctx-2", kNoLeg, IssuedToken()));
  ScriptedHandler handler({UserLeg("client-1"), UserLeg("client-2"), UserLeg("client-3")});
  LogCapture capture;

  const boost::shared_ptr<const SamlToken> token = Service().AcquireTokenByGSS(TokenSpec(), handler);

  ASSERT_TRUE(token);
  EXPECT_EQ("alice", token->GetSubject().name);
  // The handler first gets the empty leg, then each STS leg; the final answer has no leg, so there
  // is no fourth call.
  EXPECT_EQ((std::vector<Leg>{kNoLeg, MakeLeg("sts-1"), MakeLeg("sts-2")}), handler.received);
  const auto requests = _transport->GetRequests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ(Request::ISSUE, requests[0].request.soapAction);
  EXPECT_TRUE(Carries(requests[0], MakeLeg("client-1")));
  // For i = 1 the request carries client-2 and names ctx-1, the id of answer zero; for i = 2 it
  // carries client-3 and names ctx-2.
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(Request::CHALLANGE, requests[i].request.soapAction);
    EXPECT_TRUE(Carries(requests[i], MakeLeg("client-" + std::to_string(i + 1))));
    EXPECT_TRUE(NamesContext(requests[i], "ctx-" + std::to_string(i)));
    EXPECT_EQ(requests[0].session, requests[i].session);
  }
  // Once ctx-2 has arrived the older id must no longer be sent.
  EXPECT_FALSE(NamesContext(requests[2], "ctx-1"));
  EXPECT_EQ(1u, _transport->GetSessionCount());
  const std::vector<std::string> expected = {"Requested token with spec `" + WriteTokenSpec(TokenSpec()) + "'",
                                             "Successfully acquired token: " + CreateRedactedDescription(*token)};
  // Exactly these two messages appear inside the operation's frame, the spec first and the
  // redacted token second.
  EXPECT_EQ(expected, FramedMessages(capture.GetMessages(), "AcquireTokenByGSS"));
}

// The STS issues the token in its first answer, with or without a last leg for the mechanism.
TEST_F(AcquireTokenByGssTest, TheLastStsLegGoesToTheHandlerOnceAndItsAnswerIsNeverSent) {
  // Each row answers the first request with the token; only the leg beside it and the handler's
  // reply to that leg vary.
  const struct {
    const char* name;
    Leg stsLeg;
    boost::shared_ptr<Leg> finalUserLeg;  // the handler's answer to that last leg
    bool contractErrorLogged;
  } rows[] = {
      {"no last leg", kNoLeg, nullptr, false},
      {"answered by an empty leg", MakeLeg("sts-last"), boost::make_shared<Leg>(), false},
      {"answered by a null leg", MakeLeg("sts-last"), nullptr, false},
      {"answered by a non-empty leg", MakeLeg("sts-last"), UserLeg("surplus"), true},
  };
  const std::vector<std::string> contractError = {
      "GSS contract error: non-empty user leg after negotiation is complete"};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    _transport->Answer(SPNegoFinalAnswer("ctx-1", row.stsLeg, IssuedToken()));
    ScriptedHandler handler({UserLeg("client-1"), row.finalUserLeg});
    const LogCapture warnings("SsoClient", Tamber::Service::LOG_WARNING);
    const size_t before = _transport->GetRequests().size();
    EXPECT_TRUE(Service().AcquireTokenByGSS(TokenSpec(), handler));
    // With a last STS leg the handler is called a second time, and without one it is called only
    // once.
    EXPECT_EQ((row.stsLeg.empty() ? std::vector<Leg>{kNoLeg} : std::vector<Leg>{kNoLeg, row.stsLeg}), handler.received);
    // One request per row: the handler's reply to the last leg is never sent.
    EXPECT_EQ(before + 1, _transport->GetRequests().size());
    // Only a non-empty reply after completion is logged, as a warning; an empty or null reply is
    // accepted silently.
    EXPECT_EQ(row.contractErrorLogged ? contractError : std::vector<std::string>(), warnings.GetMessages());
  }
}

// Exact texts of the handler-contract errors, including the space before the colon.
const char kNullLeg[] = "Invalid argument : Invalid NegotiationHandler: the returned leg may not be NULL";
const char kEmptyLeg[] =
    "Invalid argument : Invalid NegotiationHandler: the returned leg may not be empty while the negotiation goes on";
const char kNoContextId[] = "Error processing the response to SPNego token request: no Context ID was returned.";

// Variadic helpers turn a row's arguments into vectors, so calling them with nothing gives an
// empty list and a nullptr becomes a null leg.
template <class... Answer>
std::vector<std::string> Answers(Answer... answers) {
  return {answers...};
}
template <class... UserLeg>
std::vector<boost::shared_ptr<Leg>> Legs(UserLeg... legs) {
  return {legs...};
}

// A token issued from a default record with only its version changed; the rows use 1.1 as one that
// does not parse.
std::string VersionedToken(const std::string& version) {
  TokenIssuer::TokenRecord record;
  record.version = version;
  return TestSupport::IssueTestToken(record);
}

// A negotiation that fails: the STS's answers, the handler's legs, what is raised, and how many
// requests went out before. The handler's leg is checked on every round, before it is sent.
TEST_F(AcquireTokenByGssTest, FailuresAreRaisedAfterTheEndWasLogged) {
  const std::string oldVersion = VersionedToken("1.1");
  const auto stsLeg = [](const char* contextId, const char* leg) { return SPNegoLegAnswer(contextId, MakeLeg(leg)); };
  // A null first leg fails before any request is sent, and an empty later leg fails after one
  // exchange; a missing context id raises CommunicationException, while a token that does not
  // parse comes out of AcquireTokenByGSS as exactly an SsoException carrying the parse error's
  // message.
  const struct {
    const char* name;
    std::vector<std::string> answers;
    std::vector<boost::shared_ptr<Leg>> userLegs;
    const std::type_info& raised;
    std::string message;
    size_t requestsSent;
  } rows[] = {
      {"null first leg", Answers(), Legs(nullptr), typeid(Tamber::InvalidArgumentException), kNullLeg, 0},
      {"empty second leg", Answers(stsLeg("ctx-1", "sts-1")), Legs(UserLeg("client-1"), boost::make_shared<Leg>()),
       typeid(Tamber::InvalidArgumentException), kEmptyLeg, 1},
      {"no context id beside the token", Answers(SPNegoFinalAnswer("", kNoLeg, IssuedToken())),
       Legs(UserLeg("client-1")), typeid(CommunicationException), kNoContextId, 1},
      {"no context id in a later leg", Answers(stsLeg("ctx-1", "sts-1"), stsLeg("", "sts-2")),
       Legs(UserLeg("client-1"), UserLeg("client-2")), typeid(CommunicationException), kNoContextId, 2},
      {"issued assertion that does not parse", Answers(SPNegoFinalAnswer("ctx-1", kNoLeg, oldVersion)),
       Legs(UserLeg("client-1")), typeid(SsoException),
       TamberTest::MessageOf<ParseException>([&] { CreateSamlToken(oldVersion, TestSupport::TrustedCertificates()); }),
       1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every answer is used up, so that none is left for the next row.
    for (const std::string& answer : row.answers) _transport->Answer(answer);
    const size_t before = _transport->GetRequests().size();
    ScriptedHandler handler(row.userLegs);
    LogCapture capture;
    // RaisedBy captures the class and message of whatever the call throws, which must match the
    // row's.
    EXPECT_EQ(TamberTest::Raised(row.raised, row.message),
              TamberTest::RaisedBy([&] { Service().AcquireTokenByGSS(TokenSpec(), handler); }));
    // Counts only this row's requests, since the transport keeps the requests of earlier rows.
    EXPECT_EQ(before + row.requestsSent, _transport->GetRequests().size());
    // The operation's frame holds exactly one message, the logged end, even when it fails.
    EXPECT_EQ(1u, FramedMessages(capture.GetMessages(), "AcquireTokenByGSS").size());
  }
}

using GssNegotiationContextTest = AcquireTokenByGssTest;

// How each step builds its request is shown here; a negotiation that ends with a token by
// E2eGssNegotiationTest's step case, against the STS.
TEST_F(GssNegotiationContextTest, AnAnswerWithoutContextIdStartsOverAndARejectedAssertionKeepsItsClass) {
  // An empty context id leaves the context without one, so the next step opens a new ISSUE rather
  // than continuing.
  _transport->Answer(SPNegoLegAnswer("", MakeLeg("sts-1")));
  _transport->Answer(SPNegoLegAnswer("ctx-2", MakeLeg("sts-2")));
  _transport->Answer(SPNegoFinalAnswer("ctx-2", kNoLeg, VersionedToken("1.1")));
  GssNegotiationContextImpl context = Context();
  // Each step returns a result whose leg is the STS's leg for the handler.
  EXPECT_EQ(MakeLeg("sts-1"), *context.NegotiateToken(MakeLeg("client-1")).leg);
  EXPECT_EQ(MakeLeg("sts-2"), *context.NegotiateToken(MakeLeg("client-2")).leg);
  // Stepwise, the parse failure of the issued token is thrown as ParseException itself.
  EXPECT_THROW(context.NegotiateToken(MakeLeg("client-3")), ParseException);
  const auto requests = _transport->GetRequests();
  ASSERT_EQ(3u, requests.size());
  // Request one is a fresh ISSUE because the first answer named no context; request two continues
  // with a challenge.
  EXPECT_EQ(Request::ISSUE, requests[1].request.soapAction);
  EXPECT_EQ(Request::CHALLANGE, requests[2].request.soapAction);
}

// A context made with certificates is E2eGssNegotiationTest's step case.
TEST(CreateGssNegotiationContextTest, RefusesAnEmptyCertificateList) {
  SecurityTokenServiceConfig config;
  // Only the STS URL is set, so the configuration holds no trusted certificates.
  config.stsUrl = "http://sts.example/sts/STSService";
  EXPECT_EQ("Invalid argument : No STS trusted certificates provided",
            TamberTest::MessageOf<Tamber::InvalidArgumentException>(
                [&] { InternalApi::CreateGssNegotiationContext(config, TokenSpec()); }));
  // The same configuration is accepted by CreateSecurityTokenService, which needs no certificates
  // to be created.
  EXPECT_TRUE(CreateSecurityTokenService(config));  // a service needs none
}

}  // namespace
}  // namespace SsoClient
