#ifndef SSOCLIENT_SAMLASSERTION_H
#define SSOCLIENT_SAMLASSERTION_H

// The records of a SAML 2.0 assertion as the STS issues it, and the strict reader that fills
// them from a DOM. Every reader throws ParseException naming the offending node.

#include <boost/optional.hpp>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "ssoClient/SamlToken.h"
#include "ssoClient/XmlUtils.h"
#include "tamber/Ref.h"
#include "tamber/crypto/Certificate.h"
#include "tamber/system/DateTime.h"
#include "tamber/xml/Dom.h"
#include "tamber/xml/QName.h"
#include "tamber/xml/security/Signature.h"

namespace SsoClient {

struct NameIDType {
  std::string format;
  std::string value;
};

struct SubjectConfirmationDataType {
  // Bearer tokens only.
  Tamber::System::DateTime notOnOrAfter;
  // Holder-of-key tokens only.
  Tamber::Ref<const Tamber::Crypto::Certificate> certificate;
};

struct SubjectConfirmationType {
  SamlToken::ConfirmationType method = SamlToken::CONFIRM_BEARER;
  // The delegate id of a delegated token.
  boost::optional<NameIDType> nameId;
  SubjectConfirmationDataType subjectConfirmationData;
};

struct SubjectType {
  NameIDType nameId;
  SubjectConfirmationType subjectConfirmation;
};

struct DelegateType {
  Tamber::System::DateTime delegationInstant;
  NameIDType nameId;
};

struct DelegationRestrictionType {
  std::vector<DelegateType> delegate;
};

struct RenewRestrictionType {
  boost::optional<unsigned long long> count;
};

struct AudienceRestrictionType {
  std::set<std::string> audience;
};

struct ProxyRestrictionType {
  boost::optional<unsigned long long> count;
};

struct ConditionsType {
  Tamber::System::DateTime notBefore;
  Tamber::System::DateTime notOnOrAfter;
  boost::optional<RenewRestrictionType> renewRestriction;
  boost::optional<DelegationRestrictionType> delegationRestriction;
  boost::optional<AudienceRestrictionType> audienceRestriction;
  boost::optional<ProxyRestrictionType> proxyRestriction;
};

struct AdviceType {
  std::vector<Advice> advice;
};

struct AuthnContextType {
  std::string authnContextClassRef;
};

struct AuthnStatementType {
  Tamber::System::DateTime authnInstant;
  AuthnContextType authnContext;
};

struct AttributeType {
  std::string name;
  std::string nameFormat;
  std::string friendlyName;
  std::vector<std::string> attributeValue;
};

struct AttributeStatementType {
  std::vector<AttributeType> attribute;
};

struct SamlAssertionType {
  std::string version;
  std::string id;
  Tamber::System::DateTime issueInstant;
  NameIDType issuer;
  Tamber::Ref<Tamber::Xml::Security::Signature> signature;
  SubjectType subject;
  ConditionsType conditions;
  boost::optional<AdviceType> advice;
  AuthnStatementType authnStatement;
  boost::optional<AttributeStatementType> attributeStatement;
};

// Element readers. Each takes the iterator positioned on its element. A Parse... reader requires
// the element and leaves the iterator on the next accepted sibling; a TryParse... reader returns
// without touching anything when the current node is not its element.
void ParseSamlAssertionElement(ContentIterator& it, SamlAssertionType& assertion);
void ParseSamlIssuerElement(ContentIterator& it, NameIDType& issuer);
// The token's ds:Signature, right after Issuer: read for `assertion`, and covering it.
void ParseTokenSignature(ContentIterator& it, Tamber::Xml::NodeView assertion,
                         Tamber::Ref<Tamber::Xml::Security::Signature>& signature);
void ParseSubjectElement(ContentIterator& it, SubjectType& subject);
void ParseSubjectNameIdElement(ContentIterator& it, NameIDType& nameId);
void ParseSubjectConfirmationElement(ContentIterator& it, SubjectConfirmationType& confirmation);
// Reads according to `confirmation.method` and fills `confirmation.subjectConfirmationData`.
void ParseSubjectConfirmationDataElement(ContentIterator& it, SubjectConfirmationType& confirmation);
void ParseSubjectConfirmationDataKeyInfoElement(ContentIterator& it, SubjectConfirmationDataType& data);
void ParseConditionsElement(ContentIterator& it, ConditionsType& conditions);
void TryParseDelegationRestriction(ContentIterator& it, boost::optional<DelegationRestrictionType>& restriction);
void ParseDelegate(ContentIterator& it, DelegateType& delegate);
void TryParseAudienceRestriction(ContentIterator& it, boost::optional<AudienceRestrictionType>& restriction);
void TryParseProxyRestriction(ContentIterator& it, boost::optional<ProxyRestrictionType>& restriction);
void TryParseRenewRestriction(ContentIterator& it, boost::optional<RenewRestrictionType>& restriction);
void TryParseAdviceElement(ContentIterator& it, boost::optional<AdviceType>& advice);
void ParseRsaAdviceElement(ContentIterator& it, Advice& advice);
void ParseAuthnStatementElement(ContentIterator& it, AuthnStatementType& statement);
void ParseAuthnContextElement(ContentIterator& it, AuthnContextType& context);
void ParseAttributeStatementElement(ContentIterator& it, AttributeStatementType& statement);
void ParseAttributeElement(ContentIterator& it, AttributeType& attribute);
// The content of any element of NameID type; checks neither the element's name nor moves.
void ParseNameIDType(const ContentIterator& it, NameIDType& nameId);

// Strictness checks.
bool ElementQNameIs(Tamber::Xml::NodeView e, const char* localName, const char* ns);
bool ElementXsiTypeIs(Tamber::Xml::NodeView e, const Tamber::Xml::QName& type);
void RequireElementQName(Tamber::Xml::NodeView e, const char* localName, const char* ns);
// Attribute names as written, prefix included; namespace declarations are always allowed.
void RequireElementAttributesNames(Tamber::Xml::NodeView e, std::initializer_list<const char*> required,
                                   std::initializer_list<const char*> optional);
// Attribute names resolved to QNames (an unprefixed attribute has no namespace).
void RequireElementAttributesQNames(Tamber::Xml::NodeView e, const std::vector<Tamber::Xml::QName>& required,
                                    const std::vector<Tamber::Xml::QName>& optional);
void RequireNoAttributes(Tamber::Xml::NodeView e);
void RequireEmptyElement(ContentIterator it);
// Exactly one accepted child, a text node; `text` receives it unchanged.
void RequireTextualContent(ContentIterator it, std::string& text);
void GetDateAttribute(Tamber::Xml::NodeView e, const char* name, Tamber::System::DateTime& date);
void GetBoolAttribute(Tamber::Xml::NodeView e, const char* name, bool& value);
// Leaves `value` unchanged when the attribute is absent.
void GetULongOptionalAttribute(Tamber::Xml::NodeView e, const char* name, boost::optional<unsigned long long>& value);
// How an unprefixed attribute is named in a QName list.
Tamber::Xml::QName LocalName(const char* name);

}  // namespace SsoClient

#endif
