/*
 * Builds a SamlToken from XML text or from a DOM element. It parses the assertion strictly, checks
 * the version, ID, validity window, subject confirmation and delegation chain against the current
 * time with a clock tolerance, and verifies the signature with a resolver built from the trusted
 * certificates. Only then are the token's members filled from the parsed assertion. The factory
 * functions build the resolver and choose the constructor, and any failure throws before a token
 * is returned.
 */
#include "ssoClient/SamlTokenImpl.h"

#include <cstdint>
#include <utility>

#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlTokenAttributes.h"
#include "ssoClient/SignatureAlgorithms.h"
#include "tamber/Panic.h"
#include "tamber/Stream.h"
#include "tamber/xml/security/Canonicalizer.h"

using Tamber::Xml::ElementNode;
using Tamber::Xml::Security::KeyInfoResolver;
using Tamber::Xml::Security::Signature;

namespace SsoClient {

namespace {

// Ten minutes, used by the overloads that take no tolerance.
const long long kDefaultClockToleranceSec = 600;

// Instants and tolerances saturate instead of overflowing, so that a huge tolerance simply
// opens the window as far as it goes.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  // A sum can overflow only in the direction of b's sign, so that sign picks the bound; INT64_MAX
  // - 5 plus 10 gives INT64_MAX.
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t difference;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // Subtracting a positive b can only underflow, and subtracting a negative b can only overflow.
  return b > 0 ? INT64_MIN : INT64_MAX;
}

int64_t ToleranceMicros(long long clockToleranceSec) {
  int64_t micros;
  // Seconds become microseconds, so 600 gives 600000000; a tolerance too large saturates, with a
  // negative one going to INT64_MIN.
  if (!__builtin_mul_overflow(static_cast<int64_t>(clockToleranceSec), int64_t{1000000}, &micros)) return micros;
  return clockToleranceSec > 0 ? INT64_MAX : INT64_MIN;
}

void CheckDelegation(const SubjectConfirmationType& confirmation,
                     const boost::optional<DelegationRestrictionType>& restriction) {
  // A delegate id and a delegation restriction must both be present or both be absent.
  if (confirmation.nameId && !restriction) {
    throw ParseException("Token SubjectConfirmation contains delegate id, but no delegation restriction is present");
  }
  if (confirmation.nameId) {
    // back() is safe because the parser reads at least one Delegate into any restriction.
    const NameIDType& last = restriction->delegate.back().nameId;
    if (confirmation.nameId->format != last.format || confirmation.nameId->value != last.value) {
      throw ParseException("The SubjectConfirmation delegate id does not match the id of the last delegate");
    }
  } else if (restriction) {
    throw ParseException("Token has delegation restriction, but no delegate id is present in the SubjectConfirmation");
  }
}

template <class Source>
boost::shared_ptr<const SamlToken> CreateToken(Source source, const CertificateList& certificates,
                                               long long clockToleranceSec) {
  Tamber::Ref<KeyInfoResolver> resolver;
  // The resolver trusts only the given certificates and is released when this returns. The
  // constructors shown use it only while they run.
  Tamber::Xml::Security::CreateTrustChainKeyResolver(certificates, resolver);
  return boost::shared_ptr<const SamlToken>(new SamlTokenImpl(source, resolver.get(), clockToleranceSec));
}

}  // namespace

SamlTokenImpl::SamlTokenImpl(const std::string& xml, KeyInfoResolver* resolver, long long clockToleranceSec)
    : _xml(xml) {
  Tamber::Ref<Tamber::Xml::Document> document;
  ParseXML(_xml, document);
  InitializeFromDom(document->GetRootElement(), resolver, clockToleranceSec);
  TAMBER_VERIFY_TEXT(_subject, "_subject");
}

SamlTokenImpl::SamlTokenImpl(ElementNode* element, KeyInfoResolver* resolver, long long clockToleranceSec) {
  Tamber::Ref<Tamber::Xml::Security::Canonicalizer> canonicalizer;
  // For a DOM element, the token keeps the C14N canonical form of the element as its text.
  Tamber::Xml::Security::CreateCanonicalizer(Algorithms::kC14NCanonicalizerId, canonicalizer);
  Tamber::Ref<Tamber::StringWriter> writer;
  Tamber::CreateStringWriter(writer);
  canonicalizer->Canonicalize(element, writer.get());
  _xml = writer->GetString();
  InitializeFromDom(element, resolver, clockToleranceSec);
  TAMBER_VERIFY_TEXT(_subject, "_subject");
}

void SamlTokenImpl::InitializeFromDom(ElementNode* element, KeyInfoResolver* resolver, long long clockToleranceSec) {
  // The checks run in this order, structure first, then properties, then the signature, and
  // members are assigned only after all three have passed.
  ContentIterator it(Tamber::Xml::NodeView::Of(element));
  SamlAssertionType assertion;
  ParseSamlAssertionElement(it, assertion);
  CheckTokenProperties(assertion, clockToleranceSec);
  ValidateSignature(assertion.signature.get(), resolver);

  // The assertion is not used after this: what the token keeps is moved out of it.
  _id = std::move(assertion.id);
  // The subject must be a UPN NameID; any other format throws here.
  _subject.reset(new PrincipalId(ParseSamlNameId(assertion.subject.nameId)));
  const ConditionsType& conditions = assertion.conditions;
  _startDate = conditions.notBefore;
  _endDate = conditions.notOnOrAfter;
  const SubjectConfirmationType& confirmation = assertion.subject.subjectConfirmation;
  _confirmationMethod = confirmation.method;
  _confirmationCertificate = confirmation.subjectConfirmationData.certificate;
  // Renewable only when a RenewRestriction carries a Count above zero; delegable below follows the
  // same rule for ProxyRestriction.
  _isRenewable =
      conditions.renewRestriction && conditions.renewRestriction->count && *conditions.renewRestriction->count > 0;
  _isDelegable =
      conditions.proxyRestriction && conditions.proxyRestriction->count && *conditions.proxyRestriction->count > 0;
  if (assertion.advice) _advice = std::move(assertion.advice->advice);
  if (assertion.attributeStatement) {
    // Attributes are applied in document order, so a later isSolution, given name or surname
    // overwrites an earlier one.
    for (const AttributeType& attribute : assertion.attributeStatement->attribute) PopulateTokenAttribute(attribute);
  }
  if (conditions.delegationRestriction) {
    for (const DelegateType& delegate : conditions.delegationRestriction->delegate) {
      _delegationChain.push_back(ParseToDelegate(delegate));
    }
  }
  if (conditions.audienceRestriction) _audience = std::move(assertion.conditions.audienceRestriction->audience);
}

void SamlTokenImpl::PopulateTokenAttribute(const AttributeType& attribute) {
  // Names not recognised are ignored, and repeated GroupIdentity attributes append to one list.
  if (SamlAttributeIsGroupIdentity(attribute)) {
    _groups.reserve(_groups.size() + attribute.attributeValue.size());
    for (const std::string& value : attribute.attributeValue) _groups.push_back(ParseGroupIdentity(value));
  } else if (SamlAttributeIsSolution(attribute)) {
    _isSolution = ParseIsSolutionAttribute(attribute);
  } else if (SamlAttributeIsGivenName(attribute)) {
    _fullName.first = ParsePrincipalNameAttribute(attribute);
  } else if (SamlAttributeIsSurName(attribute)) {
    _fullName.second = ParsePrincipalNameAttribute(attribute);
  }
}

void CheckTokenProperties(const SamlAssertionType& assertion, long long clockToleranceSec) {
  // The version must be exactly "2.0", and the ID must be non-empty and begin with '_'.
  if (assertion.version != "2.0") throw ParseException("Invalid token version");
  if (assertion.id.empty() || assertion.id[0] != '_') throw ParseException("Invalid token ID");

  const ConditionsType& conditions = assertion.conditions;
  // NotBefore must be strictly earlier than NotOnOrAfter, before any tolerance is applied.
  if (!(conditions.notBefore.GetUtcTime() < conditions.notOnOrAfter.GetUtcTime())) {
    throw ParseException("Unsatisfiable token validity conditions: NotBefore must be less than NotOnOrAfter.");
  }
  const int64_t tolerance = ToleranceMicros(clockToleranceSec);
  const int64_t now = Tamber::System::GetUtcDateTime().GetUtcTime();
  // With NotBefore at 12:10:00, a 600 s tolerance and now at 12:00:30, the shifted start 12:00:00
  // is not after now, so the check passes.
  if (SaturatingSub(conditions.notBefore.GetUtcTime(), tolerance) > now) {
    throw ParseException("Token start date is in the future: " + conditions.notBefore.ToString());
  }
  // Expired once NotOnOrAfter plus the tolerance is at or before now.
  if (SaturatingAdd(conditions.notOnOrAfter.GetUtcTime(), tolerance) <= now) {
    throw ParseException("The token has expired at: " + conditions.notOnOrAfter.ToString());
  }

  const SubjectConfirmationType& confirmation = assertion.subject.subjectConfirmation;
  // Bearer data must not expire before the conditions do; holder-of-key data is not compared.
  if (confirmation.method == SamlToken::CONFIRM_BEARER &&
      confirmation.subjectConfirmationData.notOnOrAfter.GetUtcTime() < conditions.notOnOrAfter.GetUtcTime()) {
    throw ParseException("Invalid token subject validity");
  }
  CheckDelegation(confirmation, conditions.delegationRestriction);
}

void ValidateSignature(Signature* signature, KeyInfoResolver* resolver) {
  // The signature was read for the assertion element and verifies that element in place (its
  // references may name nothing else): what it verified is the assertion itself.
  std::vector<ElementNode*> verifiedElements;
  bool valid;
  try {
    valid = signature->Verify(resolver, verifiedElements);
  } catch (const Tamber::Xml::Security::XmlSecurityException& e) {
    throw InvalidSignatureException(std::string("Signature verification error. ") + e.what());
  } catch (const Tamber::Crypto::CryptoException& e) {
    // A certificate in the signature's own KeyInfo that cannot be read.
    throw InvalidSignatureException(std::string("Signature verification error. ") + e.what());
  }
  // A false result and a thrown error both become InvalidSignatureException, while structural
  // failures remain ParseException.
  if (!valid) throw InvalidSignatureException("Failed to verify signature: token might have been tampered with.");
}

boost::shared_ptr<const SamlToken> CreateSamlToken(const std::string& xml, const CertificateList& certificates,
                                                   long long clockToleranceSec) {
  // The reference type passes the XML through to the constructor without a copy.
  return CreateToken<const std::string&>(xml, certificates, clockToleranceSec);
}

boost::shared_ptr<const SamlToken> CreateSamlToken(const std::string& xml, const CertificateList& certificates) {
  return CreateSamlToken(xml, certificates, kDefaultClockToleranceSec);
}

boost::shared_ptr<const SamlToken> CreateSamlToken(const std::string& xml,
                                                   const Tamber::Crypto::Certificate* certificate) {
  // Null is rejected before the certificate is wrapped in a single-entry list.
  if (certificate == nullptr) throw Tamber::InvalidArgumentException("the trusted certificate must not be null");
  return CreateSamlToken(xml, CertificateList{Tamber::Ref<const Tamber::Crypto::Certificate>(certificate)});
}

boost::shared_ptr<const SamlToken> CreateSamlTokenFromDom(ElementNode* element, const CertificateList& certificates,
                                                          long long clockToleranceSec) {
  if (element == nullptr) throw Tamber::InvalidArgumentException("the token element must not be null");
  return CreateToken<ElementNode*>(element, certificates, clockToleranceSec);
}

boost::shared_ptr<const SamlToken> CreateSamlTokenFromDom(ElementNode* element, const CertificateList& certificates) {
  return CreateSamlTokenFromDom(element, certificates, kDefaultClockToleranceSec);
}

}  // namespace SsoClient
