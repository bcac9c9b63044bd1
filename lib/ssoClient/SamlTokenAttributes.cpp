/*
 * Turns parts of a parsed assertion into token-level values: a UPN-format NameID becomes a
 * PrincipalId, and a delegate becomes a Delegate with its instant. It also tells apart four
 * attribute names and reads the given-name, surname and isSolution values.
 */
#include "ssoClient/SamlTokenAttributes.h"

#include <boost/algorithm/string/predicate.hpp>

#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlConstants.h"

namespace SsoClient {

PrincipalId ParseSamlNameId(const NameIDType& nameId) {
  if (nameId.format != Saml::kUpnFormat) {
    throw ParseException("Invalid or unsupported NameId format '" + nameId.format + "'");
  }
  const std::string& value = nameId.value;
  // The split is at the last '@', so "a@b@corp" gives name "a@b" and domain "corp", while "@corp"
  // and "a@" are rejected.
  const std::string::size_type at = value.rfind('@');
  if (at == std::string::npos || at == 0 || at == value.size() - 1) {
    throw ParseException("Failed to parse the UPN NameID: `" + value + "'; name or domain part is missing.");
  }
  return PrincipalId(value.substr(0, at), value.substr(at + 1));
}

Delegate ParseToDelegate(const DelegateType& delegate) {
  return Delegate{ParseSamlNameId(delegate.nameId), delegate.delegationInstant};
}

bool SamlAttributeIsGroupIdentity(const AttributeType& attribute) {
  return attribute.name == Saml::kAttributeGroupIdentity;
}

bool SamlAttributeIsSolution(const AttributeType& attribute) { return attribute.name == Saml::kAttributeIsSolution; }

bool SamlAttributeIsGivenName(const AttributeType& attribute) { return attribute.name == Saml::kAttributeGivenName; }

bool SamlAttributeIsSurName(const AttributeType& attribute) { return attribute.name == Saml::kAttributeSurname; }

std::string ParsePrincipalNameAttribute(const AttributeType& attribute) {
  // No values gives an empty string; beyond the first, values are ignored.
  return attribute.attributeValue.empty() ? std::string() : attribute.attributeValue.front();
}

bool ParseIsSolutionAttribute(const AttributeType& attribute) {
  if (attribute.attributeValue.empty()) throw ParseException("No value found for attribute isSolution.");
  if (attribute.attributeValue.size() > 1) {
    throw ParseException("More than one value found for attribute isSolution.");
  }
  // Exactly one value is allowed; the comparison ignores case, and any value other than "true"
  // gives false.
  return boost::algorithm::iequals(attribute.attributeValue.front(), "true");
}

}  // namespace SsoClient
