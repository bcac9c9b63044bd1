#ifndef TOOLS_STS_STSWIRENAMES_H
#define TOOLS_STS_STSWIRENAMES_H

// The SOAP, WS-Security and WS-Trust names the STS reads and writes, written out from the
// standards; the SAML names are the token issuer's (SamlNames.h). The STS keeps its own copy so
// that a name the library misreads is not agreed on by both ends.

namespace DevSts {

constexpr char kSoapEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kWsTrustNamespace[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512";
constexpr char kWsseNamespace[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr char kWsuNamespace[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr char kWsAddressingNamespace[] = "http://www.w3.org/2005/08/addressing";
constexpr char kRsaAdviceNamespace[] = "http://www.rsa.com/names/2009/12/std-ext/WS-Trust1.4/advice";

constexpr char kPasswordTextType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText";
constexpr char kBase64BinaryEncoding[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
constexpr char kX509v3ValueType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3";
constexpr char kSamlIdKeyIdentifierType[] = "http://docs.oasis-open.org/wss/oasis-wss-saml-token-profile-1.1#SAMLID";
constexpr char kSpnegoValueType[] = "http://schemas.xmlsoap.org/ws/2005/02/trust/spnego";

constexpr char kTokenTypeSaml20[] = "urn:oasis:names:tc:SAML:2.0:assertion";
constexpr char kTokenTypeStatus[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RSTR/Status";
constexpr char kRequestTypeIssue[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/Issue";
constexpr char kRequestTypeRenew[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/Renew";
constexpr char kRequestTypeValidate[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/Validate";
constexpr char kKeyTypePublicKey[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/PublicKey";
constexpr char kKeyTypeBearer[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/Bearer";
constexpr char kActionIssue[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RST/Issue";
constexpr char kActionRenew[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RST/Renew";
constexpr char kActionValidate[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RST/Validate";
// A continued leg of a negotiation is a response to the STS's challenge.
constexpr char kActionChallengeResponse[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RSTR/Issue";
constexpr char kStatusValid[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/status/valid";
constexpr char kStatusInvalid[] = "http://docs.oasis-open.org/ws-sx/ws-trust/200512/status/invalid";

}  // namespace DevSts

#endif
