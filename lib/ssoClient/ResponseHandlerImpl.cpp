/*
 * Reads the token service's SOAP answers: ParseResponseDocument turns the reader into a DOM root,
 * CheckForSoapFault turns a Fault into an exception, and the extractors in the anonymous namespace
 * walk the body by local name alone, ignoring namespaces. Each Handle method hands one extractor
 * to ProcessResponseWith and stores what it returns. Any missing or misshapen step raises
 * SsoException with the format error text; authentication faults raise InvalidCredentialsException
 * instead.
 */
#include "ssoClient/ResponseHandlerImpl.h"

#include <initializer_list>

#include "ssoClient/SignatureAlgorithms.h"
#include "ssoClient/WireConstants.h"
#include "ssoClient/XmlUtils.h"
#include "tamber/Panic.h"
#include "tamber/StringUtil.h"
#include "tamber/xml/QName.h"
#include "tamber/xml/security/Canonicalizer.h"
#include "tamber/xml/security/Signature.h"

namespace SsoClient {

using Tamber::Ref;
using Tamber::Xml::ElementNode;
using Tamber::Xml::Node;
using Tamber::Xml::QName;

namespace {

const QName kFailedAuthentication(Wire::kWsTrust.uri, "FailedAuthentication");
const QName kWstInvalidSecurityToken(Wire::kWsTrust.uri, "InvalidSecurityToken");
const QName kWsseInvalidSecurityToken(Wire::kWsse.uri, "InvalidSecurityToken");
// Compared verbatim with the status code text in ParseValidationStatus; any other text is a format
// error.
const std::string kValidStatus = std::string(Wire::kWsTrust.uri) + "/status/valid";
const std::string kInvalidStatus = std::string(Wire::kWsTrust.uri) + "/status/invalid";
const char kFormatError[] = "Unexpected XML format";

// The child of `parent` with that local name, whatever its namespace; null for a null parent.
ElementNode* Child(const ElementNode* parent, const char* localName) {
  // Accepting a null parent lets lookups chain, as in Child(Child(root, "Body"), "Fault"), with
  // one null check at the end.
  return parent == nullptr ? nullptr : parent->FindChildElementByLocalName(localName);
}

// Follows a path of local names from `from`; raises the format error when a step is missing.
ElementNode* Follow(ElementNode* from, std::initializer_list<const char*> path) {
  ElementNode* current = from;
  for (const char* localName : path) {
    current = Child(current, localName);
    // The walk stops at the first absent step; a response missing RequestedSecurityToken throws
    // there without looking further.
    if (current == nullptr) throw SsoException(kFormatError);
  }
  return current;
}

bool IsAuthenticationFault(const QName& code) {
  // Matched by namespace and local name, so InvalidSecurityToken counts under both the WS-Trust
  // and the WSSE namespace.
  return code == kFailedAuthentication || code == kWstInvalidSecurityToken || code == kWsseInvalidSecurityToken;
}

ElementNode* BodyElement(Node* body) {
  TAMBER_VERIFY_TEXT(body != nullptr, "body != __null");
  return Tamber::DynamicCast<ElementNode>(body);
}

std::string ExtractIssuedToken(ElementNode* body) {
  TAMBER_VERIFY_TEXT(body != nullptr, "body != __null");
  // An issued token sits inside a response collection; a renewed one below has no collection
  // wrapper.
  return CanonicalizeToString(Follow(body, {"RequestSecurityTokenResponseCollection", "RequestSecurityTokenResponse",
                                            "RequestedSecurityToken", "Assertion"}));
}

std::string ExtractRenewedToken(ElementNode* body) {
  TAMBER_VERIFY_TEXT(body != nullptr, "body != __null");
  return CanonicalizeToString(Follow(body, {"RequestSecurityTokenResponse", "RequestedSecurityToken", "Assertion"}));
}

bool ParseValidationStatus(Node* body) {
  ElementNode* code = Follow(BodyElement(body), {"RequestSecurityTokenResponse", "Status", "Code"});
  const std::string status = GetText(GetTextNode(code));  // empty, and so refused, when there is no text
  if (status == kValidStatus) return true;
  if (status == kInvalidStatus) return false;
  throw SsoException(kFormatError);
}

SPNegoResponse ParseSPNegoResponse(Node* body) {
  ElementNode* bodyElement = BodyElement(body);
  ElementNode* response = Child(bodyElement, "RequestSecurityTokenResponse");
  // A bare response is taken as an intermediate leg, a collection as the final answer carrying the
  // token.
  const bool isCollection = response == nullptr;
  if (isCollection) {
    response = Child(Child(bodyElement, "RequestSecurityTokenResponseCollection"), "RequestSecurityTokenResponse");
  }
  if (response == nullptr) throw SsoException(kFormatError);

  SPNegoResponse result;
  // The unprefixed Context attribute is required in both cases.
  if (!response->GetAttribute(QName("", "Context"), result.contextId)) throw SsoException(kFormatError);
  const std::string leg = GetText(GetTextNode(Child(response, "BinaryExchange")));
  // An absent or empty BinaryExchange leaves `leg` empty, which only a final answer may have.
  if (!leg.empty()) {
    try {
      result.leg = Tamber::StringUtil::Base64Decode(leg);
    } catch (const Tamber::Base64FormatException&) {
      throw SsoException("Base64 format exception");
    }
  }
  if (!isCollection) {
    // A bare response is an intermediate leg and must carry one.
    if (result.leg.empty()) throw SsoException(kFormatError);
    return result;
  }

  // The assertion is required before the token type is checked, so a missing assertion reports the
  // format error first.
  ElementNode* assertion = Follow(response, {"RequestedSecurityToken", "Assertion"});
  const std::string tokenType = GetText(GetTextNode(Child(response, "TokenType")));
  if (tokenType != Wire::kTokenTypeSaml20) {
    throw SsoException("Invalid token type: " + tokenType + " (expected: " + Wire::kTokenTypeSaml20);
  }
  result.token = CanonicalizeToString(assertion);
  return result;
}

}  // namespace

void ParseResponseDocument(Tamber::Reader* response, Ref<ElementNode>& root) {
  Ref<Tamber::Xml::Document> document;
  try {
    ParseXML(response, document);
  } catch (const Tamber::Xml::XMLParseException& e) {
    throw SsoException(std::string("Response is not well-formed XML: ") + e.what());
  }
  // A document without a root element yields a null root.
  root = document ? document->GetRootElement() : nullptr;
}

void CheckForSoapFault(ElementNode* root) {
  TAMBER_VERIFY_TEXT(root != nullptr, "rootNode != __null");
  ElementNode* fault = Child(Child(root, "Body"), "Fault");
  if (fault == nullptr) return;

  ElementNode* faultCode = Child(fault, "faultcode");
  const Tamber::Xml::TextNode* codeText = GetTextNode(faultCode);
  if (codeText == nullptr) throw SsoException("Invalid SOAP response: missing faultcode.");
  const std::string codeAsWritten = GetText(codeText);
  QName code;
  // The written code is resolved to a QName in the scope of faultcode, so IsAuthenticationFault
  // compares namespaces rather than prefixes.
  ResolveQName(Tamber::Xml::NodeView::Of(faultCode), codeAsWritten, Wire::kSoapEnvelope.uri, code);
  const std::string reason = GetText(GetTextNode(Child(fault, "faultstring")));

  if (IsAuthenticationFault(code)) {
    // An empty faultstring gives just "Authentication failed".
    throw InvalidCredentialsException(reason.empty() ? "Authentication failed" : "Authentication failed: " + reason);
  }
  // Other faults report the code as written, prefix included.
  throw SsoException("Unexpected SOAP fault: " + codeAsWritten + "; request failed.");
}

std::string CanonicalizeToString(const ElementNode* element) {
  // A null element gives an empty string rather than an error.
  if (element == nullptr) return "";
  Ref<Tamber::Xml::Security::Canonicalizer> canonicalizer;
  Tamber::Xml::Security::CreateCanonicalizer(Algorithms::kC14NCanonicalizerId, canonicalizer);
  Ref<Tamber::StringWriter> writer;
  Tamber::CreateStringWriter(writer);
  try {
    canonicalizer->Canonicalize(element, writer.get());
  } catch (const Tamber::Xml::Security::XmlSecurityException& e) {
    // A namespace URI that canonical XML cannot carry: an answer of unexpected form.
    throw SsoException(std::string("Issued token cannot be canonicalised: ") + e.what());
  }
  return writer->GetString();
}

void ResponseHandlerImpl::HandleAcquireTokenResponse(Tamber::Reader* response, std::string& token) const {
  token = ProcessResponseWith(response, ExtractIssuedToken);
}

bool ResponseHandlerImpl::HandleValidateSubjectResponse(Tamber::Reader* response) const {
  return ProcessResponseWith(response, ParseValidationStatus);
}

void ResponseHandlerImpl::HandleRenewTokenResponse(Tamber::Reader* response, std::string& token) const {
  token = ProcessResponseWith(response, ExtractRenewedToken);
}

void ResponseHandlerImpl::HandleSPNegoResponse(Tamber::Reader* response, SPNegoResponse& result) const {
  // The parsed fields are copied one by one into the caller's record.
  const SPNegoResponse parsed = ProcessResponseWith(response, ParseSPNegoResponse);
  result.contextId = parsed.contextId;
  result.leg = parsed.leg;
  result.token = parsed.token;
}

}  // namespace SsoClient
