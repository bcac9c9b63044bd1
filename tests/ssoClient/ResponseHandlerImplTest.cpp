#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "ssoClient/Exceptions.h"
#include "ssoClient/ResponseHandlerImpl.h"
#include "ssoClient/XmlUtils.h"
#include "tamber/Exception.h"
#include "tamber/Stream.h"

namespace SsoClient {
namespace {

using Tamber::Ref;

const std::string kSoapNs = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kWstNs = "http://docs.oasis-open.org/ws-sx/ws-trust/200512";
const std::string kWsseNs = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const std::string kSamlNs = "urn:oasis:names:tc:SAML:2.0:assertion";

std::string Envelope(const std::string& body) {
  return "<soapenv:Envelope xmlns:soapenv=\"" + kSoapNs + "\" xmlns:wst=\"" + kWstNs + "\" xmlns:wsse=\"" + kWsseNs +
         "\"><soapenv:Body>" + body + "</soapenv:Body></soapenv:Envelope>";
}

std::string Fault(const std::string& code, const char* reason = nullptr) {
  return "<soapenv:Fault>" + code +
         (reason != nullptr ? std::string("<faultstring>") + reason + "</faultstring>" : "") +
         "<detail/></soapenv:Fault>";
}

std::string FaultCode(const std::string& text) { return "<faultcode>" + text + "</faultcode>"; }

const std::string kAssertion = "<saml:Assertion xmlns:saml=\"" + kSamlNs +
                               "\" ID=\"_a1\" Version=\"2.0\"><saml:Issuer>sts</saml:Issuer></saml:Assertion>";
// The assertion as inclusive canonicalisation writes it inside Envelope(): every namespace in
// scope is declared on it, in prefix order.
const std::string kCanonicalAssertion = "<saml:Assertion xmlns:saml=\"" + kSamlNs + "\" xmlns:soapenv=\"" + kSoapNs +
                                        "\" xmlns:wsse=\"" + kWsseNs + "\" xmlns:wst=\"" + kWstNs +
                                        "\" ID=\"_a1\" Version=\"2.0\"><saml:Issuer>sts</saml:Issuer></saml:Assertion>";

std::string Rstr(const std::string& content, const std::string& attributes = "") {
  return "<wst:RequestSecurityTokenResponse" + attributes + ">" + content + "</wst:RequestSecurityTokenResponse>";
}

std::string Collection(const std::string& content) {
  return "<wst:RequestSecurityTokenResponseCollection>" + content + "</wst:RequestSecurityTokenResponseCollection>";
}

std::string Issued(const std::string& assertion = kAssertion) {
  return "<wst:RequestedSecurityToken>" + assertion + "</wst:RequestedSecurityToken>";
}

std::string Status(const std::string& code) { return "<wst:Status><wst:Code>" + code + "</wst:Code></wst:Status>"; }

const std::string kTokenType = "<wst:TokenType>" + kSamlNs + "</wst:TokenType>";
const std::string kBinaryExchange =
    "<wst:BinaryExchange ValueType=\"http://schemas.xmlsoap.org/ws/2005/02/trust/spnego\" "
    "EncodingType=\"x\">AQID/w==</wst:BinaryExchange>";
const std::vector<unsigned char> kLeg = {1, 2, 3, 255};

Ref<Tamber::Reader> ReaderOf(const std::string& text) {
  Ref<Tamber::Reader> reader;
  Tamber::CreateStringReader(text, reader);
  return reader;
}

// The message the hardened parser gives for `text`.
std::string ParserMessage(const std::string& text) {
  Ref<Tamber::Xml::Document> document;
  try {
    ParseXML(text, document);
  } catch (const Tamber::Xml::XMLParseException& e) {
    return e.what();
  }
  return "parsed";
}

enum Operation { ISSUE, VALIDATE, RENEW, SPNEGO };
const char* const kOperationNames[] = {"issue", "validate", "renew", "spnego"};

// Runs one operation of the handler; out-parameters start with sentinel values so that a test
// sees whether they were written.
struct Outcome {
  std::string token = "untouched";
  bool valid = false;
  SPNegoResponse spnego{"untouched", {9}, "untouched"};
};

void Handle(Operation operation, const std::string& body, Outcome& outcome) {
  const ResponseHandlerImpl handler;
  Ref<Tamber::Reader> reader = ReaderOf(body);
  switch (operation) {
    case ISSUE:
      handler.HandleAcquireTokenResponse(reader.get(), outcome.token);
      break;
    case VALIDATE:
      outcome.valid = handler.HandleValidateSubjectResponse(reader.get());
      break;
    case RENEW:
      handler.HandleRenewTokenResponse(reader.get(), outcome.token);
      break;
    case SPNEGO:
      handler.HandleSPNegoResponse(reader.get(), outcome.spnego);
      break;
  }
}

struct FailureRow {
  const char* name;
  std::vector<Operation> operations;
  std::string body;
  const std::type_info* exception;
  std::string message;
};

void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

class ResponseHandlerFailures : public testing::TestWithParam<FailureRow> {};

TEST_P(ResponseHandlerFailures, RaiseTheExactClassAndMessageAndWriteNothing) {
  const FailureRow& row = GetParam();
  for (Operation operation : row.operations) {
    SCOPED_TRACE(kOperationNames[operation]);
    Outcome outcome;
    try {
      Handle(operation, row.body, outcome);
      ADD_FAILURE() << "accepted";
    } catch (const Tamber::Exception& e) {
      EXPECT_EQ(row.exception->name(), std::string(typeid(e).name()));
      EXPECT_EQ(row.message, e.what());
    }
    EXPECT_EQ("untouched", outcome.token);
    EXPECT_EQ("untouched", outcome.spnego.contextId);
    EXPECT_EQ(std::vector<unsigned char>{9}, outcome.spnego.leg);
    EXPECT_EQ("untouched", outcome.spnego.token);
  }
}

const std::vector<Operation> kAll = {ISSUE, VALIDATE, RENEW, SPNEGO};
template <class... Operations>
std::vector<Operation> On(Operations... operations) {
  return {operations...};
}
const std::type_info* const kSso = &typeid(SsoException);
const std::type_info* const kCredentials = &typeid(InvalidCredentialsException);
const char kFormat[] = "Unexpected XML format";

std::vector<FailureRow> FailureRows() {
  const std::string notXml = "this is not XML";
  const std::string truncated = Envelope(Collection(Rstr(Issued()))).substr(0, 120);
  const std::string doctype = "<!DOCTYPE x [<!ENTITY e \"boom\">]>" + Envelope("&e;");
  const std::string unbound = Envelope(Fault(FaultCode("zz:FailedAuthentication")));
  return {
      // Not XML at all.
      {"NotXml", kAll, notXml, kSso, "Response is not well-formed XML: " + ParserMessage(notXml)},
      {"Empty", kAll, "", kSso, "Response is not well-formed XML: " + ParserMessage("")},
      {"Truncated", kAll, truncated, kSso, "Response is not well-formed XML: " + ParserMessage(truncated)},
      {"Doctype", kAll, doctype, kSso, "Response is not well-formed XML: " + ParserMessage(doctype)},
      // Faults, recognised before the operation's own answer is looked for.
      {"FailedAuthentication", kAll, Envelope(Fault(FaultCode("wst:FailedAuthentication"))), kCredentials,
       "Authentication failed"},
      {"FailedAuthenticationWithReason", kAll,
       Envelope(Fault(FaultCode("wst:FailedAuthentication"), " Bad user name or password \n")), kCredentials,
       "Authentication failed:  Bad user name or password \n"},
      {"EmptyReason", On(ISSUE), Envelope(Fault(FaultCode("wst:FailedAuthentication"), "")), kCredentials,
       "Authentication failed"},
      {"ReasonNotText", On(ISSUE),
       Envelope("<soapenv:Fault>" + FaultCode("wst:FailedAuthentication") +
                "<faultstring><b>x</b></faultstring></soapenv:Fault>"),
       kCredentials, "Authentication failed"},
      {"WstInvalidSecurityToken", On(ISSUE, RENEW), Envelope(Fault(FaultCode("wst:InvalidSecurityToken"), "expired")),
       kCredentials, "Authentication failed: expired"},
      {"WsseInvalidSecurityToken", On(VALIDATE), Envelope(Fault(FaultCode("wsse:InvalidSecurityToken"))), kCredentials,
       "Authentication failed"},
      {"CodePrefixDeclaredOnFaultcode", On(ISSUE),
       Envelope(Fault("<faultcode xmlns:t=\"" + kWstNs + "\">t:FailedAuthentication</faultcode>")), kCredentials,
       "Authentication failed"},
      {"FaultInOtherNamespaces", On(SPNEGO),
       Envelope("<f:Fault xmlns:f=\"urn:other\"><f:faultcode>wst:FailedAuthentication</f:faultcode></f:Fault>"),
       kCredentials, "Authentication failed"},
      {"WsseFailedAuthentication", kAll, Envelope(Fault(FaultCode("wsse:FailedAuthentication"), "no")), kSso,
       "Unexpected SOAP fault: wsse:FailedAuthentication; request failed."},
      {"UnprefixedFailedAuthentication", On(ISSUE), Envelope(Fault(FaultCode("FailedAuthentication"))), kSso,
       "Unexpected SOAP fault: FailedAuthentication; request failed."},
      {"ServerFault", On(VALIDATE), Envelope(Fault(FaultCode("soapenv:Server"), "Internal error")), kSso,
       "Unexpected SOAP fault: soapenv:Server; request failed."},
      {"CodeWithWhiteSpace", On(ISSUE), Envelope(Fault(FaultCode("wst:FailedAuthentication "))), kSso,
       "Unexpected SOAP fault: wst:FailedAuthentication ; request failed."},
      {"CaseDiffers", On(ISSUE), Envelope(Fault(FaultCode("wst:failedAuthentication"))), kSso,
       "Unexpected SOAP fault: wst:failedAuthentication; request failed."},
      // The core layer's error, unwrapped, names the column where the start tag ends.
      {"UnboundFaultcodePrefix", kAll, unbound, &typeid(ParseException),
       "Element faultcodeat 1," + std::to_string(unbound.find("<faultcode>") + 11) + " uses undefined prefix: `zz'"},
      {"NoFaultcode", kAll, Envelope(Fault("", "reason")), kSso, "Invalid SOAP response: missing faultcode."},
      {"EmptyFaultcode", On(RENEW), Envelope(Fault("<faultcode/>")), kSso, "Invalid SOAP response: missing faultcode."},
      {"FaultcodeStartsWithElement", On(ISSUE), Envelope(Fault(FaultCode("<x/>wst:FailedAuthentication"))), kSso,
       "Invalid SOAP response: missing faultcode."},
      // No body.
      {"NoBody", kAll, "<soapenv:Envelope xmlns:soapenv=\"" + kSoapNs + "\"><soapenv:Header/></soapenv:Envelope>", kSso,
       "Unexpected response format: missing SAOP Body."},
      {"BodyNotChildOfRoot", On(ISSUE), "<a><b><Body/></b></a>", kSso,
       "Unexpected response format: missing SAOP Body."},
      // Issue.
      {"IssueBareResponse", On(ISSUE), Envelope(Rstr(Issued())), kSso, kFormat},
      {"IssueNoResponse", On(ISSUE), Envelope(Collection("")), kSso, kFormat},
      {"IssueNoRequestedToken", On(ISSUE), Envelope(Collection(Rstr(kTokenType))), kSso, kFormat},
      {"IssueNoAssertion", On(ISSUE),
       Envelope(Collection(Rstr(Issued("<saml:Other xmlns:saml=\"" + kSamlNs + "\"/>")))), kSso, kFormat},
      {"IssueEmptyBody", kAll, Envelope(""), kSso, kFormat},
      {"IssueRelativeNamespace", On(ISSUE),
       Envelope(Collection(Rstr(Issued("<saml:Assertion xmlns:saml=\"" + kSamlNs + "\" xmlns:r=\"relative\"/>")))),
       kSso,
       "Issued token cannot be canonicalised: Canonicalization failed: namespace URI \"relative\" is not an absolute "
       "URI of plain printable ASCII"},
      // Renew.
      {"RenewInCollection", On(RENEW), Envelope(Collection(Rstr(Issued()))), kSso, kFormat},
      {"RenewNoAssertion", On(RENEW), Envelope(Rstr(Issued(""))), kSso, kFormat},
      // Validate.
      {"ValidateNoStatus", On(VALIDATE), Envelope(Rstr("")), kSso, kFormat},
      {"ValidateNoCode", On(VALIDATE), Envelope(Rstr("<wst:Status/>")), kSso, kFormat},
      {"ValidateEmptyCode", On(VALIDATE), Envelope(Rstr(Status(""))), kSso, kFormat},
      {"ValidateCodeWithWhiteSpace", On(VALIDATE), Envelope(Rstr(Status(" " + kWstNs + "/status/valid\n"))), kSso,
       kFormat},
      {"ValidateOtherCode", On(VALIDATE), Envelope(Rstr(Status(kWstNs + "/status/unknown"))), kSso, kFormat},
      {"ValidateOtherNamespace", On(VALIDATE),
       Envelope(Rstr(Status("http://schemas.xmlsoap.org/ws/2005/02/trust/status/valid"))), kSso, kFormat},
      {"ValidateCodeStartsWithElement", On(VALIDATE), Envelope(Rstr(Status("<x/>" + kWstNs + "/status/valid"))), kSso,
       kFormat},
      {"ValidateInCollection", On(VALIDATE), Envelope(Collection(Rstr(Status(kWstNs + "/status/valid")))), kSso,
       kFormat},
      // SPNEGO.
      {"SpnegoNeitherForm", On(SPNEGO), Envelope("<wst:Other/>"), kSso, kFormat},
      {"SpnegoEmptyCollection", On(SPNEGO), Envelope(Collection("")), kSso, kFormat},
      {"SpnegoNoContext", On(SPNEGO), Envelope(Rstr(kBinaryExchange)), kSso, kFormat},
      {"SpnegoQualifiedContext", On(SPNEGO), Envelope(Rstr(kBinaryExchange, " wst:Context=\"c\"")), kSso, kFormat},
      {"SpnegoBareWithoutLeg", On(SPNEGO), Envelope(Rstr("", " Context=\"c\"")), kSso, kFormat},
      {"SpnegoBareWithEmptyLeg", On(SPNEGO), Envelope(Rstr("<wst:BinaryExchange/>", " Context=\"c\"")), kSso, kFormat},
      {"SpnegoBadBase64", On(SPNEGO), Envelope(Rstr("<wst:BinaryExchange>AQ*D</wst:BinaryExchange>", " Context=\"c\"")),
       kSso, "Base64 format exception"},
      {"SpnegoFinalWithoutToken", On(SPNEGO),
       Envelope(Collection(Rstr(kTokenType + kBinaryExchange, " Context=\"c\""))), kSso, kFormat},
      {"SpnegoFinalWithoutTokenType", On(SPNEGO), Envelope(Collection(Rstr(Issued(), " Context=\"c\""))), kSso,
       "Invalid token type:  (expected: urn:oasis:names:tc:SAML:2.0:assertion"},
      {"SpnegoFinalWithOtherTokenType", On(SPNEGO),
       Envelope(Collection(
           Rstr("<wst:TokenType>urn:oasis:names:tc:SAML:1.0:assertion</wst:TokenType>" + Issued(), " Context=\"c\""))),
       kSso,
       "Invalid token type: urn:oasis:names:tc:SAML:1.0:assertion (expected: urn:oasis:names:tc:SAML:2.0:assertion"},
      {"SpnegoFinalWithBadLeg", On(SPNEGO),
       Envelope(
           Collection(Rstr(kTokenType + "<wst:BinaryExchange>!</wst:BinaryExchange>" + Issued(), " Context=\"c\""))),
       kSso, "Base64 format exception"},
  };
}

INSTANTIATE_TEST_SUITE_P(Answers, ResponseHandlerFailures, testing::ValuesIn(FailureRows()),
                         [](const testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

// What an accepted answer gives: the token, the verdict, or the SPNEGO context, leg and token.
std::string Summary(Operation operation, const Outcome& outcome) {
  switch (operation) {
    case VALIDATE:
      return outcome.valid ? "valid" : "invalid";
    case SPNEGO:
      return outcome.spnego.contextId + " " + std::string(outcome.spnego.leg.begin(), outcome.spnego.leg.end()) + " " +
             outcome.spnego.token;
    default:
      return outcome.token;
  }
}

TEST(ResponseHandler, ReadsEveryAcceptedAnswer) {
  const std::string leg(kLeg.begin(), kLeg.end());
  const struct {
    const char* name;
    Operation operation;
    std::string body;
    std::string summary;
  } rows[] = {
      // The assertion comes out in canonical form, a text that stands on its own.
      {"issued", ISSUE, Envelope(Collection(Rstr(kTokenType + Issued()))), kCanonicalAssertion},
      {"renewed, from a bare response", RENEW, Envelope(Rstr(Issued())), kCanonicalAssertion},
      {"valid", VALIDATE, Envelope(Rstr(Status(kWstNs + "/status/valid"))), "valid"},
      {"invalid", VALIDATE, Envelope(Rstr("<wst:TokenType>t</wst:TokenType>" + Status(kWstNs + "/status/invalid"))),
       "invalid"},
      {"intermediate leg", SPNEGO, Envelope(Rstr(kBinaryExchange, " Context=\"ctx-1\"")), "ctx-1 " + leg + " "},
      {"bare response preferred to a collection", SPNEGO,
       Envelope(Collection(Rstr(kTokenType + Issued(), " Context=\"final\"")) +
                Rstr(kBinaryExchange, " Context=\"bare\"")),
       "bare " + leg + " "},
      {"final answer with a leg", SPNEGO,
       Envelope(Collection(Rstr(kTokenType + kBinaryExchange + Issued(), " Context=\"ctx-2\""))),
       "ctx-2 " + leg + " " + kCanonicalAssertion},
      {"final answer without a leg", SPNEGO, Envelope(Collection(Rstr(Issued() + kTokenType, " Context=\"\""))),
       "  " + kCanonicalAssertion},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome outcome;
    outcome.valid = row.summary != "valid";
    Handle(row.operation, row.body, outcome);
    EXPECT_EQ(row.summary, Summary(row.operation, outcome));
  }
}

TEST(ResponseHandler, LooksUpAnswersByLocalNameOnly) {
  // Other prefixes, other namespaces, and a root that is not called Envelope.
  const std::string body =
      "<x:Root xmlns:x=\"urn:any\"><y:Body xmlns:y=\"urn:other\"><a:RequestSecurityTokenResponseCollection "
      "xmlns:a=\"urn:a\"><b:RequestSecurityTokenResponse xmlns:b=\"urn:b\"><RequestedSecurityToken>" +
      kAssertion +
      "</RequestedSecurityToken></b:RequestSecurityTokenResponse></a:RequestSecurityTokenResponseCollection>"
      "</y:Body></x:Root>";
  Outcome outcome;
  Handle(ISSUE, body, outcome);
  EXPECT_EQ(0u, outcome.token.find("<saml:Assertion xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" xmlns:saml=\"" + kSamlNs +
                                   "\" xmlns:x=\"urn:any\" xmlns:y=\"urn:other\" ID=\"_a1\""))
      << outcome.token;
}

// A stream that fails after its first bytes.
class FailingReader : public Tamber::Reader {
 public:
  size_t Read(char* buffer, size_t size) override {
    if (_sent) throw Tamber::IOException("connection reset while reading");
    _sent = true;
    const std::string start = "<soapenv:Envelope";
    const size_t count = std::min(size, start.size());
    start.copy(buffer, count);
    return count;
  }

 private:
  bool _sent = false;
};

TEST(ResponseHandler, PassesReadFailuresOnUnchanged) {
  Ref<Tamber::Reader> reader(new FailingReader());
  std::string token = "untouched";
  try {
    ResponseHandlerImpl().HandleAcquireTokenResponse(reader.get(), token);
    FAIL() << "accepted";
  } catch (const Tamber::IOException& e) {
    EXPECT_EQ(typeid(Tamber::IOException), typeid(e));
    EXPECT_STREQ("connection reset while reading", e.what());
  }
  EXPECT_EQ("untouched", token);
}

TEST(CanonicalizeToString, GivesTheEmptyTextForNull) { EXPECT_EQ("", CanonicalizeToString(nullptr)); }

}  // namespace
}  // namespace SsoClient
