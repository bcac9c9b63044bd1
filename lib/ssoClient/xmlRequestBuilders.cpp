/*
 * Builds the WS-Security header parts, the WS-Trust RequestSecurityToken bodies (issue, exchange,
 * renew, validate and the SPNEGO legs) and the advice sets they may carry, all as trees of
 * builders. Elements that never vary are function-local statics that every call reuses, and
 * per-request values such as names, targets, legs and times are wrapped into new builders at call
 * time. Factories that take a lifetime or a timestamp read the clock when they are called, and
 * TimeRangeBuilder writes those fixed times into whatever element its shared root produces.
 * Composites are filled with Add after they are made, so optional children such as DelegateTo,
 * Participants and AdviceSet follow the fixed ones in that order.
 */
#include "ssoClient/xmlRequestBuilders.h"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <cstdint>

#include "ssoClient/WireConstants.h"
#include "ssoClient/XmlUtils.h"
#include "tamber/Exception.h"
#include "tamber/Panic.h"
#include "tamber/StringUtil.h"
#include "tamber/system/DateTime.h"

namespace SsoClient {

using Tamber::Ref;
using Tamber::Xml::ElementNode;

// The parts that are the same in every request are made once, in function-local statics: builders
// are immutable, and may be shared by any number of trees built on any number of threads.

namespace {

const char* BooleanText(bool value) { return value ? "true" : "false"; }

// Names an element in the WS-Trust prefix and relies on an ancestor, normally the
// RequestSecurityToken root, to declare that prefix.
BuilderPtr WstTextElement(const char* localName, const std::string& text) {
  return TextElementBuilder(Wire::kWsTrust.prefix, localName, text);
}

// `root` holding wsu:Created and wsu:Expires: one builder for the pair, the times written out
// when it is built.
class TimeRangeBuilder final : public XMLBaseBuilder {
 public:
  // `root` is usually a shared static, so the times are never stored in it; they are appended to
  // each element it builds.
  TimeRangeBuilder(BuilderPtr root, Tamber::System::DateTime created, Tamber::System::DateTime expires)
      : _root(std::move(root)), _created(created), _expires(expires) {}

  // The times are added after the root has built its element, so Created and Expires follow any
  // children the root itself adds.
  void build(Ref<ElementNode>& out) const override {
    _root->build(out);
    AppendTimes(out.get());
  }

  // Returns the element the root made under `parent`, not `parent` itself, so that the times land
  // inside it.
  ElementNode* buildInto(ElementNode* parent) const override {
    ElementNode* element = _root->buildInto(parent);
    AppendTimes(element);
    return element;
  }

 private:
  void AppendTimes(ElementNode* element) const {
    Tamber::Xml::AppendNewText(Tamber::Xml::AppendNewElement(element, Wire::kWsu.prefix, "Created"),
                               DateTimeFormatter(_created));
    Tamber::Xml::AppendNewText(Tamber::Xml::AppendNewElement(element, Wire::kWsu.prefix, "Expires"),
                               DateTimeFormatter(_expires));
  }

  BuilderPtr _root;
  Tamber::System::DateTime _created;
  Tamber::System::DateTime _expires;
};

// The root of every RST body, declaring the WS-Trust prefix itself.
boost::shared_ptr<XMLCompositeBuilder> RequestSecurityTokenBuilder(std::initializer_list<BuilderPtr> children) {
  // Built once on first call, and C++ guarantees a single initialisation even when threads call
  // concurrently. The composite made below gives each request its own children list over this one
  // root.
  static const BuilderPtr kRoot =
      ElementBuilder(Wire::kWsTrust.prefix, "RequestSecurityToken", {Wire::Declaration(Wire::kWsTrust)});
  return CompositeBuilder(kRoot, children);
}

// Returns a reference to one of the two statics, so callers share the same builder rather than
// getting a copy.
const BuilderPtr& KeyTypeBuilder(SamlToken::ConfirmationType confirmation) {
  static const BuilderPtr kPublicKey = WstTextElement("KeyType", Wire::kKeyTypePublicKey);
  static const BuilderPtr kBearer = WstTextElement("KeyType", Wire::kKeyTypeBearer);
  switch (confirmation) {
    case SamlToken::CONFIRM_HOLDER_OF_KEY:
      return kPublicKey;
    case SamlToken::CONFIRM_BEARER:
      return kBearer;
  }
  // Reached only when `confirmation` holds neither enumerator; the bearer value after it gives
  // that path a result if the check returns.
  TAMBER_VERIFY_TEXT(false, "false");
  return kBearer;
}

// now + seconds on the microsecond clock; an end past the clock's range is refused rather than
// wrapped around.
Tamber::System::DateTime AddSecondsToDate(const Tamber::System::DateTime& date, long long seconds) {
  // With seconds = 600: micros = 600,000,000, and end = now in microseconds plus that. Both steps
  // are checked, so a value near the int64 limit (about 9.2e12 seconds) is refused rather than
  // wrapped.
  int64_t micros = 0;
  int64_t end = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(seconds), int64_t(1000000), &micros) ||
      __builtin_add_overflow(date.GetUtcTime(), micros, &end)) {
    throw Tamber::InvalidArgumentException("Token lifetime of " + boost::lexical_cast<std::string>(seconds) +
                                           " seconds ends beyond the range of the clock");
  }
  // The sum is turned back into a DateTime only after both overflow checks have passed.
  return Tamber::System::DateTimeFromUtc(end, false);
}

}  // namespace

// --- WS-Security header ---

BuilderPtr WsSecurityHeaderBuilder(int timestampMinutes) {
  static const BuilderPtr kSecurity = ElementBuilder(Wire::kWsse.prefix, "Security", {Wire::Declaration(Wire::kWsse)});
  // The timestamp is the first child of wsse:Security. Callers that add children by wrapping the
  // result in a composite get them after it.
  return CompositeBuilder(kSecurity, {WssuTimestampBuilder(timestampMinutes)});
}

BuilderPtr WssuTimestampBuilder(int timestampMinutes) {
  // Read once here and shared by Created and the expiry, so Expires − Created is exactly
  // `timestampMinutes`.
  const Tamber::System::DateTime now = Tamber::System::GetUtcDateTime();
  const Tamber::System::DateTime expires = AddMinutesToDate(now, timestampMinutes);
  static const BuilderPtr kTimestamp = ElementBuilder(Wire::kWsu.prefix, "Timestamp", {Wire::Declaration(Wire::kWsu)});
  // The times are fixed now, at the factory call, so every build of this builder writes the same
  // Created and Expires.
  return boost::make_shared<TimeRangeBuilder>(kTimestamp, now, expires);
}

BuilderPtr WsseUsernameTokenBuilder(const std::string& userName) {
  return CompositeBuilder(ElementBuilder(Wire::kWsse.prefix, "UsernameToken", {Wire::Declaration(Wire::kWsse)}),
                          {TextElementBuilder(Wire::kWsse.prefix, "Username", userName)});
}

BuilderPtr WsseUsernameTokenBuilder(const std::string& userName, const std::string& password) {
  // Uses the username-only token as the root of a new composite, so Password is appended after
  // Username inside the same UsernameToken element.
  return CompositeBuilder(
      WsseUsernameTokenBuilder(userName),
      {TextElementBuilder(Wire::kWsse.prefix, "Password", {{"Type", Wire::kPasswordText}}, password)});
}

BuilderPtr WssuLifetimeBuilder(long long lifetimeSeconds) {
  const Tamber::System::DateTime now = Tamber::System::GetUtcDateTime();
  // May throw InvalidArgumentException before any builder is made, when now plus the lifetime
  // overflows the clock.
  const Tamber::System::DateTime expires = AddSecondsToDate(now, lifetimeSeconds);
  // wst:Lifetime declares the wsu prefix itself because its children are wsu:Created and
  // wsu:Expires.
  static const BuilderPtr kLifetime =
      ElementBuilder(Wire::kWsTrust.prefix, "Lifetime", {Wire::Declaration(Wire::kWsu)});
  return boost::make_shared<TimeRangeBuilder>(kLifetime, now, expires);
}

// --- WS-Trust bodies ---

boost::shared_ptr<XMLCompositeBuilder> CommonAcquireSecurityTokenBuilder(SamlToken::ConfirmationType confirmation,
                                                                         const TokenSpec& spec) {
  static const BuilderPtr kTokenType = WstTextElement("TokenType", Wire::kTokenTypeSaml20);
  static const BuilderPtr kRequestType = WstTextElement("RequestType", Wire::kRequestTypeIssue);
  // Indexed by the bool below: false selects element 0 and true selects element 1.
  static const BuilderPtr kDelegatable[] = {WstTextElement("Delegatable", BooleanText(false)),
                                            WstTextElement("Delegatable", BooleanText(true))};
  // The fixed order here is TokenType, RequestType, KeyType, Lifetime, Renewing, Delegatable. The
  // optional children added below always come after them.
  boost::shared_ptr<XMLCompositeBuilder> rst = RequestSecurityTokenBuilder({
      kTokenType,
      kRequestType,
      KeyTypeBuilder(confirmation),
      WssuLifetimeBuilder(spec.tokenLifetimeSec),
      WstRenewingBuilder(spec.renewable),
      kDelegatable[spec.delegable],
  });
  // delegateTo is tested before it is dereferenced. It is present only when the token is issued on
  // another principal's behalf.
  if (spec.delegateTo) {
    rst->Add(WstDelegateToBuilder(*spec.delegateTo));
  }
  // An empty set adds no wst:Participants at all, rather than an empty element.
  if (!spec.audienceRestriction.empty()) {
    rst->Add(WstParticipantsBuilders(spec.audienceRestriction));
  }
  if (!spec.advice.empty()) {
    rst->Add(RsaAdviceSetBuilder(spec.advice));
  }
  return rst;
}

BuilderPtr AcquireSecurityTokenBuilder(SamlToken::ConfirmationType confirmation, const TokenSpec& spec) {
  boost::shared_ptr<XMLCompositeBuilder> rst = CommonAcquireSecurityTokenBuilder(confirmation, spec);
  // UseKey's Sig attribute names the same id that SignSoapMessage later puts on ds:Signature. It
  // is left out under delegation, and ExchangeSecurityTokenBuilder leaves it out entirely.
  if (confirmation == SamlToken::CONFIRM_HOLDER_OF_KEY && !spec.delegateTo) {
    static const BuilderPtr kUseKey =
        ElementBuilder(Wire::kWsTrust.prefix, "UseKey", {{"Sig", Wire::kHolderOfKeyProofSignatureId}});
    rst->Add(kUseKey);
  }
  return rst;
}

BuilderPtr ExchangeSecurityTokenBuilder(SamlToken::ConfirmationType confirmation, const TokenSpec& spec) {
  return CommonAcquireSecurityTokenBuilder(confirmation, spec);
}

BuilderPtr RenewSecurityTokenBuilder(const SamlToken& token, long long lifetimeSeconds) {
  // A renew request is built only for holder-of-key tokens.
  TAMBER_VERIFY_TEXT(token.GetConfirmationMethod() == SamlToken::CONFIRM_HOLDER_OF_KEY,
                     "token.GetConfirmationMethod() == SamlToken::CONFIRM_HOLDER_OF_KEY");
  // The token's assertion is placed inside wst:RenewTarget so the service knows which token to
  // renew.
  BuilderPtr renewTarget =
      CompositeBuilder(ElementBuilder(Wire::kWsTrust.prefix, "RenewTarget"), {InsertSamlTokenBuilder(token)});
  return RequestSecurityTokenBuilder({
      WstTextElement("TokenType", Wire::kTokenTypeSaml20),
      WstTextElement("RequestType", Wire::kRequestTypeRenew),
      WssuLifetimeBuilder(lifetimeSeconds),
      renewTarget,
  });
}

BuilderPtr ValidateSecurityTokenBuilder(const SamlToken& token) {
  // ValidateTarget wraps the token the same way RenewTarget does; the requested type is the status
  // token, not SAML 2.0.
  BuilderPtr validateTarget =
      CompositeBuilder(ElementBuilder(Wire::kWsTrust.prefix, "ValidateTarget"), {InsertSamlTokenBuilder(token)});
  return RequestSecurityTokenBuilder({
      WstTextElement("TokenType", Wire::kTokenTypeStatus),
      WstTextElement("RequestType", Wire::kRequestTypeValidate),
      validateTarget,
  });
}

BuilderPtr WstRenewingBuilder(bool renewable) {
  // Both variants carry OK="false"; only Allow follows `renewable`, which indexes the array as 0
  // or 1.
  static const BuilderPtr kRenewing[] = {
      ElementBuilder(Wire::kWsTrust.prefix, "Renewing", {{"Allow", BooleanText(false)}, {"OK", "false"}}),
      ElementBuilder(Wire::kWsTrust.prefix, "Renewing", {{"Allow", BooleanText(true)}, {"OK", "false"}})};
  return kRenewing[renewable];
}

BuilderPtr WstDelegateToBuilder(const std::string& delegateTo) {
  // Uses the username-only UsernameToken: the delegate is named without a password.
  return CompositeBuilder(ElementBuilder(Wire::kWsTrust.prefix, "DelegateTo"), {WsseUsernameTokenBuilder(delegateTo)});
}

// A std::set gives one Participant per distinct address, in sorted order.
BuilderPtr WstParticipantsBuilders(const std::set<std::string>& participants) {
  boost::shared_ptr<XMLCompositeBuilder> result = CompositeBuilder(
      ElementBuilder(Wire::kWsTrust.prefix, "Participants", {Wire::Declaration(Wire::kWsAddressing)}), {});
  for (const std::string& participant : participants) {
    result->Add(WstParticipantBuilder(participant));
  }
  return result;
}

BuilderPtr WstParticipantBuilder(const std::string& address) {
  return CompositeBuilder(ElementBuilder(Wire::kWsTrust.prefix, "Participant"),
                          {WsaEndpointAddressReferenceBuilder(address)});
}

BuilderPtr WsaEndpointAddressReferenceBuilder(const std::string& address) {
  return CompositeBuilder(ElementBuilder(Wire::kWsAddressing.prefix, "EndpointReference"),
                          {TextElementBuilder(Wire::kWsAddressing.prefix, "Address", address)});
}

// Base64Encode writes padded text with no line breaks.
BuilderPtr WstSPNegoBinExchangeBuilder(const std::vector<unsigned char>& leg) {
  return TextElementBuilder(Wire::kWsTrust.prefix, "BinaryExchange",
                            {{"EncodingType", Wire::kBase64Binary}, {"ValueType", Wire::kSpnegoValueType}},
                            Tamber::StringUtil::Base64Encode(leg));
}

XMLBodyBuilderInitialSPNego::XMLBodyBuilderInitialSPNego(SamlToken::ConfirmationType confirmation,
                                                         const TokenSpec& spec, const std::vector<unsigned char>& leg)
    : _confirmation(confirmation), _spec(spec), _leg(leg) {}

void XMLBodyBuilderInitialSPNego::build(Ref<ElementNode>& out) const {
  // A new issue RST is made on every build, so its Lifetime and Timestamp-free body get fresh
  // times. BinaryExchange is appended after all of its children, including UseKey.
  CompositeBuilder(AcquireSecurityTokenBuilder(_confirmation, _spec), {WstSPNegoBinExchangeBuilder(_leg)})->build(out);
  // Set on the root after it is built; each build gets a new urn:uuid context.
  out->SetAttribute("Context", "urn:uuid:" + Tamber::StringUtil::GenerateUuid());
}

XMLBodyBuilderContinuedSPNego::XMLBodyBuilderContinuedSPNego(const std::string& contextId,
                                                             const std::vector<unsigned char>& leg)
    : _contextId(contextId), _leg(leg) {}

void XMLBodyBuilderContinuedSPNego::build(Ref<ElementNode>& out) const {
  // No declaration of its own: the enclosing soapenv:Body binds the WS-Trust prefix.
  CompositeBuilder(ElementBuilder(Wire::kWsTrust.prefix, "RequestSecurityTokenResponse"),
                   {WstSPNegoBinExchangeBuilder(_leg)})
      ->build(out);
  // Reuses the context id the service returned in the previous leg, which ties this leg to that
  // negotiation.
  out->SetAttribute("Context", _contextId);
}

// --- Advice ---

BuilderPtr RsaAdviceSetBuilder(const std::vector<Advice>& advice) {
  // The xsi and xs prefixes declared here are the ones RsaAttributeBuilder writes into
  // xsi:type="xs:string", so they must stay declared on this ancestor.
  boost::shared_ptr<XMLCompositeBuilder> result = CompositeBuilder(
      ElementBuilder(Wire::kRsaAdvice.prefix, "AdviceSet",
                     {Wire::Declaration(Wire::kRsaAdvice), Wire::Declaration(Wire::kSaml),
                      Wire::Declaration(Wire::kXmlSchema), Wire::Declaration(Wire::kXmlSchemaInstance)}),
      {});
  for (const Advice& entry : advice) {
    result->Add(RsaAdviceBuilder(entry));
  }
  return result;
}

BuilderPtr RsaAdviceBuilder(const Advice& advice) {
  boost::shared_ptr<XMLCompositeBuilder> result =
      CompositeBuilder(ElementBuilder(Wire::kRsaAdvice.prefix, "Advice", {{"AdviceSource", advice.source}}), {});
  for (const AdviceAttribute& attribute : advice.attributes) {
    result->Add(RsaAttributeBuilder(attribute));
  }
  return result;
}

BuilderPtr RsaAttributeBuilder(const AdviceAttribute& attribute) {
  boost::shared_ptr<XMLCompositeBuilder> result =
      CompositeBuilder(ElementBuilder(Wire::kRsaAdvice.prefix, "Attribute", {{"Name", attribute.name}}), {});
  // The attribute name and value are built from the prefixes, which is why they only resolve
  // inside an AdviceSet that declares them.
  const std::string typeAttribute = std::string(Wire::kXmlSchemaInstance.prefix) + ":type";
  const std::string stringType = std::string(Wire::kXmlSchema.prefix) + ":string";
  for (const std::string& value : attribute.values) {
    result->Add(TextElementBuilder(Wire::kRsaAdvice.prefix, "AttributeValue", {{typeAttribute, stringType}}, value));
  }
  return result;
}

}  // namespace SsoClient
