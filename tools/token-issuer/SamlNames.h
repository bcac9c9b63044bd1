#ifndef TOOLS_TOKENISSUER_SAMLNAMES_H
#define TOOLS_TOKENISSUER_SAMLNAMES_H

// The SAML 2.0 names the issued assertions carry, written out from the standards; the oracles keep
// their own copy so that a misread name in the library cannot be agreed on by both ends.

namespace TokenIssuer {

constexpr char kSamlNamespace[] = "urn:oasis:names:tc:SAML:2.0:assertion";
constexpr char kDelegationNamespace[] = "urn:oasis:names:tc:SAML:2.0:conditions:delegation";
constexpr char kRsaExtensionNamespace[] = "http://www.rsa.com/names/2009/12/std-ext/SAML2.0";
constexpr char kXmlDsigNamespace[] = "http://www.w3.org/2000/09/xmldsig#";
constexpr char kXmlSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";
constexpr char kXmlSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";

constexpr char kUpnFormat[] = "http://schemas.xmlsoap.org/claims/UPN";
constexpr char kEntityFormat[] = "urn:oasis:names:tc:SAML:2.0:nameid-format:entity";
constexpr char kUriNameFormat[] = "urn:oasis:names:tc:SAML:2.0:attrname-format:uri";

constexpr char kBearerMethod[] = "urn:oasis:names:tc:SAML:2.0:cm:bearer";
constexpr char kHolderOfKeyMethod[] = "urn:oasis:names:tc:SAML:2.0:cm:holder-of-key";

constexpr char kGroupIdentityAttribute[] = "http://rsa.com/schemas/attr-names/2009/01/GroupIdentity";
constexpr char kIsSolutionAttribute[] = "http://ssoclient.example/schemas/attr-names/2011/07/isSolution";
constexpr char kGivenNameAttribute[] = "http://schemas.xmlsoap.org/ws/2005/05/identity/claims/givenname";
constexpr char kSurnameAttribute[] = "http://schemas.xmlsoap.org/ws/2005/05/identity/claims/surname";

// Exclusive XML canonicalisation; also the namespace of its InclusiveNamespaces element.
constexpr char kExclusiveC14nAlgorithm[] = "http://www.w3.org/2001/10/xml-exc-c14n#";

// xsi:type local names, of the SAML, delegation and extension namespaces in that order.
constexpr char kKeyInfoConfirmationDataType[] = "KeyInfoConfirmationDataType";
constexpr char kDelegationRestrictionType[] = "DelegationRestrictionType";
constexpr char kRenewRestrictionType[] = "RenewRestrictionType";

}  // namespace TokenIssuer

#endif
