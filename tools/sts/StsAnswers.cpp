/*
 * Builds the SOAP envelopes of the STS's WS-Trust answers as strings, by plain concatenation:
 * issue and renew answers carrying a SAML assertion, validate statuses, the legs of an SPNEGO
 * negotiation, and faults. Every public function wraps its body with Envelope; the token type,
 * requested token and binary exchange pieces are shared helpers. Assertions are inserted as XML as
 * they are given, while fault codes and strings are escaped as element text.
 */
#include "StsAnswers.h"

#include "Base64.h"
#include "StsWireNames.h"

namespace DevSts {

namespace {

// Held as std::string so that a string literal followed by + kWst concatenates; two character
// arrays cannot be added.
const std::string kWst = kWsTrustNamespace;

// Escapes only what element text needs, so "a<b & c" becomes "a&lt;b &amp; c"; every other
// character is copied as it is.
std::string EscapeText(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Starts from std::string so that each + after it appends to a string rather than adding pointers.
std::string Envelope(const std::string& body) {
  return std::string("<soapenv:Envelope xmlns:soapenv=\"") + kSoapEnvelopeNamespace + "\"><soapenv:Body>" + body +
         "</soapenv:Body></soapenv:Envelope>";
}

std::string RequestedToken(const std::string& assertion) {
  return "<wst:RequestedSecurityToken>" + assertion + "</wst:RequestedSecurityToken>";
}

std::string TokenType() { return std::string("<wst:TokenType>") + kTokenTypeSaml20 + "</wst:TokenType>"; }

// The leg is carried base64-encoded, with SPNEGO as value type and Base64Binary as encoding type.
std::string BinaryExchange(const std::vector<unsigned char>& leg) {
  return std::string("<wst:BinaryExchange ValueType=\"") + kSpnegoValueType + "\" EncodingType=\"" +
         kBase64BinaryEncoding + "\">" + TokenIssuer::Base64Encode(leg) + "</wst:BinaryExchange>";
}

}  // namespace

// An issue answer wraps its single response in a collection, while a renew answer sends the bare
// response.
std::string IssueAnswer(const std::string& assertion) {
  return Envelope("<wst:RequestSecurityTokenResponseCollection xmlns:wst=\"" + kWst +
                  "\"><wst:RequestSecurityTokenResponse>" + TokenType() + RequestedToken(assertion) +
                  "</wst:RequestSecurityTokenResponse></wst:RequestSecurityTokenResponseCollection>");
}

std::string RenewAnswer(const std::string& assertion) {
  return Envelope("<wst:RequestSecurityTokenResponse xmlns:wst=\"" + kWst + "\">" + TokenType() +
                  RequestedToken(assertion) + "</wst:RequestSecurityTokenResponse>");
}

// A validate answer carries the status token type and a code that is valid or invalid; it carries
// no token.
std::string ValidateAnswer(bool valid) {
  return Envelope("<wst:RequestSecurityTokenResponse xmlns:wst=\"" + kWst + "\"><wst:TokenType>" + kTokenTypeStatus +
                  "</wst:TokenType><wst:Status><wst:Code>" + (valid ? kStatusValid : kStatusInvalid) +
                  "</wst:Code></wst:Status></wst:RequestSecurityTokenResponse>");
}

std::string SPNegoLegAnswer(const std::string& contextId, const std::vector<unsigned char>& leg) {
  return Envelope("<wst:RequestSecurityTokenResponse xmlns:wst=\"" + kWst + "\" Context=\"" + contextId + "\">" +
                  BinaryExchange(leg) + "</wst:RequestSecurityTokenResponse>");
}

// An empty leg leaves out the wst:BinaryExchange element entirely; the token service passes an
// empty leg once the mechanism has nothing more to send.
std::string SPNegoFinalAnswer(const std::string& contextId, const std::vector<unsigned char>& leg,
                              const std::string& assertion) {
  return Envelope("<wst:RequestSecurityTokenResponseCollection xmlns:wst=\"" + kWst +
                  "\"><wst:RequestSecurityTokenResponse Context=\"" + contextId + "\">" + TokenType() +
                  (leg.empty() ? std::string() : BinaryExchange(leg)) + RequestedToken(assertion) +
                  "</wst:RequestSecurityTokenResponse></wst:RequestSecurityTokenResponseCollection>");
}

// Both the code and the string go through EscapeText, so client-supplied text cannot add elements
// to the fault.
std::string FaultAnswer(const std::string& faultcode, const std::string& faultstring) {
  return Envelope("<soapenv:Fault xmlns:wst=\"" + kWst + "\" xmlns:wsse=\"" + kWsseNamespace + "\"><faultcode>" +
                  EscapeText(faultcode) + "</faultcode><faultstring>" + EscapeText(faultstring) +
                  "</faultstring></soapenv:Fault>");
}

}  // namespace DevSts
