/*
 * Turns a SAML assertion into a PresentedToken only after proving it comes from this STS.
 * ReadPresentedToken copies the assertion into a document of its own, then CheckSignature requires
 * a valid signature by the given certificate whose sole reference is the assertion's ID. Only then
 * do the readers fill the token, in order: subject and confirmation key, time window and
 * restrictions, advice, then attributes. Every refusal goes through Refuse, so the caller always
 * sees wst:InvalidSecurityToken with the reason appended.
 */
#include "PresentedToken.h"

#include <libxml/valid.h>

#include <cstdlib>

#include "Base64.h"
#include "RequestSignature.h"
#include "SamlNames.h"
#include "SoapRequest.h"
#include "UtcTime.h"

namespace DevSts {

namespace {

using namespace TokenIssuer;

[[noreturn]] void Refuse(const std::string& reason) {
  throw StsFault(kFaultInvalidSecurityToken, "The presented token is not a valid token of this STS: " + reason);
}

// Text that ParseUtcTime rejects refuses the whole token, and the rejected text is quoted in the
// reason.
int64_t TimeAttribute(const xmlNode* element, const char* name) {
  const std::string text = AttributeOf(element, name);
  const boost::optional<int64_t> micros = ParseUtcTime(text);
  if (!micros) Refuse(std::string("expected a date and time in ") + name + ", found \"" + text + "\"");
  return *micros;
}

// strtoull yields 0 for text that does not start with digits, so such a Count reads as not above
// zero; for example "2" gives true and "0" gives false.
bool CountsAboveZero(const xmlNode* restriction) {
  return std::strtoull(AttributeOf(restriction, "Count").c_str(), nullptr, 10) > 0;
}

// Both the namespace and the local name of the xsi:type must match; a matching local name in
// another namespace is not enough.
bool IsXsiType(const xmlNode* element, const char* ns, const char* localName) {
  return XsiTypeOf(element) == std::make_pair(std::string(ns), std::string(localName));
}

// Keeps document order; an attribute without AttributeValue children yields an empty vector.
std::vector<std::string> ValuesOf(const xmlNode* attribute) {
  std::vector<std::string> values;
  ForEachChild(attribute, "AttributeValue", kSamlNamespace, [&](xmlNode* value) { values.push_back(TextOf(value)); });
  return values;
}

// Refuses unless the signature verifies with the STS's key and its one reference is the assertion.
void CheckSignature(xmlDoc* document, const std::vector<unsigned char>& stsCertificateDer) {
  xmlNode* assertion = xmlDocGetRootElement(document);
  const std::string id = AttributeOf(assertion, "ID");
  // Only the assertion's own ID is registered: "#id" can name nothing else.
  if (xmlAddID(nullptr, document, reinterpret_cast<const xmlChar*>(id.c_str()),
               xmlHasNsProp(assertion, reinterpret_cast<const xmlChar*>("ID"), nullptr)) == nullptr) {
    // xmlAddID yields null when the attribute is absent or its value is empty, so an assertion
    // without a usable ID is refused before any signature work.
    Refuse("expected an assertion with an ID, found none");
  }
  xmlNode* signature = FindChild(assertion, "Signature", kXmlDsigNamespace);
  if (signature == nullptr) Refuse("expected a ds:Signature, found none");
  // Only the certificate passed in is used, so an assertion signed by any other key fails here,
  // however well-formed its signature.
  const SignatureCheck check = VerifySignatureElement(signature, stsCertificateDer);
  if (!check.valid) {
    Refuse("its signature does not verify with the STS's key" + (check.error.empty() ? "" : " (" + check.error + ")"));
  }
  // A valid signature is not enough: its references must be exactly one, "#" followed by the ID.
  // For example, ID "_a1" requires {"#_a1"}, and any extra reference refuses the token.
  if (check.referenceUris != std::vector<std::string>{"#" + id}) {
    Refuse("expected a signature over the assertion " + id + " alone, found one over other references");
  }
}

void ReadSubject(const xmlNode* assertion, PresentedToken& token) {
  const xmlNode* subject = FindChild(assertion, "Subject", kSamlNamespace);
  token.subject = TextOf(FindChild(subject, "NameID", kSamlNamespace));
  const xmlNode* confirmation = FindChild(subject, "SubjectConfirmation", kSamlNamespace);
  // Any other confirmation method leaves holderOfKey false and skips the key lookup.
  token.holderOfKey = AttributeOf(confirmation, "Method") == kHolderOfKeyMethod;
  if (!token.holderOfKey) return;
  const xmlNode* data = FindChild(confirmation, "SubjectConfirmationData", kSamlNamespace);
  const xmlNode* x509Data = FindChild(FindChild(data, "KeyInfo", kXmlDsigNamespace), "X509Data", kXmlDsigNamespace);
  const boost::optional<std::vector<unsigned char>> der =
      Base64Decode(TextOf(FindChild(x509Data, "X509Certificate", kXmlDsigNamespace)));
  // Base64 that fails to decode, or decodes to nothing, refuses a holder-of-key token.
  if (!der || der->empty()) Refuse("expected the confirmation certificate of a holder-of-key token, found none");
  token.confirmationCertificateDer = *der;
}

void ReadConditions(const xmlNode* assertion, int64_t nowMicros, int64_t toleranceSec, PresentedToken& token) {
  const xmlNode* conditions = FindChild(assertion, "Conditions", kSamlNamespace);
  if (conditions == nullptr) Refuse("expected saml2:Conditions, found none");
  // Times are in microseconds, so the tolerance is scaled; for example 300 s becomes 300000000.
  const int64_t tolerance = toleranceSec * 1000000;
  // The skew is allowed at both ends. With NotBefore at 12:00:00 and 300 s of tolerance, the token
  // is accepted from 11:55:00. NotOnOrAfter is exclusive, so if it is 13:00:00 the token is
  // refused from 13:05:00 on.
  if (nowMicros + tolerance < TimeAttribute(conditions, "NotBefore")) Refuse("it is not valid yet");
  if (nowMicros - tolerance >= TimeAttribute(conditions, "NotOnOrAfter")) Refuse("it has expired");
  // Audiences from every AudienceRestriction are merged into one set, so duplicates collapse.
  ForEachChild(conditions, "AudienceRestriction", kSamlNamespace, [&](xmlNode* restriction) {
    ForEachChild(restriction, "Audience", kSamlNamespace,
                 [&](xmlNode* audience) { token.audience.insert(TextOf(audience)); });
  });
  const xmlNode* proxy = FindChild(conditions, "ProxyRestriction", kSamlNamespace);
  // With no ProxyRestriction, or one whose Count is not above zero, the token is not delegable.
  token.delegable = proxy != nullptr && CountsAboveZero(proxy);
  // Conditions are told apart by xsi:type, and other types are ignored. When several renew
  // restrictions appear, the last one decides.
  ForEachChild(conditions, "Condition", kSamlNamespace, [&](xmlNode* condition) {
    if (IsXsiType(condition, kRsaExtensionNamespace, kRenewRestrictionType)) {
      token.renewable = CountsAboveZero(condition);
    } else if (IsXsiType(condition, kDelegationNamespace, kDelegationRestrictionType)) {
      // Delegates are appended in document order. Each DelegationInstant must parse as a time, or
      // the token is refused.
      ForEachChild(condition, "Delegate", kDelegationNamespace, [&](xmlNode* delegate) {
        token.delegates.emplace_back(TextOf(FindChild(delegate, "NameID", kSamlNamespace)),
                                     TimeAttribute(delegate, "DelegationInstant"));
      });
    }
  });
}

void ReadAdvice(const xmlNode* assertion, PresentedToken& token) {
  // Each RSAAdvice becomes one record holding its source and every attribute with all its values,
  // in document order.
  ForEachChild(FindChild(assertion, "Advice", kSamlNamespace), "RSAAdvice", kRsaExtensionNamespace, [&](xmlNode* item) {
    AdviceRecord record;
    record.source = AttributeOf(item, "AdviceSource");
    ForEachChild(item, "Attribute", kSamlNamespace, [&](xmlNode* attribute) {
      record.attributes.emplace_back(AttributeOf(attribute, "Name"), ValuesOf(attribute));
    });
    token.advice.push_back(record);
  });
}

void ReadAttributes(const xmlNode* assertion, PresentedToken& token) {
  ForEachChild(assertion, "AttributeStatement", kSamlNamespace, [&](xmlNode* statement) {
    ForEachChild(statement, "Attribute", kSamlNamespace, [&](xmlNode* attribute) {
      const std::string name = AttributeOf(attribute, "Name");
      const std::vector<std::string> values = ValuesOf(attribute);
      const std::string first = values.empty() ? "" : values.front();
      // Each recognised name overwrites what came before, so a repeated attribute keeps its last
      // occurrence. Groups keep every value, while the other fields take the first value or empty.
      // isSolution is true only for the exact text "true".
      if (name == kGroupIdentityAttribute) token.groups = values;
      if (name == kGivenNameAttribute) token.givenName = first;
      if (name == kSurnameAttribute) token.surname = first;
      if (name == kIsSolutionAttribute) token.isSolution = first == "true";
    });
  });
}

}  // namespace

PresentedToken ReadPresentedToken(const xmlNode* assertion, const std::vector<unsigned char>& stsCertificateDer,
                                  int64_t nowMicros, int64_t toleranceSec) {
  // A document of its own: the signature must hold for the assertion alone, whatever surrounds it.
  const XmlDocument document = ParseXml(SerializeElement(assertion));
  // A failed reparse refuses the token before any check runs.
  if (!document) Refuse("expected an assertion that stands alone as XML");
  // The signature is checked before any field is read, so nothing from an unverified assertion
  // reaches the token.
  CheckSignature(document.get(), stsCertificateDer);
  // The readers work on the verified copy, not on the caller's node.
  const xmlNode* root = xmlDocGetRootElement(document.get());
  PresentedToken token;
  ReadSubject(root, token);
  ReadConditions(root, nowMicros, toleranceSec, token);
  ReadAdvice(root, token);
  ReadAttributes(root, token);
  return token;
}

}  // namespace DevSts
