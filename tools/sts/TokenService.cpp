/*
 * Answers the development STS's WS-Trust requests: Handle strips the SOAPAction, parses the SOAP
 * request, verifies its optional signature and dispatches on the action to issue, exchange, renew,
 * validate or the two-leg test negotiation. Every path builds a TokenRecord, and SignToken applies
 * the request's key type, lifetime, delegation and renewal before signing with the STS's own key.
 * A request's signature names its key either by an X.509 BinarySecurityToken or by the ID of a
 * holder-of-key SAML assertion in the same header, and that key's certificate becomes the
 * confirmation key of the issued token. Negotiations keep their state between requests in
 * _negotiations, keyed by context id and session cookie. Handle turns every failure into a SOAP
 * fault with status 500 and logs one escaped line per request.
 */
#include "TokenService.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>

#include "Base64.h"
#include "CertificateTrust.h"
#include "KeyDirectory.h"
#include "RequestSignature.h"
#include "SamlNames.h"
#include "StsAnswers.h"
#include "StsWireNames.h"
#include "TestMechanism.h"
#include "UtcTime.h"

namespace DevSts {

namespace {

using Tamber::System::DateTimeFromUtc;

// The issuer written into every token this service signs.
const char kIssuer[] = "https://localhost/sts/STSService";
// Authentication classes: password for user name tokens, X509 for certificates, token exchange and
// renewal, and Kerberos for the test negotiation.
const char kAuthnPassword[] = "urn:oasis:names:tc:SAML:2.0:ac:classes:PasswordProtectedTransport";
const char kAuthnX509[] = "urn:oasis:names:tc:SAML:2.0:ac:classes:X509";
const char kAuthnKerberos[] = "urn:oasis:names:tc:SAML:2.0:ac:classes:Kerberos";
// How many renewals and further delegations a renewable or delegable token allows.
const unsigned long long kRenewCount = 10;
const unsigned long long kProxyCount = 1;

// A request without a signature is allowed here; VerifySigner treats a null result as an unsigned
// request.
xmlNode* SignatureOf(const SoapRequest& request) {
  return FindChild(request.security, "Signature", TokenIssuer::kXmlDsigNamespace);
}

// Once a signature is present, its KeyInfo and SecurityTokenReference are both required.
xmlNode* SecurityTokenReferenceOf(const xmlNode* signature) {
  return RequireChild(RequireChild(signature, "KeyInfo", TokenIssuer::kXmlDsigNamespace), "SecurityTokenReference",
                      kWsseNamespace);
}

// Refuses unless `signature` verifies with `certificateDer` and covers exactly the request's Body
// and Timestamp: a signature over other elements proves nothing about this request.
void VerifySignedBy(const SoapRequest& request, xmlNode* signature, const Der& certificateDer) {
  // The signature is checked against the chosen key before its references, so a bad signature is
  // reported as such even when its references are also wrong.
  const SignatureCheck check = VerifySignatureElement(signature, certificateDer);
  if (!check.valid) {
    throw StsFault(kFaultFailedCheck, "The signature of the request does not verify with the key of " +
                                          SubjectNameOf(certificateDer) +
                                          (check.error.empty() ? "" : " (" + check.error + ")"));
  }
  const std::vector<std::string> expected = {"#" + AttributeOf(request.body, "Id", kWsuNamespace),
                                             "#" + AttributeOf(request.timestamp, "Id", kWsuNamespace)};
  // The comparison is of ordered vectors: the references must be exactly the Body's and then the
  // Timestamp's wsu:Id. A signature over "#Body", "#Timestamp" and one more element fails,
  // reporting 3 references.
  if (check.referenceUris != expected) {
    throw StsFault(kFaultFailedCheck, "Expected a signature over soapenv:Body and wsu:Timestamp, found one over " +
                                          std::to_string(check.referenceUris.size()) + " other reference(s)");
  }
}

// The certificate of the wsse:BinarySecurityToken that `reference` ("#" + its wsu:Id) names.
Der ReferencedCertificate(const SoapRequest& request, const xmlNode* reference) {
  // The URI must be "#" followed by a wsu:Id; the loop looks only at direct children of the
  // security header and stops at the first match.
  const std::string uri = AttributeOf(reference, "URI");
  const xmlNode* token = nullptr;
  for (const xmlNode* child = request.security->children; child != nullptr && token == nullptr; child = child->next) {
    if (uri.size() > 1 && uri[0] == '#' && IsElement(child, "BinarySecurityToken", kWsseNamespace) &&
        AttributeOf(child, "Id", kWsuNamespace) == uri.substr(1)) {
      token = child;
    }
  }
  // The token must be an X.509 v3 BinarySecurityToken; any other value type is refused like a
  // missing one.
  if (token == nullptr || AttributeOf(token, "ValueType") != kX509v3ValueType) {
    throw StsFault(
        kFaultInvalidSecurityToken,
        "Expected the signature's key in an X.509 wsse:BinarySecurityToken named by \"" + uri + "\", found none");
  }
  const boost::optional<Der> der = TokenIssuer::Base64Decode(TextOf(token));
  // The text must decode from base64 and parse as a DER certificate before it is trusted as the
  // signing key.
  if (!der || !ParseCertificateDer(*der)) {
    throw StsFault(kFaultInvalidSecurityToken, "Expected a base64 DER certificate in wsse:BinarySecurityToken");
  }
  return *der;
}

// The assertion of the security header whose ID `keyIdentifier` names.
const xmlNode* ReferencedAssertion(const SoapRequest& request, const xmlNode* keyIdentifier) {
  // Only a SAMLID key identifier is accepted; its text is the assertion's ID.
  if (AttributeOf(keyIdentifier, "ValueType") != kSamlIdKeyIdentifierType) {
    throw StsFault(kFaultInvalidSecurityToken, "Expected a SAML assertion ID as key identifier, found the type \"" +
                                                   AttributeOf(keyIdentifier, "ValueType") + "\"");
  }
  const std::string id = TextOf(keyIdentifier);
  // Only assertions that are direct children of the security header are searched, and the first
  // with a matching ID wins.
  for (const xmlNode* child = request.security->children; child != nullptr; child = child->next) {
    if (IsElement(child, "Assertion", TokenIssuer::kSamlNamespace) && AttributeOf(child, "ID") == id) return child;
  }
  throw StsFault(kFaultInvalidSecurityToken, "Expected the security header to hold the assertion " + id +
                                                 " that the signature refers to, found none");
}

// The record is stamped with the current UTC time when it is built; the issuer and authentication
// class are fixed here, and each caller fills in the rest.
TokenIssuer::TokenRecord RecordFor(const std::string& subject, const char* authnContext) {
  TokenIssuer::TokenRecord record(DateTimeFromUtc(TokenIssuer::NowMicros(), false));
  record.issuer = kIssuer;
  record.subject = subject;
  record.authnContextClassRef = authnContext;
  return record;
}

// Copies the configured user's groups and names into the token's attributes.
TokenIssuer::TokenRecord RecordForUser(const User& user, const char* authnContext) {
  TokenIssuer::TokenRecord record = RecordFor(user.name, authnContext);
  record.groups = user.groups;
  record.givenName = user.givenName;
  record.surname = user.surname;
  return record;
}

// A new token about the subject of `token`, as it was authenticated then.
TokenIssuer::TokenRecord RecordFromToken(const PresentedToken& token) {
  // Whatever the presented token's authentication class was, the new token states X509.
  TokenIssuer::TokenRecord record = RecordFor(token.subject, kAuthnX509);
  record.groups = token.groups;
  record.givenName = token.givenName;
  record.surname = token.surname;
  // Only ever sets isSolution, never clears it, leaving the record's default otherwise.
  if (token.isSolution) record.isSolution = true;
  // Delegates are carried over in order with their times converted from microseconds; the last one
  // becomes the delegate id.
  for (const auto& delegate : token.delegates) {
    record.delegates.emplace_back(delegate.first, DateTimeFromUtc(delegate.second, false));
  }
  if (!record.delegates.empty()) record.delegateId = record.delegates.back();
  return record;
}

// What a renewal asks for: the token as it was, for a new lifetime.
TrustRequest RenewalOf(const PresentedToken& token, int64_t lifetimeSec) {
  TrustRequest trust;
  // PublicKey makes SignToken bind the renewed token to the signer's certificate, which Renew has
  // already required to be the token's confirmation key.
  trust.keyType = kKeyTypePublicKey;
  trust.lifetimeSec = lifetimeSec;
  // Audience, delegability and advice are carried over from the presented token, so a renewal
  // cannot widen them; renewable stays true so it can be renewed again.
  trust.audience.assign(token.audience.begin(), token.audience.end());
  trust.delegable = token.delegable;
  trust.renewable = true;
  trust.advice = token.advice;
  return trust;
}

// Maps the action to the operation name written in the log; an unknown action is refused before
// the body is parsed.
std::string OperationOf(const std::string& action) {
  if (action == kActionIssue) return "issue";
  if (action == kActionRenew) return "renew";
  if (action == kActionValidate) return "validate";
  if (action == kActionChallengeResponse) return "negotiate";
  throw StsFault(kFaultInvalidRequest,
                 "Expected the SOAPAction of an Issue, Renew, Validate or negotiation "
                 "request, found \"" +
                     action + "\"");
}

}  // namespace

// Key and certificate files are read at construction, so a missing or unreadable file stops the
// service from being built.
TokenService::TokenService(const Config& config)
    : _config(config),
      _signer(TokenIssuer::LoadSigner(ReadTextFile(KeyPath(config.keyDirectory, kSigningKeyFile)),
                                      ReadTextFile(KeyPath(config.keyDirectory, kSigningCertificateFile)))),
      _caCertificateDer(ReadCertificateDer(KeyPath(config.keyDirectory, kCaCertificateFile))),
      _negotiations(config.clockToleranceSec + 600) {
  // Each solution user's PEM is converted to DER once, so later lookups compare DER bytes
  // directly; a bad PEM fails at construction with the message naming that user.
  for (const SolutionUser& user : config.solutionUsers) {
    const std::string expected = "Expected a PEM certificate for the solution user " + user.name;
    _solutionUsers.emplace_back(user, CertificateDerOfPem(user.certificatePem, expected));
  }
}

TokenService::Answer TokenService::Handle(const std::string& soapAction, const std::string& requestText,
                                          const std::string& cookieHeader) {
  Answer answer;
  Outcome outcome;
  try {
    std::string action = soapAction;
    // Some clients quote the SOAPAction header: "\"…/RST/Issue\"" becomes "…/RST/Issue". A lone
    // quote character is left unchanged.
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
      action = action.substr(1, action.size() - 2);
    // The operation is set before parsing so that a fault in any later step is still logged with
    // it.
    outcome.operation = OperationOf(action);
    const SoapRequest request = ReadSoapRequest(requestText, TokenIssuer::NowMicros(), _config.clockToleranceSec);
    answer.body = Dispatch(action, request, cookieHeader, answer, outcome);
    Log(outcome, "ok");
  } catch (const StsFault& fault) {
    // Faults raised deliberately go to the client with their own code and message.
    answer.status = 500;
    answer.body = FaultAnswer(fault.GetCode(), fault.what());
    Log(outcome, "fault " + fault.GetCode());
  } catch (const std::exception& e) {
    // Any other exception gets a generic message for the client; its own text appears only in the
    // log.
    answer.status = 500;
    answer.body = FaultAnswer(kFaultRequestFailed, "The STS could not process the request");
    Log(outcome, std::string("fault ") + kFaultRequestFailed + " (" + e.what() + ")");
  }
  return answer;
}

// Returns an empty Signer, with no certificate and no token, for an unsigned request; otherwise
// the key is found by Reference or by KeyIdentifier, checked in that order, and the signature is
// verified only after the key is known.
TokenService::Signer TokenService::VerifySigner(const SoapRequest& request) const {
  Signer signer;
  xmlNode* signature = SignatureOf(request);
  if (signature == nullptr) return signer;
  const xmlNode* tokenReference = SecurityTokenReferenceOf(signature);
  if (const xmlNode* reference = FindChild(tokenReference, "Reference", kWsseNamespace)) {
    signer.certificateDer = ReferencedCertificate(request, reference);
  } else if (const xmlNode* keyIdentifier = FindChild(tokenReference, "KeyIdentifier", kWsseNamespace)) {
    signer.token = VerifyPresentedToken(ReferencedAssertion(request, keyIdentifier));
    // A bearer token has no key to sign with, so it cannot stand for the request's signer.
    if (!signer.token->holderOfKey) {
      throw StsFault(kFaultInvalidSecurityToken, "Expected a holder-of-key token to sign with, found a bearer token");
    }
    signer.certificateDer = signer.token->confirmationCertificateDer;
  } else {
    throw StsFault(kFaultInvalidSecurityToken,
                   "Expected the signature's key as a token reference or a SAML key identifier, found neither");
  }
  VerifySignedBy(request, signature, signer.certificateDer);
  return signer;
}

std::string TokenService::Dispatch(const std::string& action, const SoapRequest& request,
                                   const std::string& cookieHeader, Answer& answer, Outcome& outcome) {
  // The signature is verified for every operation, including Validate, which does not use the
  // result; a signed request with a bad signature fails whatever it asks.
  const Signer signer = VerifySigner(request);
  if (action == kActionRenew) return Renew(request, signer, outcome);
  if (action == kActionValidate) return Validate(request, outcome);
  if (action == kActionChallengeResponse) return ContinueNegotiation(request, cookieHeader, outcome);
  // Issue requests are tried in a fixed order: negotiation, then user name token, then SAML
  // assertion, then certificate. A header with both a UsernameToken and an Assertion is therefore
  // handled by password.
  const TrustRequest trust = ReadIssueRequest(request.content);
  if (trust.binaryExchange) return StartNegotiation(trust, signer, answer, outcome);
  if (const xmlNode* usernameToken = FindChild(request.security, "UsernameToken", kWsseNamespace)) {
    return IssueByPassword(trust, usernameToken, signer, outcome);
  }
  if (FindChild(request.security, "Assertion", TokenIssuer::kSamlNamespace) != nullptr) {
    return ExchangeToken(trust, signer, outcome);
  }
  return IssueByCertificate(trust, signer, outcome);
}

std::string TokenService::IssueByPassword(const TrustRequest& trust, const xmlNode* usernameToken, const Signer& signer,
                                          Outcome& outcome) const {
  outcome.operation = "issue by password";
  outcome.subject = TextOf(RequireChild(usernameToken, "Username", kWsseNamespace));
  const xmlNode* password = RequireChild(usernameToken, "Password", kWsseNamespace);
  // Only PasswordText is accepted; digest passwords are refused rather than misread.
  if (AttributeOf(password, "Type") != kPasswordTextType) {
    throw StsFault(kFaultInvalidRequest, std::string("Expected a password of type ") + kPasswordTextType +
                                             ", found \"" + AttributeOf(password, "Type") + "\"");
  }
  const User* user = FindUser(outcome.subject);
  const std::string given = TextOf(password);
  // An unknown user and a wrong password give the same fault. The lengths are compared first
  // because CRYPTO_memcmp needs equal lengths, and the bytes are then compared in constant time.
  if (user == nullptr || given.size() != user->password.size() ||
      CRYPTO_memcmp(given.data(), user->password.data(), given.size()) != 0) {
    throw StsFault(kFaultFailedAuthentication, "Wrong user name or password");
  }
  TokenIssuer::TokenRecord record = RecordForUser(*user, kAuthnPassword);
  // signer.certificateDer may be empty here; SignToken decides whether the requested key type
  // allows that.
  return IssueAnswer(SignToken(record, trust, signer.certificateDer));
}

std::string TokenService::IssueByCertificate(const TrustRequest& trust, const Signer& signer, Outcome& outcome) const {
  outcome.operation = "issue by certificate";
  // Requests signed through a SAML token are not certificate logins, and an unsigned request has
  // nothing to authenticate.
  if (signer.certificateDer.empty() || signer.token) {
    throw StsFault(kFaultFailedAuthentication,
                   "Expected a user name token, a SAML token or a signature by a solution user, found none");
  }
  // Set to the certificate's subject first so the refusal below can name it; it is replaced by the
  // token's subject on success.
  outcome.subject = SubjectNameOf(signer.certificateDer);
  const auto solution = std::find_if(_solutionUsers.begin(), _solutionUsers.end(),
                                     [&](const auto& candidate) { return candidate.second == signer.certificateDer; });
  const std::string commonName = CommonNameOf(signer.certificateDer);
  std::string subject;
  std::vector<std::string> groups;
  if (solution != _solutionUsers.end()) {
    subject = solution->first.name;
    groups = solution->first.groups;
  } else if (IsClientCertificateOf(signer.certificateDer, _caCertificateDer) &&
             commonName.find('@') != std::string::npos) {
    // Any client identity of the key directory's CA names its solution user.
    subject = commonName;
  } else {
    throw StsFault(kFaultFailedAuthentication,
                   "The signing certificate " + outcome.subject + " belongs to no solution user");
  }
  TokenIssuer::TokenRecord record = RecordFor(subject, kAuthnX509);
  record.groups = groups;
  outcome.subject = record.subject;
  // Every certificate login issues a solution token.
  record.isSolution = true;
  return IssueAnswer(SignToken(record, trust, signer.certificateDer));
}

std::string TokenService::ExchangeToken(const TrustRequest& trust, const Signer& signer, Outcome& outcome) const {
  outcome.operation = "exchange token";
  // An assertion in the header counts only when the request is signed with its key, so merely
  // copying a token into a request is refused.
  if (!signer.token) {
    throw StsFault(kFaultInvalidSecurityToken,
                   "Expected a signature by the key of the presented token, referring to it by its ID");
  }
  outcome.subject = signer.token->subject;
  // Delegation additionally needs the presented token to allow it.
  if (trust.delegateTo && !signer.token->delegable) {
    throw StsFault(kFaultRequestFailed, "The presented token may not be delegated");
  }
  TokenIssuer::TokenRecord record = RecordFromToken(*signer.token);
  return IssueAnswer(SignToken(record, trust, signer.certificateDer));
}

std::string TokenService::Renew(const SoapRequest& request, const Signer& signer, Outcome& outcome) const {
  // The request must ask for a SAML 2.0 token with the Renew request type.
  RequireRequestKind(request.content, kTokenTypeSaml20, kRequestTypeRenew);
  const xmlNode* target = RequireChild(request.content, "RenewTarget", kWsTrustNamespace);
  const PresentedToken token = VerifyPresentedToken(RequireChild(target, "Assertion", TokenIssuer::kSamlNamespace));
  outcome.subject = token.subject;
  // Both conditions are required: bearer tokens and tokens without a renew restriction are refused
  // alike.
  if (!token.holderOfKey || !token.renewable) {
    throw StsFault(kFaultUnableToRenew, "Only holder-of-key tokens with a renew restriction can be renewed");
  }
  // The renewal must be signed by the very certificate the token is confirmed with; an unsigned
  // request fails too, since its certificate is empty.
  if (signer.certificateDer.empty() || signer.certificateDer != token.confirmationCertificateDer) {
    throw StsFault(kFaultFailedAuthentication, "Expected a renew request signed by the token's confirmation key");
  }
  // A renewal must state its lifetime; SignToken still caps it at the configured maximum.
  const int64_t lifetimeSec = ReadLifetime(RequireChild(request.content, "Lifetime", kWsTrustNamespace));
  const TrustRequest trust = RenewalOf(token, lifetimeSec);
  TokenIssuer::TokenRecord record = RecordFromToken(token);
  return RenewAnswer(SignToken(record, trust, signer.certificateDer));
}

std::string TokenService::Validate(const SoapRequest& request, Outcome& outcome) const {
  RequireRequestKind(request.content, kTokenTypeStatus, kRequestTypeValidate);
  const xmlNode* target = RequireChild(request.content, "ValidateTarget", kWsTrustNamespace);
  const xmlNode* assertion = RequireChild(target, "Assertion", TokenIssuer::kSamlNamespace);
  bool valid = false;
  // A token that fails verification yields an invalid status rather than a fault; Validate answers
  // with a fault only when the request itself is malformed.
  try {
    outcome.subject = VerifyPresentedToken(assertion).subject;
    // A verified token is valid only while its subject is still a configured user or solution
    // user.
    valid = FindUser(outcome.subject) != nullptr ||
            std::any_of(_solutionUsers.begin(), _solutionUsers.end(),
                        [&](const auto& solution) { return solution.first.name == outcome.subject; });
  } catch (const StsFault&) {
    valid = false;
  }
  outcome.operation = valid ? "validate (valid)" : "validate (invalid)";
  return ValidateAnswer(valid);
}

std::string TokenService::StartNegotiation(const TrustRequest& trust, const Signer& signer, Answer& answer,
                                           Outcome& outcome) {
  outcome.operation = "negotiate (first leg)";
  // Nothing is checked against a password on the first leg; the user named and the challenge drawn
  // are kept for the continued leg.
  Negotiation negotiation;
  negotiation.user = MechanismUserOf(*trust.binaryExchange);
  outcome.subject = negotiation.user;
  negotiation.challenge = MechanismChallenge();
  negotiation.request = trust;
  // The signer of this first request, not of the continued one, becomes the confirmation key of
  // the token that ends the negotiation.
  negotiation.signerCertificateDer = signer.certificateDer;
  const std::string contextId = _negotiations.Start(negotiation, TokenIssuer::NowMicros());
  // The Set-Cookie value uses negotiation.cookie as it stands after Start; the client must send it
  // back with the continued leg.
  answer.setCookie = std::string(kSessionCookieName) + "=" + negotiation.cookie + "; Path=/sts; Secure; HttpOnly";
  return SPNegoLegAnswer(contextId, negotiation.challenge);
}

std::string TokenService::ContinueNegotiation(const SoapRequest& request, const std::string& cookieHeader,
                                              Outcome& outcome) {
  outcome.operation = "negotiate (continued leg)";
  const xmlNode* response = request.content;
  // A continued leg is a response message, not a request, so the content element is checked by
  // hand instead of through ReadIssueRequest.
  if (!IsElement(response, "RequestSecurityTokenResponse", kWsTrustNamespace)) {
    throw StsFault(kFaultInvalidRequest, "Expected a wst:RequestSecurityTokenResponse continuing a negotiation");
  }
  const std::string contextId = AttributeOf(response, "Context");
  const Leg proof = ReadBinaryExchange(RequireChild(response, "BinaryExchange", kWsTrustNamespace));
  // The negotiation is looked up by context id together with the cookie header.
  const Negotiation negotiation = _negotiations.Take(contextId, cookieHeader);
  outcome.subject = negotiation.user;
  const User* user = FindUser(negotiation.user);
  // The STS recomputes the proof from the stored challenge and the configured password, then
  // compares it with the client's in constant time; an unknown user gets the same fault as a wrong
  // proof.
  if (user == nullptr || !MechanismProofMatches(MechanismProof(user->password, negotiation.challenge), proof)) {
    throw StsFault(kFaultFailedAuthentication, "Wrong user name or password");
  }
  TokenIssuer::TokenRecord record = RecordForUser(*user, kAuthnKerberos);
  // The leg is empty because the mechanism has nothing more to say, so the final answer omits
  // wst:BinaryExchange; the stored request decides key type, lifetime and audience.
  return SPNegoFinalAnswer(contextId, Leg(), SignToken(record, negotiation.request, negotiation.signerCertificateDer));
}

const User* TokenService::FindUser(const std::string& name) const {
  // Linear search; the first user with the name wins, and the pointer refers into _config.users.
  const auto found =
      std::find_if(_config.users.begin(), _config.users.end(), [&](const User& user) { return user.name == name; });
  return found == _config.users.end() ? nullptr : &*found;
}

PresentedToken TokenService::VerifyPresentedToken(const xmlNode* assertion) const {
  // Presented tokens are verified against this STS's own signing certificate, so only tokens it
  // issued are accepted, within the clock tolerance.
  return ReadPresentedToken(assertion, _signer.certificateDer, TokenIssuer::NowMicros(), _config.clockToleranceSec);
}

// Fills in record in place before issuing, so callers must pass a record they no longer need
// unchanged.
std::string TokenService::SignToken(TokenIssuer::TokenRecord& record, const TrustRequest& trust,
                                    const std::vector<unsigned char>& signerDer) const {
  // Only PublicKey requests bind a confirmation key; any other key type leaves the record's
  // confirmation as it is.
  if (trust.keyType == kKeyTypePublicKey) {
    if (!signerDer.empty()) {
      record.confirmation = SsoClient::SamlToken::CONFIRM_HOLDER_OF_KEY;
      record.confirmationCertificate = signerDer;
    } else if (!trust.delegateTo) {
      // A delegated token is confirmed by the delegate's key, which the STS does not know:
      // such a token is a bearer token; any other must prove its key.
      throw StsFault(kFaultInvalidRequest, "Expected a request for a PublicKey token to be signed with that key");
    }
  }
  // The lifetime is the requested one capped at the maximum, or the maximum when none is
  // requested: with a maximum of 3600, a request for 7200 gives 3600, a request for 600 gives 600.
  const int64_t lifetimeSec = std::min(trust.lifetimeSec.value_or(_config.maxLifetimeSec), _config.maxLifetimeSec);
  // Times are in microseconds, hence the factor of one million.
  record.notOnOrAfter = DateTimeFromUtc(record.notBefore.GetUtcTime() + lifetimeSec * 1000000, false);
  record.audience = trust.audience;
  // A delegable token allows one further delegation, and a renewable one ten renewals.
  if (trust.delegable) record.proxyCount = kProxyCount;
  if (trust.renewable) record.renewCount = kRenewCount;
  record.advice = trust.advice;
  if (trust.delegateTo) {
    // The new delegate is stamped with the issue instant and becomes the token's current delegate
    // id, after any delegates carried over.
    record.delegates.emplace_back(*trust.delegateTo, record.issueInstant);
    record.delegateId = record.delegates.back();
  }
  return TokenIssuer::IssueToken(record, _signer);
}

namespace {

// Log fields come from clients: a control character written as it is could forge a line of its own.
std::string EscapedForLog(const std::string& field) {
  std::string escaped;
  // Backslashes are doubled first so an escape in the output cannot be confused with one in the
  // input; a newline becomes "\x0a". Bytes from 0x80 upward pass unchanged.
  for (const unsigned char c : field) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      // Five bytes hold the four characters of "\xNN" and the terminating NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      escaped += hex;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

}  // namespace

void TokenService::Log(const Outcome& outcome, const std::string& result) {
  // The operation is written unescaped because it only ever holds literals from this file; subject
  // and result may carry client text.
  std::fprintf(stderr, "dev-sts: %s subject=%s outcome=%s\n", outcome.operation.c_str(),
               EscapedForLog(outcome.subject).c_str(), EscapedForLog(result).c_str());
}

}  // namespace DevSts
