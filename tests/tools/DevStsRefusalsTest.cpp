// The development STS refuses what a real STS refuses: requests built by the library's request
// builder and then aged, altered or stripped of their session.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>
#include <functional>
#include <regex>
#include <stdexcept>

#include "Negotiations.h"
#include "TestMechanism.h"
#include "TokenService.h"
#include "e2e/DevStsEnvironment.h"
#include "ssoClient/RequestBuilderImpl.h"
#include "support/FixedClock.h"
#include "support/LoopbackListener.h"
#include "support/TestTokens.h"
#include "tamber/StringUtil.h"

namespace E2e {
namespace {

using SsoClient::Request;
using SsoClient::RequestBuilderImpl;
using SsoClient::TokenSpec;
using ::testing::HasSubstr;

using Answer = DevSts::TokenService::Answer;

// The STS's answers without HTTP in between (the server's own handling is tested apart).
class StsRefusalsTest : public DevStsTest {
 protected:
  // The service is a function-local static, built once on first use from the environment's key
  // directory and shared by every test here, so session state from one request, such as an SPNEGO
  // first leg, is still there for the next. The SOAP action is wrapped in double quotes, as in a
  // SOAPAction header.
  static Answer Post(const std::string& soapAction, const std::string& body, const std::string& cookie = "") {
    static DevSts::TokenService service(DevSts::DefaultConfig(environment->GetKeyDirectory()));
    return service.Handle("\"" + soapAction + "\"", body, cookie);
  }
  static Answer Post(const Request& request, const std::string& cookie = "") {
    return Post(request.soapAction, request.body, cookie);
  }

  // Returns the text of the first faultcode element, or an empty string when the answer has none,
  // so a successful answer never equals an expected fault.
  static std::string FaultCode(const Answer& answer) {
    std::smatch match;
    return std::regex_search(answer.body, match, std::regex("<faultcode>([^<]*)</faultcode>")) ? match[1].str() : "";
  }

  // Builds alice's password request with the library's own builder, signed with `keys` when they
  // are given and unsigned otherwise.
  static Request PasswordRequest(const boost::optional<SsoClient::HolderOfKeyConfig>& keys = boost::none) {
    Request request;
    RequestBuilderImpl(keys).BuildUserPassTokenRequest("alice@example.com", "alice-password", TokenSpec(), request);
    return request;
  }
};

TEST_F(StsRefusalsTest, RefusesWithTheFaultOfTheDefect) {
  const Request valid = PasswordRequest();
  const Request signedRequest = PasswordRequest(environment->ClientKeyMaterial());
  // The signed request must first be accepted unchanged, so each refusal below comes from its one
  // alteration and not from the request itself.
  ASSERT_EQ(200, Post(signedRequest).status);
  // The request with the lowest bit of the first character of `element`'s text flipped.
  auto altered = [&](const char* element) {
    std::smatch text;
    // Group 1 is the first character of the element's text; a missing or empty element throws, so
    // the row fails instead of posting an unaltered body.
    if (!std::regex_search(signedRequest.body, text, std::regex(std::string("<") + element + "[^>]*>([^<])"))) {
      throw std::invalid_argument(std::string("no text in ") + element);
    }
    std::string body = signedRequest.body;
    // Flipping the lowest bit turns, for example, '2' (0x32) into '3' (0x33): one character of
    // signed content changes, so its digest no longer matches.
    body.at(text.position(1)) ^= 1;
    return Post(signedRequest.soapAction, body);
  };
  // The certificate the STS has just accepted (and keeps decoded), with a byte after its DER.
  auto certificateWithTrailingByte = [&] {
    std::smatch token;
    // Group 1 is the opening tag up to '>', group 2 the base64 DER; prefix and suffix rebuild the
    // rest of the body unchanged, so only the certificate bytes differ.
    std::regex_search(signedRequest.body, token, std::regex("(BinarySecurityToken[^>]*>)([^<]+)"));
    std::vector<unsigned char> der = Tamber::StringUtil::Base64Decode(token[2].str());
    // One zero byte after the DER: a reader that stopped at the end of the certificate would take
    // it for the certificate already accepted.
    der.push_back(0);
    return Post(signedRequest.soapAction,
                token.prefix().str() + token[1].str() + Tamber::StringUtil::Base64Encode(der) + token.suffix().str());
  };
  // Signature wrapping: the signed body moved into the security header, another in its place.
  auto wrappedBody = [&] {
    std::smatch body;
    std::regex_search(signedRequest.body, body, std::regex("<soapenv:Body.*</soapenv:Body>"));
    // The copy keeps the body's content but carries the Id "other", so the signature's reference
    // no longer names it; the original, with the signed Id, goes just before the closing Security
    // tag in the header.
    const std::string other = std::regex_replace(body.str(), std::regex("wsu:Id=\"[^\"]*\""), "wsu:Id=\"other\"");
    return Post(signedRequest.soapAction,
                boost::replace_first_copy(body.prefix().str(), "</wsse:Security>", body.str() + "</wsse:Security>") +
                    other + body.suffix().str());
  };
  // A reference the STS would have to fetch: it must not even connect.
  const TestSupport::LoopbackListener listener;
  const std::string remote = "<ds:Reference URI=\"http://127.0.0.1:" + std::to_string(listener.GetPort()) + "/#";
  const struct {
    const char* name;
    std::function<Answer()> post;
    const char* fault;
  } rows[] = {
      {"expired timestamp",
       [] {
         // The request is built while the fixed clock stands two hours (2 * 3600 * 1000000
         // microseconds) before now, and the row expects the STS to find its timestamp expired.
         const TestSupport::FixedClock twoHoursAgo(Tamber::System::GetUtcDateTime().GetUtcTime() -
                                                   2LL * 3600 * 1000000);
         return Post(PasswordRequest());
       },
       "wsse:MessageExpired"},
      {"altered token type", [&] { return altered("wst:TokenType"); }, "wsse:FailedCheck"},
      {"altered expiry", [&] { return altered("wsu:Expires"); }, "wsse:FailedCheck"},
      {"known certificate with a trailing byte", certificateWithTrailingByte, "wst:InvalidSecurityToken"},
      {"certificate token of another value type",
       [&] {
         // Only the first "#X509v3\"" changes, to "#X509\"", the value type of the certificate
         // token; the certificate itself is untouched.
         return Post(signedRequest.soapAction, boost::replace_first_copy(signedRequest.body, "#X509v3\"", "#X509\""));
       },
       "wst:InvalidSecurityToken"},
      {"signed body moved into the header", wrappedBody, "wsse:FailedCheck"},
      {"remote reference",
       [&] {
         return Post(signedRequest.soapAction,
                     boost::replace_all_copy(signedRequest.body, "<ds:Reference URI=\"#", remote));
       },
       "wsse:FailedCheck"},
      {"not XML", [&] { return Post(valid.soapAction, "<soapenv:Envelope"); }, "wst:InvalidRequest"},
      {"DOCTYPE", [&] { return Post(valid.soapAction, "<!DOCTYPE x [<!ENTITY e \"e\">]>" + valid.body); },
       "wst:InvalidRequest"},
      {"unknown action", [&] { return Post("urn:example:nothing", valid.body); }, "wst:InvalidRequest"},
      {"no security header",
       [&] {
         // The whole header, security element included, becomes an empty one; the body stays as
         // built.
         return Post(valid.soapAction, std::regex_replace(valid.body, std::regex("<soapenv:Header>.*</soapenv:Header>"),
                                                          "<soapenv:Header/>"));
       },
       "wst:InvalidRequest"},
      {"exchange of another STS's assertion",
       [] {
         // The assertion is issued with the test support's keys, not the dev STS's, so the STS
         // must refuse to exchange it although the request carrying it is well formed and signed.
         const auto foreign = TestSupport::TrustedToken(TestSupport::HolderOfKeyRecord());
         Request request;
         RequestBuilderImpl(TestSupport::ClientKeyMaterial()).BuildExchangeTokenRequest(*foreign, TokenSpec(), request);
         return Post(request);
       },
       "wst:InvalidSecurityToken"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Answer answer = row.post();
    // Every refusal is an HTTP 500 carrying a SOAP fault.
    EXPECT_EQ(500, answer.status);
    EXPECT_EQ(row.fault, FaultCode(answer));
  }
  // No row, the remote reference included, may have made the STS connect to the listener.
  EXPECT_EQ(0, listener.CountConnections());
}

TEST_F(StsRefusalsTest, ContinuedLegNeedsTheSessionCookieOfTheFirst) {
  Request first;
  RequestBuilderImpl builder(boost::none);
  // The first SPNEGO leg; its answer carries the negotiation context, the mechanism's next leg in
  // base64 and a Set-Cookie for the session.
  builder.BuildInitialSPNegoRequest(TokenSpec(), DevSts::MechanismFirstLeg("alice@example.com"), first);
  const Answer challenge = Post(first);
  ASSERT_EQ(200, challenge.status) << challenge.body;
  std::smatch context, leg;
  ASSERT_TRUE(std::regex_search(challenge.body, context, std::regex("Context=\"([^\"]+)\"")));
  ASSERT_TRUE(std::regex_search(challenge.body, leg, std::regex("BinaryExchange[^>]*>([^<]+)<")));
  // Keeps only "name=value" of the Set-Cookie header, dropping the attributes after the first ';';
  // with no ';', find returns npos and the whole header is kept.
  const std::string cookie = challenge.setCookie.substr(0, challenge.setCookie.find(';'));
  ASSERT_THAT(cookie, HasSubstr(std::string(DevSts::kSessionCookieName) + "="));

  Request second;
  // The second leg proves alice's password against the challenge the STS sent.
  builder.BuildContinuedSPNegoRequest(
      context[1].str(), DevSts::MechanismProof("alice-password", Tamber::StringUtil::Base64Decode(leg[1].str())),
      second);
  // Without the cookie the same context is refused, with a message naming the missing session
  // cookie.
  const Answer refused = Post(second);
  EXPECT_EQ(500, refused.status);
  EXPECT_EQ("wst:InvalidRequest", FaultCode(refused));
  EXPECT_THAT(refused.body, HasSubstr("session cookie"));

  // The identical request succeeds once the cookie is sent, so the earlier refusal did not end the
  // session.
  const Answer completed = Post(second, cookie);
  EXPECT_EQ(200, completed.status);
  EXPECT_THAT(completed.body, HasSubstr("RequestedSecurityToken"));
}

TEST_F(StsRefusalsTest, LogLineNamesOperationSubjectAndOutcomeButNoPasswordNorForgedLines) {
  const Request request = PasswordRequest();
  // The second row's name holds the XML character reference for a newline, which the parser turns
  // into a real line break, then a text mimicking a successful log line and a trailing backslash.
  // The log must write the break as \x0a and double the backslash, keeping one line per request,
  // and the unknown name fails authentication.
  const struct {
    const char* name;
    std::string user;
    const char* expected;
  } rows[] = {
      {"known user", "alice@example.com", "dev-sts: issue by password subject=alice@example.com outcome=ok\n"},
      {"user with a line of its own", "m&#10;dev-sts: issue by password subject=root outcome=ok\\",
       "dev-sts: issue by password subject=m\\x0adev-sts: issue by password subject=root outcome=ok\\\\ "
       "outcome=fault wst:FailedAuthentication\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStderr();
    // Only the first occurrence of alice's name in the request is replaced by the row's user.
    Post(request.soapAction, boost::replace_first_copy(request.body, ">alice@example.com<", ">" + row.user + "<"));
    EXPECT_EQ(row.expected, ::testing::internal::GetCapturedStderr());
  }
}

}  // namespace
}  // namespace E2e
