/*
 * Reads a signed SAML 2.0 Assertion element from a parsed XML tree into SamlAssertionType
 * structures, and throws ParseException at the first element, attribute or content that the fixed
 * layout does not allow. Each Parse reader takes a ContentIterator on its element and checks the
 * name, namespace and attribute set. It then walks the children in a set order with a child
 * iterator and finally moves the caller's iterator to the next sibling. Each TryParse reader
 * returns without touching anything when the current element is not its own, so a caller can try
 * several in turn. ParseSamlAssertionElement drives the whole walk and ends by requiring that the
 * signature fixes the xsi:type prefix bindings the readers relied on. Here the signature is only
 * read and checked to reference the assertion; cryptographic verification is left to
 * ValidateSignature in SamlTokenImpl.cpp.
 */
#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/numeric/conversion/cast.hpp>
#include <cstring>
#include <string_view>
#include <utility>

#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlAssertion.h"
#include "ssoClient/SamlConstants.h"
#include "tamber/Panic.h"
#include "tamber/StringUtil.h"

using Tamber::Xml::AttributeView;
using Tamber::Xml::NodeView;
using Tamber::Xml::QName;
using Tamber::Xml::Security::Signature;

namespace SsoClient {

namespace {

// The xsi:type attribute itself, listed as the one required attribute of each element told apart
// by type.
const QName kXsiType(Saml::kXsiNs, "type");
// The resolved xsi:type values that select the typed readers: holder-of-key confirmation data, the
// delegation Condition and the renew Condition.
const QName kKeyInfoConfirmationDataQName(Saml::kSamlNs, Saml::kKeyInfoConfirmationDataType);
const QName kDelegationRestrictionQName(Saml::kDelegationNs, Saml::kDelegationRestrictionType);
const QName kRenewRestrictionQName(Saml::kRsaExtensionNs, Saml::kRenewRestrictionType);
// The attribute lists the typed elements allow, made once.
const std::vector<QName> kXsiTypeOnly{kXsiType};
// An empty optional list, so the delegation Condition may carry nothing besides xsi:type.
const std::vector<QName> kNoAttributes;
// Attribute names without a prefix have no namespace, so these QNames use an empty namespace
// through LocalName.
const std::vector<QName> kNotOnOrAfterOnly{LocalName("NotOnOrAfter")};
const std::vector<QName> kRenewRestrictionAttributes{LocalName("Count"), LocalName("Postdatable"),
                                                     LocalName("RenewExpired")};

// Declared noreturn so that callers such as RequireAttribute need no return value after calling
// it.
[[noreturn]] void ThrowMissingAttribute(NodeView e, const std::string& attribute) {
  throw ParseException("Node '" + e.GetLocalName() + " is missing required attribute '" + attribute + "'");
}

// Fails with `message` unless the iterator has run past the last accepted child.
void RequireEnd(const ContentIterator& it, const char* message) {
  if (!it.AtEnd()) throw ParseException(message);
}

// Fails unless the element at `it` has exactly one accepted child, a text node.
void RequireOnlyText(const ContentIterator& it) {
  // `next` is a copy because MoveToSibling changes its iterator, and `child` must still be checked
  // as the first child.
  const ContentIterator child = it.GetChild();
  ContentIterator next = child;
  // Three failures share one message: no accepted child at all, a first child that is not text, or
  // a second accepted child after it.
  if (child.AtEnd() || !child.GetNode().IsText() || !next.MoveToSibling().AtEnd()) {
    throw ParseException("Element '" + it.GetElement().GetLocalName() +
                         "' must only have textual content (but has extra children or is empty).");
  }
}

// RequireTextualContent without a copy in the usual case: the text where it lies in the tree
// when it is the element's only child, else (split by comments) joined into `storage`.
const char* RequireTextualContentInPlace(const ContentIterator& it, std::string& storage) {
  RequireOnlyText(it);
  // The check on the raw tree can differ from the iterator's view: only a lone raw text child is
  // returned in place, and the returned pointer stays valid while the tree lives.
  const NodeView first = it.GetNode().GetFirstChild();
  if (first.IsText() && first.GetNextSibling().IsNull()) return first.GetText();
  // Otherwise the pieces are joined into `storage`, so the caller must keep `storage` alive for as
  // long as it uses the result.
  storage = GetJoinedText(it.GetNode());
  return storage.c_str();
}

// An attribute that is present but empty is returned as an empty string; only a missing attribute
// throws.
std::string RequireAttribute(NodeView e, const char* name) {
  std::string value;
  if (!e.GetAttribute(name, value)) ThrowMissingAttribute(e, name);
  return value;
}

// The xsi:type of `e` resolved against the default namespace in scope, where it lies (or in
// `storage`); false when absent.
bool FindXsiType(NodeView e, std::string& storage, const char*& namespaceUri, const char*& localName) {
  // `value` may point into `storage`, so the resolved pointers are only good while the caller's
  // `storage` lives.
  const char* value = e.GetAttributeText(Saml::kXsiNs, "type", storage);
  if (value == nullptr) return false;
  // With no default namespace declared, an unprefixed type resolves against the empty namespace
  // and therefore matches none of the typed QNames.
  const char* defaultNamespace = e.FindNamespace("");
  ResolveQNameInPlace(e, value, defaultNamespace != nullptr ? defaultNamespace : "", namespaceUri, localName);
  return true;
}

bool GetXsiType(NodeView e, QName& type) {
  std::string storage;
  const char* namespaceUri;
  const char* localName;
  if (!FindXsiType(e, storage, namespaceUri, localName)) return false;
  // The QName is built here, before `storage` goes out of scope, because the resolved pointers may
  // point into it.
  type = QName(namespaceUri, localName);
  return true;
}

// xsi:type values are QNames, and the exclusive canonical form signs the binding of a prefix used
// in an attribute value only when the prefix is listed as inclusive or used by the element's own
// name: otherwise a declaration added after signing changes what the type means. The types the
// reader interprets must be read through bindings the signature fixes.
void RequireSignedTypeBinding(NodeView e, const Tamber::Xml::Security::Signature& signature) {
  std::string storage;
  const char* value = e.GetAttributeText(Saml::kXsiNs, "type", storage);
  // An element without xsi:type has no type binding to protect.
  if (value == nullptr) return;
  const char* colon = std::strchr(value, ':');
  // The prefix is the text before the first colon, for example "del" in
  // "del:DelegationRestrictionType", and it is empty for an unprefixed value that uses the default
  // namespace.
  const std::string prefix = colon == nullptr ? "" : std::string(value, colon);
  if (!signature.SignsPrefixBinding(e.AsElement(), prefix)) {
    throw ParseException("The namespace of xsi:type '" + std::string(value) + "' on element '" + e.GetLocalName() +
                         "' is not covered by the signature");
  }
}

// The elements whose xsi:type the reader interprets: Subject/SubjectConfirmation/
// SubjectConfirmationData and Conditions/Condition.
void RequireSignedTypeBindings(const ContentIterator& assertion, const Tamber::Xml::Security::Signature& signature) {
  // This runs only after the full parse, so the structure is known to be valid. Under Conditions
  // each Condition is checked; under Subject every child of each SubjectConfirmation is checked,
  // and a NameID without xsi:type simply passes.
  for (ContentIterator child = assertion.GetChild(); !child.AtEnd(); child.MoveToSibling()) {
    const NodeView e = child.GetElement();
    const bool subject = ElementQNameIs(e, "Subject", Saml::kSamlNs);
    if (!subject && !ElementQNameIs(e, "Conditions", Saml::kSamlNs)) continue;
    for (ContentIterator inner = child.GetChild(); !inner.AtEnd(); inner.MoveToSibling()) {
      const NodeView condition = inner.GetElement();
      if (!subject) {
        if (ElementQNameIs(condition, "Condition", Saml::kSamlNs)) RequireSignedTypeBinding(condition, signature);
        continue;
      }
      if (!ElementQNameIs(condition, "SubjectConfirmation", Saml::kSamlNs)) continue;
      for (ContentIterator data = inner.GetChild(); !data.AtEnd(); data.MoveToSibling()) {
        RequireSignedTypeBinding(data.GetElement(), signature);
      }
    }
  }
}

// Reads a textual child element `localName` (SAML) and moves past it.
void ParseTextElement(ContentIterator& it, const char* localName, std::string& text) {
  RequireElementQName(it.GetElement(), localName, Saml::kSamlNs);
  RequireTextualContent(it, text);
  // The caller's iterator moves only after the content checks succeed.
  it.MoveToSibling();
}

void ParseAudienceRestrictionContent(ContentIterator it, AudienceRestrictionType& restriction) {
  // The do-while makes the first child go through ParseTextElement unconditionally, so an
  // AudienceRestriction without a valid first Audience fails.
  do {
    std::string audience;
    ParseTextElement(it, "Audience", audience);
    restriction.audience.insert(std::move(audience));
  } while (!it.AtEnd());
}

}  // namespace

// ---- Strictness checks ---------------------------------------------------------------------

QName LocalName(const char* name) { return QName("", name); }

// Returns false for text and other non-element nodes instead of throwing, which lets the TryParse
// readers probe.
bool ElementQNameIs(NodeView e, const char* localName, const char* ns) {
  return e.IsElement() && e.HasName(ns, localName);
}

// False when xsi:type is absent; otherwise both the resolved namespace and the local name must
// match.
bool ElementXsiTypeIs(NodeView e, const QName& type) {
  std::string storage;
  const char* namespaceUri;
  const char* localName;
  return FindXsiType(e, storage, namespaceUri, localName) && type.GetNamespace() == namespaceUri &&
         type.GetLocalName() == localName;
}

void RequireElementQName(NodeView e, const char* localName, const char* ns) {
  if (e.IsElement() && e.HasName(ns, localName)) return;
  // A wrong local name, or a node that is not an element, reports "not found"; only a matching
  // local name in another namespace reports the namespace.
  if (!e.IsElement() || e.GetLocalName() != localName) {
    throw ParseException(std::string("Expected element '") + localName + "' not found.");
  }
  throw ParseException("Element '" + e.GetLocalName() + "' has unexpected namespace");
}

void RequireElementAttributesNames(NodeView e, std::initializer_list<const char*> required,
                                   std::initializer_list<const char*> optional) {
  // Required names are checked first, so a missing attribute is reported before any unexpected
  // one.
  for (const char* name : required) {
    if (!e.HasAttribute(name)) ThrowMissingAttribute(e, name);
  }
  const auto listed = [](std::initializer_list<const char*> list, AttributeView attribute) {
    // Names are compared as written, prefix included, so "x:Format" does not match "Format".
    return std::any_of(list.begin(), list.end(),
                       [attribute](const char* listedName) { return attribute.HasQualifiedName(listedName); });
  };
  for (AttributeView attribute = e.GetFirstAttribute(); !attribute.IsNull(); attribute = attribute.GetNext()) {
    if (!listed(required, attribute) && !listed(optional, attribute)) {
      throw ParseException("Unexpected attributes on element '" + e.GetLocalName() + "'");
    }
  }
}

void RequireElementAttributesQNames(NodeView e, const std::vector<QName>& required,
                                    const std::vector<QName>& optional) {
  // Qualified names are collected first so that they can be sorted before they are checked.
  boost::container::small_vector<std::string, 4> names;
  for (AttributeView attribute = e.GetFirstAttribute(); !attribute.IsNull(); attribute = attribute.GetNext()) {
    names.push_back(attribute.GetQualifiedName());
  }
  // In name order, so that the attribute reported does not depend on the order they were written in.
  std::sort(names.begin(), names.end());
  // Marked per required name: two spellings of one QName (two prefixes bound to one namespace) count once.
  boost::container::small_vector<bool, 4> found(required.size(), false);
  for (const std::string& name : names) {
    const char* namespaceUri;
    const char* localName;
    // Each written name is resolved with an empty default namespace, because an unprefixed
    // attribute belongs to no namespace.
    ResolveQNameInPlace(e, name.c_str(), "", namespaceUri, localName);
    const auto isThisName = [namespaceUri, localName](const QName& qname) {
      return qname.GetNamespace() == namespaceUri && qname.GetLocalName() == localName;
    };
    bool isRequired = false;
    // There is no break after a match, so every required entry equal to this QName is marked.
    for (size_t i = 0; i < required.size(); ++i) {
      if (!isThisName(required[i])) continue;
      found[i] = true;
      isRequired = true;
    }
    // A name matching neither list throws at once, and because of the sort the first such name in
    // order is the one reported.
    if (!isRequired && std::none_of(optional.begin(), optional.end(), isThisName)) {
      throw ParseException("Unexpected attribute '" + QName(namespaceUri, localName).ToString() + "' on element '" +
                           e.GetLocalName() + "'");
    }
  }
  // Every required QName was seen, so nothing is missing.
  if (std::find(found.begin(), found.end(), false) == found.end()) return;

  std::string ignored;
  // Otherwise it looks up each required QName by namespace and local name and reports the first
  // one absent. The verify states that this lookup agrees with the `found` marks.
  auto missing = std::find_if(required.begin(), required.end(), [&](const QName& name) {
    return !e.GetAttribute(name.GetNamespace().c_str(), name.GetLocalName().c_str(), ignored);
  });
  TAMBER_VERIFY_TEXT(missing != required.end(), "missing != required.end()");
  ThrowMissingAttribute(e, missing->ToString());
}

void RequireNoAttributes(NodeView e) { RequireElementAttributesNames(e, {}, {}); }

void RequireEmptyElement(ContentIterator it) {
  // Uses the iterator's notion of an accepted child, so whatever ContentIterator skips does not
  // count as content.
  if (!it.GetChild().AtEnd()) {
    throw ParseException("Element '" + it.GetElement().GetLocalName() + "' must be empty");
  }
}

void RequireTextualContent(ContentIterator it, std::string& text) {
  RequireOnlyText(it);
  // The text is always copied here; RequireTextualContentInPlace avoids the copy for a lone text
  // child.
  text = GetJoinedText(it.GetNode());
}

void GetDateAttribute(NodeView e, const char* name, Tamber::System::DateTime& date) {
  std::string storage;
  // A missing attribute is parsed as empty text, so it gets the same handling as an empty value.
  const char* value = e.GetAttributeText(name, storage);
  try {
    date = Tamber::System::DateTime(value != nullptr ? value : "");
  } catch (const Tamber::DateTimeFormatException&) {
    // Only format errors are turned into ParseException; other exceptions from DateTime pass
    // through unchanged.
    throw ParseException(e.GetLocalName() + "/@" + name + " is not a date");
  }
}

void GetBoolAttribute(NodeView e, const char* name, bool& value) {
  std::string text;
  e.GetAttribute(name, text);
  // Matching ignores case, so "TRUE" gives true. A missing attribute leaves `text` empty and fails
  // as not a Boolean.
  text = Tamber::StringUtil::ToLower(text);
  if (text == "1" || text == "true") {
    value = true;
  } else if (text == "0" || text == "false") {
    value = false;
  } else {
    throw ParseException(e.GetLocalName() + "/@" + name + " is not a Boolean");
  }
}

void GetULongOptionalAttribute(NodeView e, const char* name, boost::optional<unsigned long long>& value) {
  std::string text;
  // A missing attribute leaves `value` unchanged, normally empty.
  if (!e.GetAttribute(name, text)) return;
  try {
    // Parsing goes through signed long long and then numeric_cast. For example "5" gives 5, "-1"
    // fails the range cast, and text beyond the long long range fails lexical_cast. Both failures
    // derive from std::bad_cast.
    value = boost::numeric_cast<unsigned long long>(boost::lexical_cast<long long>(text));
  } catch (const std::bad_cast&) {
    throw ParseException(e.GetLocalName() + "/@" + name + " is not a non-negative integer.");
  }
}

// ---- Element readers -----------------------------------------------------------------------

void ParseNameIDType(const ContentIterator& it, NameIDType& nameId) {
  const NodeView e = it.GetElement();
  // Format is required but its value is not checked here; ParseSamlNameId accepts only the UPN
  // format later.
  RequireElementAttributesNames(e, {"Format"}, {});
  nameId.format = RequireAttribute(e, "Format");
  // The iterator is not moved here; each caller moves it itself.
  RequireTextualContent(it, nameId.value);
}

void ParseSamlAssertionElement(ContentIterator& it, SamlAssertionType& assertion) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "Assertion", Saml::kSamlNs);
  // Only these three attributes are allowed. Any namespace declarations on the element count as
  // attributes only if GetFirstAttribute lists them.
  RequireElementAttributesNames(e, {"Version", "ID", "IssueInstant"}, {});
  assertion.version = RequireAttribute(e, "Version");
  assertion.id = RequireAttribute(e, "ID");
  GetDateAttribute(e, "IssueInstant", assertion.issueInstant);

  // The children must come in exactly this order. Advice is the one optional element in the
  // middle, and AttributeStatement is optional at the end.
  ContentIterator child = it.GetChild();
  ParseSamlIssuerElement(child, assertion.issuer);
  ParseTokenSignature(child, e, assertion.signature);
  ParseSubjectElement(child, assertion.subject);
  ParseConditionsElement(child, assertion.conditions);
  TryParseAdviceElement(child, assertion.advice);
  ParseAuthnStatementElement(child, assertion.authnStatement);
  // Whatever follows AuthnStatement is handed to the AttributeStatement reader, which rejects any
  // other element name.
  if (!child.AtEnd()) {
    assertion.attributeStatement = AttributeStatementType();
    ParseAttributeStatementElement(child, *assertion.attributeStatement);
  }
  RequireEnd(child, "Unexpected elements under Assertion");
  // The binding check uses `it`, which is still on the Assertion. It relies on assertion.signature
  // having been set by ParseTokenSignature, which throws rather than leave it empty.
  RequireSignedTypeBindings(it, *assertion.signature);
  it.MoveToSibling();
}

void ParseTokenSignature(ContentIterator& it, NodeView assertion, Tamber::Ref<Signature>& signature) {
  const NodeView signatureElement = it.GetElement();
  // The Signature must be the second child, directly after Issuer.
  if (!signatureElement.IsElement()) throw ParseException("Expected element ds:Signature not found");
  try {
    Tamber::Xml::Security::CreateSignatureFromDom(assertion.AsElement(), signatureElement.AsElement(), signature);
  } catch (const Tamber::Xml::Security::XmlSecurityException& e) {
    // Syntax errors, and any other failure to read the signature, are a malformed token.
    throw ParseException(std::string("Signature syntax error: ") + e.what());
  }

  std::string storage;
  const char* id = assertion.GetAttributeText("ID", storage);
  // ID was already required by ParseSamlAssertionElement; the fallback to empty text only keeps
  // the view well formed.
  const std::string_view ownId(id != nullptr ? id : "");
  const auto& references = signature->GetReferences();
  const bool coversToken = std::any_of(references.begin(), references.end(), [ownId](const auto& reference) {
    const std::string& uri = reference->GetURI();
    // A reference covers the token when its URI is empty, meaning the whole document, or is "#"
    // followed by the ID; for ID "_a1" that is "#_a1".
    return uri.empty() || (uri[0] == '#' && std::string_view(uri).substr(1) == ownId);
  });
  if (!coversToken) throw ParseException("Token's signature must cover the entire token");
  it.MoveToSibling();
}

void ParseSamlIssuerElement(ContentIterator& it, NameIDType& issuer) {
  RequireElementQName(it.GetElement(), "Issuer", Saml::kSamlNs);
  ParseNameIDType(it, issuer);
  it.MoveToSibling();
}

void ParseSubjectElement(ContentIterator& it, SubjectType& subject) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "Subject", Saml::kSamlNs);
  RequireNoAttributes(e);
  ContentIterator child = it.GetChild();
  ParseSubjectNameIdElement(child, subject.nameId);
  ParseSubjectConfirmationElement(child, subject.subjectConfirmation);
  // Subject holds exactly a NameID followed by one SubjectConfirmation.
  RequireEnd(child, "Unexpected elements after SubjectConfirmation");
  it.MoveToSibling();
}

void ParseSubjectNameIdElement(ContentIterator& it, NameIDType& nameId) {
  RequireElementQName(it.GetElement(), "NameID", Saml::kSamlNs);
  ParseNameIDType(it, nameId);
  it.MoveToSibling();
}

void ParseSubjectConfirmationElement(ContentIterator& it, SubjectConfirmationType& confirmation) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "SubjectConfirmation", Saml::kSamlNs);
  RequireElementAttributesNames(e, {"Method"}, {});
  const std::string method = RequireAttribute(e, "Method");
  // Only the bearer and holder-of-key URIs are accepted, and the choice decides how
  // SubjectConfirmationData is read.
  if (method == Saml::kConfirmationBearer) {
    confirmation.method = SamlToken::CONFIRM_BEARER;
  } else if (method == Saml::kConfirmationHolderOfKey) {
    confirmation.method = SamlToken::CONFIRM_HOLDER_OF_KEY;
  } else {
    throw ParseException("Unknown subject confirmation method: '" + method + "'");
  }

  ContentIterator child = it.GetChild();
  // An optional NameID before the data holds the delegate id, which CheckDelegation later compares
  // with the last Delegate.
  if (ElementQNameIs(child.GetElement(), "NameID", Saml::kSamlNs)) {
    NameIDType delegateId;
    ParseNameIDType(child, delegateId);
    confirmation.nameId = delegateId;
    child.MoveToSibling();
  } else {
    // The reset clears a delegate id that could remain from an earlier use of `confirmation`.
    confirmation.nameId.reset();
  }
  ParseSubjectConfirmationDataElement(child, confirmation);
  RequireEnd(child, "Unexpected elements after SubjectConfirmationData");
  it.MoveToSibling();
}

void ParseSubjectConfirmationDataElement(ContentIterator& it, SubjectConfirmationType& confirmation) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "SubjectConfirmationData", Saml::kSamlNs);
  SubjectConfirmationDataType& data = confirmation.subjectConfirmationData;
  // Bearer data must be empty and carry only NotOnOrAfter. Holder-of-key data must carry xsi:type,
  // may carry NotOnOrAfter, and must hold a KeyInfo.
  if (confirmation.method == SamlToken::CONFIRM_BEARER) {
    RequireEmptyElement(it);
    RequireElementAttributesNames(e, {"NotOnOrAfter"}, {});
    GetDateAttribute(e, "NotOnOrAfter", data.notOnOrAfter);
  } else {
    RequireElementAttributesQNames(e, kXsiTypeOnly, kNotOnOrAfterOnly);
    QName type;
    // The return value is ignored because the check at 382 already required xsi:type to be
    // present.
    GetXsiType(e, type);
    if (type != kKeyInfoConfirmationDataQName) {
      throw ParseException("Invalid SubjectConfirmationData type: '" + type.ToString() + "'");
    }
    ContentIterator child = it.GetChild();
    ParseSubjectConfirmationDataKeyInfoElement(child, data);
    RequireEnd(child, "Unexpected elements after SubjectConfirmationData/KeyInfo");
  }
  it.MoveToSibling();
}

void ParseSubjectConfirmationDataKeyInfoElement(ContentIterator& it, SubjectConfirmationDataType& data) {
  const NodeView keyInfo = it.GetElement();
  RequireElementQName(keyInfo, "KeyInfo", Saml::kDsigNs);
  RequireNoAttributes(keyInfo);

  // KeyInfo, X509Data and X509Certificate must each be the single child of its parent, and none
  // may have attributes.
  ContentIterator x509Data = it.GetChild();
  RequireElementQName(x509Data.GetElement(), "X509Data", Saml::kDsigNs);
  RequireNoAttributes(x509Data.GetElement());

  ContentIterator x509Certificate = x509Data.GetChild();
  RequireElementQName(x509Certificate.GetElement(), "X509Certificate", Saml::kDsigNs);
  RequireNoAttributes(x509Certificate.GetElement());
  std::string joined;
  // `base64` points into the tree or into `joined`; both outlive its use in the certificate call
  // below.
  const char* base64 = RequireTextualContentInPlace(x509Certificate, joined);
  // MoveToSibling returns the moved iterator, so each RequireEnd checks that the certificate and
  // the X509Data have no sibling after them.
  RequireEnd(x509Certificate.MoveToSibling(), "Unexpected elements after X509Certificate");
  RequireEnd(x509Data.MoveToSibling(), "Unexpected elements after X509Data");

  // Failures to decode or read the certificate pass through as the core layer raises them.
  Tamber::Crypto::CreatePeerCertificateFromBase64(base64, std::strlen(base64), data.certificate);
  it.MoveToSibling();
}

void ParseConditionsElement(ContentIterator& it, ConditionsType& conditions) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "Conditions", Saml::kSamlNs);
  RequireElementAttributesNames(e, {"NotBefore", "NotOnOrAfter"}, {});
  GetDateAttribute(e, "NotBefore", conditions.notBefore);
  GetDateAttribute(e, "NotOnOrAfter", conditions.notOnOrAfter);

  ContentIterator child = it.GetChild();
  // Each kind of restriction is accepted at most once, in any order. A TryParse reader either
  // consumes the element and fills its slot, or leaves both unchanged. For example, a second
  // AudienceRestriction skips its filled slot, matches no other kind and falls through to the
  // throw.
  while (!child.AtEnd()) {
    if (!conditions.delegationRestriction) {
      TryParseDelegationRestriction(child, conditions.delegationRestriction);
      // `continue` restarts the loop only when the reader has moved `child` on to the next
      // sibling.
      if (conditions.delegationRestriction) continue;
    }
    if (!conditions.audienceRestriction) {
      TryParseAudienceRestriction(child, conditions.audienceRestriction);
      if (conditions.audienceRestriction) continue;
    }
    if (!conditions.proxyRestriction) {
      TryParseProxyRestriction(child, conditions.proxyRestriction);
      if (conditions.proxyRestriction) continue;
    }
    if (!conditions.renewRestriction) {
      TryParseRenewRestriction(child, conditions.renewRestriction);
      if (conditions.renewRestriction) continue;
    }
    // A Conditions element without children leaves all four optionals empty.
    const NodeView unknown = child.GetElement();
    throw ParseException(std::string("Unknown or duplicate restriction node under Conditions") +
                         (unknown.IsElement() ? ": " + unknown.GetLocalName() : std::string()));
  }
  it.MoveToSibling();
}

void TryParseDelegationRestriction(ContentIterator& it, boost::optional<DelegationRestrictionType>& restriction) {
  const NodeView e = it.GetElement();
  // Only a Condition whose xsi:type resolves to the delegation type is taken; any other element is
  // left for the next reader.
  if (!ElementQNameIs(e, "Condition", Saml::kSamlNs) || !ElementXsiTypeIs(e, kDelegationRestrictionQName)) return;
  RequireElementAttributesQNames(e, kXsiTypeOnly, kNoAttributes);
  DelegationRestrictionType parsed;
  ContentIterator child = it.GetChild();
  // At least one Delegate is read, and each is appended in document order, so the last one is the
  // end of the chain.
  do {
    DelegateType delegate;
    ParseDelegate(child, delegate);
    parsed.delegate.push_back(std::move(delegate));
  } while (!child.AtEnd());
  // The optional is set only after every Delegate has been read, so a failure leaves it empty.
  restriction = std::move(parsed);
  it.MoveToSibling();
}

void ParseDelegate(ContentIterator& it, DelegateType& delegate) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "Delegate", Saml::kDelegationNs);
  RequireElementAttributesNames(e, {"DelegationInstant"}, {});
  GetDateAttribute(e, "DelegationInstant", delegate.delegationInstant);
  // What follows the NameID is the delegate's own business.
  const ContentIterator nameId = it.GetChild();
  RequireElementQName(nameId.GetElement(), "NameID", Saml::kSamlNs);
  ParseNameIDType(nameId, delegate.nameId);
  it.MoveToSibling();
}

void TryParseAudienceRestriction(ContentIterator& it, boost::optional<AudienceRestrictionType>& restriction) {
  if (!ElementQNameIs(it.GetElement(), "AudienceRestriction", Saml::kSamlNs)) return;
  AudienceRestrictionType parsed;
  // AudienceRestriction itself is not checked for attributes; only its Audience children are read.
  ParseAudienceRestrictionContent(it.GetChild(), parsed);
  restriction = std::move(parsed);
  it.MoveToSibling();
}

void TryParseProxyRestriction(ContentIterator& it, boost::optional<ProxyRestrictionType>& restriction) {
  const NodeView e = it.GetElement();
  if (!ElementQNameIs(e, "ProxyRestriction", Saml::kSamlNs)) return;
  RequireEmptyElement(it);
  // Count is required here, although the field is optional and is filled by the optional reader.
  RequireElementAttributesNames(e, {"Count"}, {});
  ProxyRestrictionType parsed;
  GetULongOptionalAttribute(e, "Count", parsed.count);
  restriction = parsed;
  it.MoveToSibling();
}

void TryParseRenewRestriction(ContentIterator& it, boost::optional<RenewRestrictionType>& restriction) {
  const NodeView e = it.GetElement();
  if (!ElementQNameIs(e, "Condition", Saml::kSamlNs) || !ElementXsiTypeIs(e, kRenewRestrictionQName)) return;
  // Count, Postdatable and RenewExpired may appear, but only Count is read.
  RequireElementAttributesQNames(e, kXsiTypeOnly, kRenewRestrictionAttributes);
  RenewRestrictionType parsed;
  GetULongOptionalAttribute(e, "Count", parsed.count);
  restriction = parsed;
  it.MoveToSibling();
}

void TryParseAdviceElement(ContentIterator& it, boost::optional<AdviceType>& advice) {
  const NodeView e = it.GetElement();
  if (!ElementQNameIs(e, "Advice", Saml::kSamlNs)) return;
  RequireNoAttributes(e);
  AdviceType parsed;
  ContentIterator child = it.GetChild();
  // At least one RSAAdvice must be present, each read in document order.
  do {
    Advice entry;
    ParseRsaAdviceElement(child, entry);
    parsed.advice.push_back(std::move(entry));
  } while (!child.AtEnd());
  advice = std::move(parsed);
  it.MoveToSibling();
}

void ParseRsaAdviceElement(ContentIterator& it, Advice& advice) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "RSAAdvice", Saml::kRsaExtensionNs);
  RequireElementAttributesNames(e, {"AdviceSource"}, {});
  advice.source = RequireAttribute(e, "AdviceSource");
  ContentIterator child = it.GetChild();
  // Each RSAAdvice needs at least one Attribute, and only its name and values are kept.
  do {
    AttributeType attribute;
    ParseAttributeElement(child, attribute);
    advice.attributes.push_back(AdviceAttribute{std::move(attribute.name), std::move(attribute.attributeValue)});
  } while (!child.AtEnd());
  it.MoveToSibling();
}

void ParseAuthnStatementElement(ContentIterator& it, AuthnStatementType& statement) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "AuthnStatement", Saml::kSamlNs);
  RequireElementAttributesNames(e, {"AuthnInstant"}, {});
  GetDateAttribute(e, "AuthnInstant", statement.authnInstant);
  ContentIterator child = it.GetChild();
  ParseAuthnContextElement(child, statement.authnContext);
  RequireEnd(child, "Unexpected elements after AuthnContext");
  it.MoveToSibling();
}

void ParseAuthnContextElement(ContentIterator& it, AuthnContextType& context) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "AuthnContext", Saml::kSamlNs);
  RequireNoAttributes(e);
  ContentIterator child = it.GetChild();
  ParseTextElement(child, "AuthnContextClassRef", context.authnContextClassRef);
  RequireEnd(child, "Unexpected elements after AuthnContextClassRef");
  it.MoveToSibling();
}

void ParseAttributeStatementElement(ContentIterator& it, AttributeStatementType& statement) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "AttributeStatement", Saml::kSamlNs);
  RequireNoAttributes(e);
  ContentIterator child = it.GetChild();
  do {
    AttributeType attribute;
    ParseAttributeElement(child, attribute);
    statement.attribute.push_back(std::move(attribute));
  } while (!child.AtEnd());
  it.MoveToSibling();
}

void ParseAttributeElement(ContentIterator& it, AttributeType& attribute) {
  const NodeView e = it.GetElement();
  RequireElementQName(e, "Attribute", Saml::kSamlNs);
  // Name and NameFormat are required and FriendlyName is optional. Whether an absent FriendlyName
  // changes `friendlyName` depends on GetAttribute.
  RequireElementAttributesNames(e, {"Name", "NameFormat"}, {"FriendlyName"});
  attribute.name = RequireAttribute(e, "Name");
  attribute.nameFormat = RequireAttribute(e, "NameFormat");
  e.GetAttribute("FriendlyName", attribute.friendlyName);

  ContentIterator child = it.GetChild();
  size_t values = 0;
  // The values are counted first so that the vector is allocated once.
  for (ContentIterator value = child; !value.AtEnd(); value.MoveToSibling()) ++values;
  attribute.attributeValue.reserve(values);
  while (!child.AtEnd()) {
    RequireElementQName(child.GetElement(), "AttributeValue", Saml::kSamlNs);
    std::string value;
    // An AttributeValue with accepted children must hold only text; one without takes the joined
    // text of the node, which may be empty or blank.
    if (!child.GetChild().AtEnd()) {
      RequireTextualContent(child, value);
    } else {
      value = GetJoinedText(child.GetNode());  // blank: still the characters that were signed
    }
    attribute.attributeValue.push_back(std::move(value));
    child.MoveToSibling();
  }
  it.MoveToSibling();
}

}  // namespace SsoClient
