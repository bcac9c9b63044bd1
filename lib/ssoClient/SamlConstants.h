#ifndef SSOCLIENT_SAMLCONSTANTS_H
#define SSOCLIENT_SAMLCONSTANTS_H

// Namespaces and names of the SAML 2.0 assertion as the STS writes it. Each text lives here only.

namespace SsoClient {
namespace Saml {

// Namespaces.
inline constexpr char kSamlNs[] = "urn:oasis:names:tc:SAML:2.0:assertion";
inline constexpr char kDelegationNs[] = "urn:oasis:names:tc:SAML:2.0:conditions:delegation";
inline constexpr char kRsaExtensionNs[] = "http://www.rsa.com/names/2009/12/std-ext/SAML2.0";
inline constexpr char kDsigNs[] = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr char kXsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char kXsNs[] = "http://www.w3.org/2001/XMLSchema";

// Subject confirmation methods.
inline constexpr char kConfirmationBearer[] = "urn:oasis:names:tc:SAML:2.0:cm:bearer";
inline constexpr char kConfirmationHolderOfKey[] = "urn:oasis:names:tc:SAML:2.0:cm:holder-of-key";

// The only name-identifier format accepted for subjects and delegates.
inline constexpr char kUpnFormat[] = "http://schemas.xmlsoap.org/claims/UPN";

// Attribute names. The is-solution name is written by our own STS; a deployment changes it here.
inline constexpr char kAttributeGroupIdentity[] = "http://rsa.com/schemas/attr-names/2009/01/GroupIdentity";
inline constexpr char kAttributeIsSolution[] = "http://ssoclient.example/schemas/attr-names/2011/07/isSolution";
inline constexpr char kAttributeGivenName[] = "http://schemas.xmlsoap.org/ws/2005/05/identity/claims/givenname";
inline constexpr char kAttributeSurname[] = "http://schemas.xmlsoap.org/ws/2005/05/identity/claims/surname";

// Local names of the typed elements that the reader tells apart by xsi:type.
inline constexpr char kKeyInfoConfirmationDataType[] = "KeyInfoConfirmationDataType";
inline constexpr char kDelegationRestrictionType[] = "DelegationRestrictionType";
inline constexpr char kRenewRestrictionType[] = "RenewRestrictionType";

}  // namespace Saml
}  // namespace SsoClient

#endif
