/*
 * Assembles every SOAP request for the token service: each Build method checks its inputs, pairs a
 * WS-Security header builder with a body builder, sets the SOAP action and serializes through one
 * of three paths, unsigned, signed with the key referencing the configured certificate, or signed
 * referencing a presented SAML token. For issue requests the path follows the effective
 * confirmation type after the delegate override; certificate and renew requests always use the
 * certificate path, token exchange the SAML path, and SPNego continuation and validation stay
 * unsigned. The Validate checks run before `request` is touched, but a missing key or certificate
 * is found only while serializing, after soapAction is already set.
 */
#include "ssoClient/RequestBuilderImpl.h"

#include "ssoClient/xmlRequestBuilders.h"
#include "ssoClient/xmlSoapBuilders.h"
#include "tamber/Exception.h"
#include "tamber/Panic.h"
#include "tamber/StringUtil.h"

namespace SsoClient {

namespace {

// Every request expires ten minutes after it was assembled.
const int kTimestampMinutes = 10;

// Operation names spliced into error texts, giving for example "No HolderOfKeyConfig provided.
// Unable to renew token".
const char kAcquireByCertificate[] = "acquire token by certificate";
const char kAcquireByToken[] = "acquire token by token";
const char kRenewToken[] = "renew token";

}  // namespace

RequestBuilderImpl::RequestBuilderImpl(const boost::optional<HolderOfKeyConfig>& holderOfKeyConfig)
    : _holderOfKeyConfig(holderOfKeyConfig) {
  // Without a config or without its certificate `_certificateToken` stays empty;
  // SigningMaterial(true) then refuses every certificate-signed request before that empty builder
  // would be used.
  if (_holderOfKeyConfig && _holderOfKeyConfig->certificate) {
    _certificateToken =
        HolderOfKeyCertificateTokenBuilder(Tamber::StringUtil::Base64Encode(_holderOfKeyConfig->certificate->GetDer()));
  }
}

void RequestBuilderImpl::BuildUserPassTokenRequest(const std::string& userName, const std::string& password,
                                                   const TokenSpec& spec, Request& request) const {
  // Checked before any builder is made, so a zero or negative lifetime fails without building
  // anything.
  ValidateLifetime(spec.tokenLifetimeSec);
  BuilderPtr header =
      CompositeBuilder(WsSecurityHeaderBuilder(kTimestampMinutes), {WsseUsernameTokenBuilder(userName, password)});
  // The body's confirmation comes from spec.confirmation as given; only the signing choice below
  // applies the delegate override.
  BuilderPtr body = AcquireSecurityTokenBuilder(GetEffectiveConfirmationType(spec.confirmation), spec);
  request.soapAction = Request::ISSUE;
  // With a delegate named the override makes BuildTokenRequest pick the unsigned path even when
  // holder-of-key material is configured.
  request.body = BuildTokenRequest(ConfOverrideWithDelegate(spec), header, body);
}

void RequestBuilderImpl::BuildInitialSPNegoRequest(const TokenSpec& spec, const std::vector<unsigned char>& leg,
                                                   Request& request) const {
  ValidateLifetime(spec.tokenLifetimeSec);
  BuilderPtr header = WsSecurityHeaderBuilder(kTimestampMinutes);
  BuilderPtr body(new XMLBodyBuilderInitialSPNego(GetEffectiveConfirmationType(spec.confirmation), spec, leg));
  request.soapAction = Request::ISSUE;
  request.body = BuildTokenRequest(ConfOverrideWithDelegate(spec), header, body);
}

void RequestBuilderImpl::BuildContinuedSPNegoRequest(const std::string& contextId,
                                                     const std::vector<unsigned char>& leg, Request& request) const {
  // A continuation leg takes no TokenSpec, so there is no lifetime check, and it is always sent
  // unsigned.
  BuilderPtr header = WsSecurityHeaderBuilder(kTimestampMinutes);
  BuilderPtr body(new XMLBodyBuilderContinuedSPNego(contextId, leg));
  request.soapAction = Request::CHALLANGE;
  request.body = BuildUnSignedRequest(header, body);
}

void RequestBuilderImpl::BuildCertificateTokenRequest(const TokenSpec& spec, Request& request) const {
  ValidateLifetime(spec.tokenLifetimeSec);
  ValidateHokIsConfigured(kAcquireByCertificate);
  // A bearer request is refused here; after the check at 189 the effective type below is therefore
  // always holder-of-key.
  if (spec.confirmation != TokenSpec::CONFIRMATION_DEFAULT) {
    throw Tamber::InvalidArgumentException(std::string("TokenSpec::confirmation must be CONFIRMATION_DEFAULT for ") +
                                           kAcquireByCertificate);
  }
  BuilderPtr header = WsSecurityHeaderBuilder(kTimestampMinutes);
  BuilderPtr body = AcquireSecurityTokenBuilder(GetEffectiveConfirmationType(spec.confirmation), spec);
  request.soapAction = Request::ISSUE;
  // Signed with the certificate reference directly, not through BuildTokenRequest, since the
  // configured certificate is the credential itself.
  request.body = BuildCertRefSignedRequest(header, body);
}

void RequestBuilderImpl::BuildExchangeTokenRequest(const SamlToken& token, const TokenSpec& spec,
                                                   Request& request) const {
  ValidateLifetime(spec.tokenLifetimeSec);
  ValidateHokIsConfigured(kAcquireByToken);
  // The header carries the presented token, and the signature below points at it by token.GetId()
  // instead of at the certificate.
  BuilderPtr header = CompositeBuilder(WsSecurityHeaderBuilder(kTimestampMinutes), {InsertSamlTokenBuilder(token)});
  BuilderPtr body = ExchangeSecurityTokenBuilder(GetEffectiveConfirmationType(spec.confirmation), spec);
  request.soapAction = Request::ISSUE;
  request.body = BuildSamlRefSignedRequest(token.GetId(), header, body);
}

void RequestBuilderImpl::BuildValidateSubjectRequest(const SamlToken& token, Request& request) const {
  // Validation needs no lifetime and no key material, so it has no checks and goes out unsigned.
  request.soapAction = Request::VALIDATE;
  BuilderPtr header = WsSecurityHeaderBuilder(kTimestampMinutes);
  BuilderPtr body = ValidateSecurityTokenBuilder(token);
  request.body = BuildUnSignedRequest(header, body);
}

void RequestBuilderImpl::BuildRenewRequest(const SamlToken& token, long long lifetimeSeconds, Request& request) const {
  ValidateLifetime(lifetimeSeconds);
  // The configuration is checked before the token, so with no config a bearer token reports the
  // missing configuration.
  ValidateHokIsConfigured(kRenewToken);
  ValidateTokenIsHok(token, kRenewToken);
  BuilderPtr header = WsSecurityHeaderBuilder(kTimestampMinutes);
  BuilderPtr body = RenewSecurityTokenBuilder(token, lifetimeSeconds);
  request.soapAction = Request::RENEW;
  request.body = BuildCertRefSignedRequest(header, body);
}

SamlToken::ConfirmationType RequestBuilderImpl::GetEffectiveConfirmationType(
    TokenSpec::Confirmation confirmation) const {
  // With a config, CONFIRMATION_DEFAULT gives holder-of-key and CONFIRMATION_BEARER gives bearer;
  // without a config every value gives bearer.
  return _holderOfKeyConfig && confirmation == TokenSpec::CONFIRMATION_DEFAULT ? SamlToken::CONFIRM_HOLDER_OF_KEY
                                                                               : SamlToken::CONFIRM_BEARER;
}

std::string RequestBuilderImpl::BuildUnSignedRequest(const BuilderPtr& header, const BuilderPtr& body) const {
  return SerializeToXML(SoapBuilder(header, body));
}

std::string RequestBuilderImpl::BuildCertRefSignedRequest(const BuilderPtr& header, const BuilderPtr& body) const {
  // True: the certificate-reference signature needs the certificate as well as the private key.
  const HolderOfKeyConfig& config = SigningMaterial(true);
  return SerializeToXML(CertRefSignedSoapBuilder(header, body, config.privateKey.get(), _certificateToken));
}

std::string RequestBuilderImpl::BuildSamlRefSignedRequest(const std::string& tokenId, const BuilderPtr& header,
                                                          const BuilderPtr& body) const {
  // False: the signature references the SAML token, so only the private key is required.
  const HolderOfKeyConfig& config = SigningMaterial(false);
  return SerializeToXML(SamlRefSignedSoapBuilder(header, body, config.privateKey.get(), tokenId));
}

std::string RequestBuilderImpl::BuildTokenRequest(TokenSpec::Confirmation confirmation, const BuilderPtr& header,
                                                  const BuilderPtr& body) const {
  // Holder-of-key is chosen only when a config exists, so the signed path here always passes the
  // verify in SigningMaterial.
  return GetEffectiveConfirmationType(confirmation) == SamlToken::CONFIRM_HOLDER_OF_KEY
             ? BuildCertRefSignedRequest(header, body)
             : BuildUnSignedRequest(header, body);
}

void RequestBuilderImpl::ValidateTokenIsHok(const SamlToken& token, const std::string& operation) const {
  if (token.GetConfirmationMethod() != SamlToken::CONFIRM_HOLDER_OF_KEY) {
    throw Tamber::InvalidArgumentException("Unable to " + operation + ": the provided token must be Holder Of Key");
  }
}

void RequestBuilderImpl::ValidateHokIsConfigured(const std::string& operation) const {
  if (!_holderOfKeyConfig) {
    throw Tamber::InvalidStateException("No HolderOfKeyConfig provided. Unable to " + operation);
  }
}

const HolderOfKeyConfig& RequestBuilderImpl::SigningMaterial(bool needsCertificate) const {
  // Every caller reaches this only after ValidateHokIsConfigured or a holder-of-key result from
  // GetEffectiveConfirmationType, both of which need the config.
  TAMBER_VERIFY_TEXT(_holderOfKeyConfig.is_initialized(), "_holderOfKeyConfig.is_initialized()");
  // The configuration is taken as given when the service is made; a record with a missing half
  // is refused here rather than signed with.
  if (!_holderOfKeyConfig->privateKey) {
    throw Tamber::InvalidStateException("HolderOfKeyConfig has no privateKey. Unable to sign the request");
  }
  if (needsCertificate && !_holderOfKeyConfig->certificate) {
    throw Tamber::InvalidStateException("HolderOfKeyConfig has no certificate. Unable to sign the request");
  }
  return *_holderOfKeyConfig;
}

void ValidateLifetime(long long lifetimeSeconds) {
  // Zero is refused as well as negative values.
  if (lifetimeSeconds <= 0) {
    throw Tamber::InvalidArgumentException("Token lifetime must be positive");
  }
}

TokenSpec::Confirmation ConfOverrideWithDelegate(const TokenSpec& spec) {
  // Any delegate present forces bearer, whatever confirmation was asked for.
  return spec.delegateTo ? TokenSpec::CONFIRMATION_BEARER : spec.confirmation;
}

}  // namespace SsoClient
