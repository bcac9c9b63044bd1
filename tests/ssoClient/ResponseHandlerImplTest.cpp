/*
 * Tests run ResponseHandlerImpl's four answer readers (acquire, validate, renew and SPNEGO) over
 * SOAP answers assembled from small string builders. Handle puts each body in a Tamber string
 * reader and routes it to the reader for one operation. Outcome records what that reader wrote,
 * and every field starts as a sentinel. A parameterised suite runs each FailureRow over the
 * operations it lists and checks the exact exception class and message. It also checks that the
 * operation's sentinel is left unchanged. Other tests check the summaries of accepted answers,
 * pass a stream failure through, and canonicalise a null node.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/optional.hpp>
#include <string>
#include <typeinfo>
#include <vector>

#include "ssoClient/Exceptions.h"
#include "ssoClient/ResponseHandlerImpl.h"
#include "ssoClient/XmlUtils.h"
#include "tamber/Exception.h"
#include "tamber/Stream.h"
#include "tamber/TableSupport.h"

namespace SsoClient {
namespace {

using Tamber::Ref;

const std::string kSoapNs = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kWstNs = "http://docs.oasis-open.org/ws-sx/ws-trust/200512";
const std::string kWsseNs = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const std::string kSamlNs = "urn:oasis:names:tc:SAML:2.0:assertion";

// The soapenv, wst and wsse prefixes are declared on the root so that every fragment from the
// other builders can use them. Those in-scope declarations are also why kCanonicalAssertion
// repeats them.
std::string Envelope(const std::string& body) {
  return "<soapenv:Envelope xmlns:soapenv=\"" + kSoapNs + "\" xmlns:wst=\"" + kWstNs + "\" xmlns:wsse=\"" + kWsseNs +
         "\"><soapenv:Body>" + body + "</soapenv:Body></soapenv:Envelope>";
}

// A fault whose faultcode element is `codeElement`, with a faultstring when `reason` is given.
std::string RawFault(const std::string& codeElement, const char* reason = nullptr) {
  // The optional faultstring lets rows expect either the bare "Authentication failed" or that text
  // followed by ": " and the reason. The detail element is always present and always empty.
  return "<soapenv:Fault>" + codeElement +
         (reason != nullptr ? std::string("<faultstring>") + reason + "</faultstring>" : "") +
         "<detail/></soapenv:Fault>";
}

// The code goes in as plain text. RawFault is called directly when the faultcode needs attributes
// or must be left out.
std::string Fault(const std::string& code, const char* reason = nullptr) {
  return RawFault("<faultcode>" + code + "</faultcode>", reason);
}

// `declarations` must begin with a space. It sits before ID and Version, matching canonical
// output, where namespace declarations come before attributes.
std::string AssertionWith(const std::string& declarations) {
  return "<saml:Assertion" + declarations +
         " ID=\"_a1\" Version=\"2.0\"><saml:Issuer>sts</saml:Issuer></saml:Assertion>";
}

// Only saml is declared here. Once this is placed inside Envelope(), the canonical form adds the
// three inherited prefixes.
const std::string kAssertion = AssertionWith(" xmlns:saml=\"" + kSamlNs + "\"");
// The assertion as inclusive canonicalisation writes it inside Envelope(): every namespace in
// scope is declared on it, in prefix order.
const std::string kCanonicalAssertion = AssertionWith(" xmlns:saml=\"" + kSamlNs + "\" xmlns:soapenv=\"" + kSoapNs +
                                                      "\" xmlns:wsse=\"" + kWsseNs + "\" xmlns:wst=\"" + kWstNs + "\"");

// `attributes` must begin with a space, as in " Context=\"c\"".
std::string Rstr(const std::string& content, const std::string& attributes = "") {
  return "<wst:RequestSecurityTokenResponse" + attributes + ">" + content + "</wst:RequestSecurityTokenResponse>";
}

std::string Collection(const std::string& content) {
  return "<wst:RequestSecurityTokenResponseCollection>" + content + "</wst:RequestSecurityTokenResponseCollection>";
}

// Passing "" gives a RequestedSecurityToken with no assertion, which the RenewNoAssertion row
// refuses.
std::string Issued(const std::string& assertion = kAssertion) {
  return "<wst:RequestedSecurityToken>" + assertion + "</wst:RequestedSecurityToken>";
}

std::string Status(const std::string& code) { return "<wst:Status><wst:Code>" + code + "</wst:Code></wst:Status>"; }

// The SAML 2.0 namespace, as text, is the token type that a final SPNEGO answer is checked against
// (see SpnegoFinalWithoutTokenType).
const std::string kTokenType = "<wst:TokenType>" + kSamlNs + "</wst:TokenType>";
const std::string kBinaryExchange =
    "<wst:BinaryExchange ValueType=\"http://schemas.xmlsoap.org/ws/2005/02/trust/spnego\" "
    "EncodingType=\"x\">AQID/w==</wst:BinaryExchange>";
const std::string kLeg = "\x01\x02\x03\xff";  // what kBinaryExchange carries

// The enumerator values index kOperationNames, so both lists must keep the same order.
enum Operation { ISSUE, VALIDATE, RENEW, SPNEGO };
const char* const kOperationNames[] = {"issue", "validate", "renew", "spnego"};

// What the operations write, each starting with a sentinel so that a test sees whether it was written.
struct Outcome {
  std::string token = "untouched";
  boost::optional<bool> valid;
  SPNegoResponse spnego{"untouched", {9}, "untouched"};

  // What `operation` wrote: the token, the verdict, or the SPNEGO context, leg and token.
  std::string Of(Operation operation) const {
    // For example, a validate that returned true gives "valid", and one that never assigned gives
    // "untouched". ISSUE and RENEW share the token field. The SPNEGO summary joins context, leg
    // bytes and token with single spaces, so an empty context and an empty leg give "  " followed
    // by the token.
    if (operation == VALIDATE) return !valid ? "untouched" : *valid ? "valid" : "invalid";
    if (operation != SPNEGO) return token;
    return spnego.contextId + " " + std::string(spnego.leg.begin(), spnego.leg.end()) + " " + spnego.token;
  }
};

// A new handler is built for each call, so no state carries over between rows. Exactly one branch
// runs for any operation.
void Handle(Operation operation, const std::string& body, Outcome& outcome) {
  const ResponseHandlerImpl handler;
  Ref<Tamber::Reader> reader;
  Tamber::CreateStringReader(body, reader);
  if (operation == ISSUE) handler.HandleAcquireTokenResponse(reader.get(), outcome.token);
  if (operation == VALIDATE) outcome.valid = handler.HandleValidateSubjectResponse(reader.get());
  if (operation == RENEW) handler.HandleRenewTokenResponse(reader.get(), outcome.token);
  if (operation == SPNEGO) handler.HandleSPNegoResponse(reader.get(), outcome.spnego);
}

// An answer that every operation in `operations` refuses; most are malformed, a few are faults.
struct FailureRow {
  const char* name;
  std::vector<Operation> operations;
  std::string body;
  // The default message and class cover the malformed answers; fault rows override both.
  std::string message = "Unexpected XML format";
  const std::type_info* exception = &typeid(SsoException);
};

using TamberTest::operator<<;

class ResponseHandlerFailures : public testing::TestWithParam<FailureRow> {};

// Comparing Raised with RaisedBy checks the class and the message in a single equality. Comparing
// with a fresh Outcome then shows that nothing was written, not even part of an answer.
TEST_P(ResponseHandlerFailures, RaiseTheExactClassAndMessageAndWriteNothing) {
  const FailureRow& row = GetParam();
  for (Operation operation : row.operations) {
    // The trace names which of the row's operations failed.
    SCOPED_TRACE(kOperationNames[operation]);
    Outcome outcome;
    EXPECT_EQ(TamberTest::Raised(*row.exception, row.message),
              TamberTest::RaisedBy([&] { Handle(operation, row.body, outcome); }));
    EXPECT_EQ(Outcome().Of(operation), outcome.Of(operation));
  }
}

const std::vector<Operation> kAll = {ISSUE, VALIDATE, RENEW, SPNEGO};
template <class... Operations>
std::vector<Operation> On(Operations... operations) {
  return {operations...};
}
const std::type_info* const kCredentials = &typeid(InvalidCredentialsException);
const char kAuthenticationFailed[] = "Authentication failed";
const char kNoFaultcode[] = "Invalid SOAP response: missing faultcode.";
const char kNoBody[] = "Unexpected response format: missing SAOP Body.";

// What the handler says of `text`, which the hardened parser refuses.
std::string NotXml(const std::string& text) {
  // The expected message is taken from the parser itself for the same text, so these rows follow
  // its wording instead of hardcoding it.
  Ref<Tamber::Xml::Document> document;
  return "Response is not well-formed XML: " +
         TamberTest::MessageOf<Tamber::Xml::XMLParseException>([&] { ParseXML(text, document); });
}
// A code that is not recognised, including one that differs only by a trailing blank, by case or
// by prefix, is quoted unchanged.
std::string OtherFault(const std::string& code) { return "Unexpected SOAP fault: " + code + "; request failed."; }

std::vector<FailureRow> FailureRows() {
  // The body is only an entity reference, so the document is refused before any SOAP structure is
  // looked for.
  const std::string doctype = "<!DOCTYPE x [<!ENTITY e \"boom\">]>" + Envelope("&e;");
  const std::string unbound = Envelope(Fault("zz:FailedAuthentication"));
  // A status code must match this URI exactly. The rows below add white space, use an older
  // namespace, or put an element first, and each of these is refused.
  const std::string validStatus = kWstNs + "/status/valid";
  const std::string context = " Context=\"c\"";
  // The UnboundFaultcodePrefix column is the offset of "<faultcode>" plus its 11 characters. Rows
  // listing a single operation test a path shared by all operations, so checking one is enough.
  return {
      {"Empty", kAll, "", NotXml("")},
      {"Doctype", kAll, doctype, NotXml(doctype)},
      // Faults, recognised before the operation's own answer is looked for.
      {"FailedAuthentication", kAll, Envelope(Fault("wst:FailedAuthentication")), kAuthenticationFailed, kCredentials},
      {"FailedAuthenticationWithReason", kAll, Envelope(Fault("wst:FailedAuthentication", " Bad password \n")),
       "Authentication failed:  Bad password \n", kCredentials},
      {"ReasonNotText", On(ISSUE), Envelope(Fault("wst:FailedAuthentication", "<b>x</b>")), kAuthenticationFailed,
       kCredentials},
      {"WstInvalidSecurityToken", On(ISSUE, RENEW), Envelope(Fault("wst:InvalidSecurityToken", "expired")),
       "Authentication failed: expired", kCredentials},
      {"WsseInvalidSecurityToken", On(VALIDATE), Envelope(Fault("wsse:InvalidSecurityToken")), kAuthenticationFailed,
       kCredentials},
      {"CodePrefixDeclaredOnFaultcode", On(ISSUE),
       Envelope(RawFault("<faultcode xmlns:t=\"" + kWstNs + "\">t:FailedAuthentication</faultcode>")),
       kAuthenticationFailed, kCredentials},
      {"FaultInOtherNamespaces", On(SPNEGO),
       Envelope("<f:Fault xmlns:f=\"urn:other\"><f:faultcode>wst:FailedAuthentication</f:faultcode></f:Fault>"),
       kAuthenticationFailed, kCredentials},
      {"WsseFailedAuthentication", kAll, Envelope(Fault("wsse:FailedAuthentication", "no")),
       OtherFault("wsse:FailedAuthentication")},
      {"UnprefixedFailedAuthentication", On(ISSUE), Envelope(Fault("FailedAuthentication")),
       OtherFault("FailedAuthentication")},
      {"CodeWithWhiteSpace", On(ISSUE), Envelope(Fault("wst:FailedAuthentication ")),
       OtherFault("wst:FailedAuthentication ")},
      {"CaseDiffers", On(ISSUE), Envelope(Fault("wst:failedAuthentication")), OtherFault("wst:failedAuthentication")},
      // The core layer's error, unwrapped, names the column where the start tag ends.
      {"UnboundFaultcodePrefix", kAll, unbound,
       "Element faultcodeat 1," + std::to_string(unbound.find("<faultcode>") + 11) + " uses undefined prefix: `zz'",
       &typeid(ParseException)},
      {"NoFaultcode", kAll, Envelope(RawFault("", "reason")), kNoFaultcode},
      {"FaultcodeStartsWithElement", On(ISSUE), Envelope(Fault("<x/>wst:FailedAuthentication")), kNoFaultcode},
      {"NoBody", kAll, "<soapenv:Envelope xmlns:soapenv=\"" + kSoapNs + "\"><soapenv:Header/></soapenv:Envelope>",
       kNoBody},
      {"BodyNotChildOfRoot", On(ISSUE), "<a><b><Body/></b></a>", kNoBody},
      {"IssueBareResponse", On(ISSUE), Envelope(Rstr(Issued()))},
      {"IssueNoAssertion", On(ISSUE),
       Envelope(Collection(Rstr(Issued("<saml:Other xmlns:saml=\"" + kSamlNs + "\"/>"))))},
      {"IssueEmptyBody", kAll, Envelope("")},
      {"IssueRelativeNamespace", On(ISSUE),
       Envelope(Collection(Rstr(Issued("<saml:Assertion xmlns:saml=\"" + kSamlNs + "\" xmlns:r=\"relative\"/>")))),
       "Issued token cannot be canonicalised: Canonicalization failed: namespace URI \"relative\" is not an absolute "
       "URI of plain printable ASCII"},
      {"RenewInCollection", On(RENEW), Envelope(Collection(Rstr(Issued())))},
      {"RenewNoAssertion", On(RENEW), Envelope(Rstr(Issued("")))},
      {"ValidateNoCode", On(VALIDATE), Envelope(Rstr("<wst:Status/>"))},
      {"ValidateCodeWithWhiteSpace", On(VALIDATE), Envelope(Rstr(Status(" " + validStatus + "\n")))},
      {"ValidateOtherNamespace", On(VALIDATE),
       Envelope(Rstr(Status("http://schemas.xmlsoap.org/ws/2005/02/trust/status/valid")))},
      {"ValidateCodeStartsWithElement", On(VALIDATE), Envelope(Rstr(Status("<x/>" + validStatus)))},
      {"ValidateInCollection", On(VALIDATE), Envelope(Collection(Rstr(Status(validStatus))))},
      {"SpnegoEmptyCollection", On(SPNEGO), Envelope(Collection(""))},
      {"SpnegoNoContext", On(SPNEGO), Envelope(Rstr(kBinaryExchange))},
      {"SpnegoQualifiedContext", On(SPNEGO), Envelope(Rstr(kBinaryExchange, " wst:Context=\"c\""))},
      {"SpnegoBareWithEmptyLeg", On(SPNEGO), Envelope(Rstr("<wst:BinaryExchange/>", context))},
      {"SpnegoBadBase64", On(SPNEGO), Envelope(Rstr("<wst:BinaryExchange>AQ*D</wst:BinaryExchange>", context)),
       "Base64 format exception"},
      {"SpnegoFinalWithoutToken", On(SPNEGO), Envelope(Collection(Rstr(kTokenType + kBinaryExchange, context)))},
      {"SpnegoFinalWithoutTokenType", On(SPNEGO), Envelope(Collection(Rstr(Issued(), context))),
       "Invalid token type:  (expected: urn:oasis:names:tc:SAML:2.0:assertion"},
  };
}

// RowName takes each test's name from the row's name field.
INSTANTIATE_TEST_SUITE_P(Answers, ResponseHandlerFailures, testing::ValuesIn(FailureRows()), TamberTest::RowName());

TEST(ResponseHandler, ReadsEveryAcceptedAnswer) {
  // "bare response preferred" carries both a collection and a bare response, and expects the bare
  // one's context and leg with an empty token. In "found by local name only", the expected
  // assertion declares all five in-scope prefixes in prefix order. RequestedSecurityToken there
  // has no namespace and adds no declaration.
  const struct {
    const char* name;
    Operation operation;
    std::string body;
    std::string summary;
  } rows[] = {
      // The assertion comes out in canonical form, a text that stands on its own. (The verdicts and an
      // intermediate leg as the STS sends them are read in the service's and the negotiation's suites.)
      {"issued", ISSUE, Envelope(Collection(Rstr(kTokenType + Issued()))), kCanonicalAssertion},
      {"renewed, from a bare response", RENEW, Envelope(Rstr(Issued())), kCanonicalAssertion},
      {"bare response preferred to a collection", SPNEGO,
       Envelope(Collection(Rstr(kTokenType + Issued(), " Context=\"final\"")) +
                Rstr(kBinaryExchange, " Context=\"bare\"")),
       "bare " + kLeg + " "},
      {"final answer with a leg", SPNEGO,
       Envelope(Collection(Rstr(kTokenType + kBinaryExchange + Issued(), " Context=\"ctx-2\""))),
       "ctx-2 " + kLeg + " " + kCanonicalAssertion},
      {"final answer without a leg", SPNEGO, Envelope(Collection(Rstr(Issued() + kTokenType, " Context=\"\""))),
       "  " + kCanonicalAssertion},
      // Other prefixes, other namespaces, and a root that is not called Envelope.
      {"found by local name only", ISSUE,
       "<x:Root xmlns:x=\"urn:any\"><y:Body xmlns:y=\"urn:other\"><a:RequestSecurityTokenResponseCollection "
       "xmlns:a=\"urn:a\"><b:RequestSecurityTokenResponse xmlns:b=\"urn:b\"><RequestedSecurityToken>" +
           kAssertion +
           "</RequestedSecurityToken></b:RequestSecurityTokenResponse>"
           "</a:RequestSecurityTokenResponseCollection></y:Body></x:Root>",
       AssertionWith(" xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" xmlns:saml=\"" + kSamlNs +
                     "\" xmlns:x=\"urn:any\" xmlns:y=\"urn:other\"")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome outcome;
    Handle(row.operation, row.body, outcome);
    // The summary compares only what this row's operation writes.
    EXPECT_EQ(row.summary, outcome.Of(row.operation));
  }
}

// A stream that fails after its first bytes.
class FailingReader : public Tamber::Reader {
 public:
  // The first call copies at most 17 bytes of the envelope's opening, or fewer when `size` is
  // smaller, and returns the count copied. Any later call throws, so the parser has started before
  // the stream fails.
  size_t Read(char* buffer, size_t size) override {
    if (_sent) throw Tamber::IOException("connection reset while reading");
    _sent = true;
    return std::string("<soapenv:Envelope").copy(buffer, std::min<size_t>(size, 17));
  }

 private:
  bool _sent = false;
};

// The IOException must arrive with its own class and message, not wrapped in an SsoException, and
// the token must stay at its sentinel.
TEST(ResponseHandler, PassesReadFailuresOnUnchanged) {
  Ref<Tamber::Reader> reader(new FailingReader());
  std::string token = "untouched";
  EXPECT_EQ("connection reset while reading", TamberTest::MessageOf<Tamber::IOException>([&] {
              ResponseHandlerImpl().HandleAcquireTokenResponse(reader.get(), token);
            }));
  EXPECT_EQ("untouched", token);
}

// A null node canonicalises to the empty text instead of raising.
TEST(CanonicalizeToString, GivesTheEmptyTextForNull) { EXPECT_EQ("", CanonicalizeToString(nullptr)); }

}  // namespace
}  // namespace SsoClient
