/*
 * Builds a SAML assertion from a TokenRecord as a libxml2 tree, signs it with xmlsec1 and returns
 * it as text. IssueToken declares six prefixes on the root element. It then has TreeBuilder
 * append, in a fixed order, Issuer, the signature template, Subject, Conditions, Advice,
 * AuthnStatement and AttributeStatement. While doing so, TreeBuilder collects the prefixes that
 * xsi:type values name. After the tree is complete, those prefixes become the PrefixList of the
 * reference's exclusive canonicalisation transform, which must happen before Sign computes the
 * digest. LoadSigner and SignerOf produce the Signer, whose key is shared with xmlsec1 by raising
 * its reference count.
 */
#include "TokenIssuer.h"

#include <libxml/tree.h>
#include <libxml/valid.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/templates.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>

#include <boost/algorithm/string/join.hpp>
#include <set>
#include <stdexcept>

#include "Base64.h"
#include "UtcTime.h"
#include "Uuid.h"
#include "XmlSecLibrary.h"

using Tamber::System::DateTime;

namespace TokenIssuer {

namespace {

// The default validity the TokenRecord constructor adds to issueInstant: 3600 × 1,000,000 =
// 3,600,000,000 microseconds.
constexpr int64_t kOneHourMicros = 3600LL * 1000000LL;

// Prefixes the issuer writes; a value naming a type carries one of them too.
constexpr char kSaml[] = "saml2";
constexpr char kDel[] = "del";
constexpr char kRsa[] = "rsa";
constexpr char kDs[] = "ds";
constexpr char kXs[] = "xs";
constexpr char kXsi[] = "xsi";

// libxml2 takes text as unsigned xmlChar; this cast reinterprets the same UTF-8 bytes without
// converting them.
const xmlChar* Chars(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Only the DateTime's UTC microsecond count reaches the text, which FormatUtcTime writes with a
// trailing "Z".
std::string Time(const DateTime& instant) { return FormatUtcTime(instant.GetUtcTime()); }

// These deleters let unique_ptr free libxml2 and xmlsec1 objects on every path out, including the
// throws in Sign and Serialize.
struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct ContextDeleter {
  void operator()(xmlSecDSigCtx* context) const { xmlSecDSigCtxDestroy(context); }
};
struct BufferDeleter {
  void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// Appends elements and text to the assertion's tree, indenting when asked. It also records the
// prefixes used inside attribute values, which exclusive canonicalisation must be told about.
class TreeBuilder {
 public:
  // The builder does not own the document, and its root must already exist, because Namespace
  // looks prefixes up there.
  TreeBuilder(xmlDoc* document, bool indent) : _document(document), _indent(indent) {}

  // The element is created without a namespace and then bound by prefix; a prefix that IssueToken
  // did not declare makes Namespace return null, and the element stays unqualified.
  xmlNode* Child(xmlNode* parent, const char* prefix, const char* localName) {
    xmlNode* element = xmlNewDocNode(_document, nullptr, Chars(localName), nullptr);
    Append(parent, element);
    xmlSetNs(element, Namespace(prefix));
    return element;
  }

  // The text node is made from the string's size, so the copied content ends at exactly
  // text.size() bytes.
  xmlNode* TextChild(xmlNode* parent, const char* prefix, const char* localName, const std::string& text) {
    xmlNode* element = Child(parent, prefix, localName);
    xmlAddChild(element, xmlNewDocTextLen(_document, Chars(text.c_str()), static_cast<int>(text.size())));
    return element;
  }

  // Appends an element made elsewhere (the ds:Signature).
  void Append(xmlNode* parent, xmlNode* child) {
    // With indenting on, each child is preceded by a newline and spaces one level deeper than its
    // parent: a child of the root (depth 0) gets "\n" and two spaces.
    Indent(parent, Depth(parent) + 1);
    xmlAddChild(parent, child);
  }

  // Ends an element's content: the closing tag goes on a line of its own.
  void Close(xmlNode* element) { Indent(element, Depth(element)); }

  // The value is "prefix:localName", for example "saml2:KeyInfoConfirmationDataType"; its prefix
  // is recorded because it appears only inside an attribute value.
  void SetXsiType(xmlNode* element, const char* prefix, const char* localName) {
    xmlSetNsProp(element, Namespace(kXsi), Chars("type"), Chars((std::string(prefix) + ":" + localName).c_str()));
    _valuePrefixes.insert(prefix);
  }

  // std::set keeps the prefixes sorted and unique, so a holder-of-key, delegated token with
  // attributes yields "del saml2 xs"; with no xsi:type the result is empty.
  std::string ValuePrefixList() const { return boost::algorithm::join(_valuePrefixes, " "); }

 private:
  // The search starts at the root, where all prefixes are declared, so the result does not depend
  // on where the element sits.
  xmlNs* Namespace(const char* prefix) {
    return xmlSearchNs(_document, xmlDocGetRootElement(_document), Chars(prefix));
  }

  // Only element ancestors count; the document node ends the walk. The root has depth 0 and Issuer
  // has depth 1.
  static int Depth(const xmlNode* node) {
    int depth = 0;
    for (const xmlNode* parent = node->parent; parent != nullptr && parent->type == XML_ELEMENT_NODE;
         parent = parent->parent) {
      ++depth;
    }
    return depth;
  }

  // When indenting is off this adds nothing, so by default no whitespace text lies between
  // elements.
  void Indent(xmlNode* parent, int depth) {
    if (!_indent) return;
    const std::string whitespace = "\n" + std::string(2 * depth, ' ');
    xmlAddChild(parent, xmlNewDocText(_document, Chars(whitespace.c_str())));
  }

  xmlDoc* _document;
  bool _indent;
  std::set<std::string> _valuePrefixes;
};

// The attribute is written without a namespace.
void SetAttribute(xmlNode* element, const char* name, const std::string& value) {
  xmlSetProp(element, Chars(name), Chars(value.c_str()));
}

// Serves the subject, the delegate id inside SubjectConfirmation and each delegate of the
// delegation condition.
void AddNameId(TreeBuilder& tree, xmlNode* parent, const std::string& format, const std::string& value) {
  SetAttribute(tree.TextChild(parent, kSaml, "NameID", value), "Format", format);
}

void AddSubject(TreeBuilder& tree, xmlNode* assertion, const TokenRecord& record) {
  xmlNode* subject = tree.Child(assertion, kSaml, "Subject");
  AddNameId(tree, subject, record.subjectFormat, record.subject);
  xmlNode* confirmation = tree.Child(subject, kSaml, "SubjectConfirmation");
  // Any confirmation kind other than CONFIRM_BEARER is written as holder-of-key.
  const bool bearer = record.confirmation == SsoClient::SamlToken::CONFIRM_BEARER;
  SetAttribute(confirmation, "Method", bearer ? kBearerMethod : kHolderOfKeyMethod);
  // Only the delegate's format and upn are written here; its delegationInstant is ignored.
  if (record.delegateId) AddNameId(tree, confirmation, record.delegateId->format, record.delegateId->upn);

  xmlNode* data = tree.Child(confirmation, kSaml, "SubjectConfirmationData");
  // The bearer data element gets no children and no Close call, so it stays empty even when
  // indenting.
  if (bearer) {
    // An unset bearerNotOnOrAfter falls back to the conditions' notOnOrAfter.
    SetAttribute(data, "NotOnOrAfter", Time(record.bearerNotOnOrAfter.value_or(record.notOnOrAfter)));
  } else {
    // The check runs after Subject elements are already in the tree; the throw still discards
    // them, because IssueToken's unique_ptr frees the whole document.
    if (record.confirmationCertificate.der.empty()) {
      throw std::invalid_argument("Expected the confirmation certificate of a holder-of-key token, found none");
    }
    // This records "saml2" for the PrefixList.
    tree.SetXsiType(data, kSaml, kKeyInfoConfirmationDataType);
    xmlNode* keyInfo = tree.Child(data, kDs, "KeyInfo");
    xmlNode* x509Data = tree.Child(keyInfo, kDs, "X509Data");
    // The certificate is written as the Base64 text of its DER bytes.
    tree.TextChild(x509Data, kDs, "X509Certificate", Base64Encode(record.confirmationCertificate.der));
    // Elements are closed innermost first, so each closing tag's line break follows that element's
    // last child.
    tree.Close(x509Data);
    tree.Close(keyInfo);
    tree.Close(data);
  }
  tree.Close(confirmation);
  tree.Close(subject);
}

void AddConditions(TreeBuilder& tree, xmlNode* assertion, const TokenRecord& record) {
  xmlNode* conditions = tree.Child(assertion, kSaml, "Conditions");
  SetAttribute(conditions, "NotBefore", Time(record.notBefore));
  SetAttribute(conditions, "NotOnOrAfter", Time(record.notOnOrAfter));
  // AudienceRestriction appears only for a non-empty audience list and then holds one Audience per
  // entry, in vector order.
  if (!record.audience.empty()) {
    xmlNode* restriction = tree.Child(conditions, kSaml, "AudienceRestriction");
    for (const std::string& audience : record.audience) tree.TextChild(restriction, kSaml, "Audience", audience);
    tree.Close(restriction);
  }
  // Any set count is written, including 0, which gives Count="0".
  if (record.proxyCount) {
    SetAttribute(tree.Child(conditions, kSaml, "ProxyRestriction"), "Count", std::to_string(*record.proxyCount));
  }
  // Delegation uses a generic saml2:Condition typed del:DelegationRestrictionType; delegates
  // appear in vector order, first delegation first.
  if (!record.delegates.empty()) {
    xmlNode* restriction = tree.Child(conditions, kSaml, "Condition");
    tree.SetXsiType(restriction, kDel, kDelegationRestrictionType);
    for (const DelegateRecord& delegate : record.delegates) {
      xmlNode* element = tree.Child(restriction, kDel, "Delegate");
      SetAttribute(element, "DelegationInstant", Time(delegate.delegationInstant));
      AddNameId(tree, element, delegate.format, delegate.upn);
      tree.Close(element);
    }
    tree.Close(restriction);
  }
  // A set renewCount, including 0, writes a second Condition typed with the rsa prefix.
  if (record.renewCount) {
    xmlNode* restriction = tree.Child(conditions, kSaml, "Condition");
    tree.SetXsiType(restriction, kRsa, kRenewRestrictionType);
    SetAttribute(restriction, "Count", std::to_string(*record.renewCount));
  }
  tree.Close(conditions);
}

void AddAttribute(TreeBuilder& tree, xmlNode* parent, const AttributeRecord& record) {
  xmlNode* attribute = tree.Child(parent, kSaml, "Attribute");
  // FriendlyName precedes Name and NameFormat in attribute order.
  if (!record.friendlyName.empty()) SetAttribute(attribute, "FriendlyName", record.friendlyName);
  SetAttribute(attribute, "Name", record.name);
  SetAttribute(attribute, "NameFormat", record.nameFormat);
  // Each value becomes an AttributeValue typed xs:string, which records "xs"; an attribute with no
  // values is written with no AttributeValue children.
  for (const std::string& value : record.values) {
    tree.SetXsiType(tree.TextChild(attribute, kSaml, "AttributeValue", value), kXs, "string");
  }
  tree.Close(attribute);
}

void AddAdvice(TreeBuilder& tree, xmlNode* assertion, const TokenRecord& record) {
  // Advice is omitted entirely when there are no entries; an entry with no attributes still writes
  // an empty RSAAdvice.
  if (record.advice.empty()) return;
  xmlNode* advice = tree.Child(assertion, kSaml, "Advice");
  for (const AdviceRecord& entry : record.advice) {
    xmlNode* rsaAdvice = tree.Child(advice, kRsa, "RSAAdvice");
    SetAttribute(rsaAdvice, "AdviceSource", entry.source);
    for (const AttributeRecord& attribute : entry.attributes) AddAttribute(tree, rsaAdvice, attribute);
    tree.Close(rsaAdvice);
  }
  tree.Close(advice);
}

void AddAuthnStatement(TreeBuilder& tree, xmlNode* assertion, const TokenRecord& record) {
  xmlNode* statement = tree.Child(assertion, kSaml, "AuthnStatement");
  SetAttribute(statement, "AuthnInstant", Time(record.authnInstant));
  xmlNode* context = tree.Child(statement, kSaml, "AuthnContext");
  tree.TextChild(context, kSaml, "AuthnContextClassRef", record.authnContextClassRef);
  tree.Close(context);
  tree.Close(statement);
}

// The order is fixed: groups as one attribute with all group values, then isSolution, givenName
// and surname, then otherAttributes unchanged. An isSolution that is set but false is still
// written, as "false".
std::vector<AttributeRecord> SubjectAttributes(const TokenRecord& record) {
  std::vector<AttributeRecord> attributes;
  if (!record.groups.empty()) {
    attributes.push_back(AttributeRecord{kGroupIdentityAttribute, record.groups, kUriNameFormat, "Groups"});
  }
  if (record.isSolution) {
    attributes.push_back(
        AttributeRecord{kIsSolutionAttribute, {*record.isSolution ? "true" : "false"}, kUriNameFormat, "isSolution"});
  }
  if (!record.givenName.empty()) {
    attributes.push_back(AttributeRecord{kGivenNameAttribute, {record.givenName}, kUriNameFormat, "givenName"});
  }
  if (!record.surname.empty()) {
    attributes.push_back(AttributeRecord{kSurnameAttribute, {record.surname}, kUriNameFormat, "surname"});
  }
  attributes.insert(attributes.end(), record.otherAttributes.begin(), record.otherAttributes.end());
  return attributes;
}

void AddAttributeStatement(TreeBuilder& tree, xmlNode* assertion, const TokenRecord& record) {
  const std::vector<AttributeRecord> attributes = SubjectAttributes(record);
  // Without any attribute, the AttributeStatement element is left out.
  if (attributes.empty()) return;
  xmlNode* statement = tree.Child(assertion, kSaml, "AttributeStatement");
  for (const AttributeRecord& attribute : attributes) AddAttribute(tree, statement, attribute);
  tree.Close(statement);
}

// The signature template: the reference's exclusive canonicalisation transform is returned, for
// the inclusive prefixes known once the whole assertion is written.
xmlNode* SignatureTemplate(xmlDoc* document, const TokenRecord& record, const Signer& signer,
                           xmlNode*& exclusiveTransform) {
  // An EC key selects ECDSA-SHA256; any other key type gets RSA-SHA256.
  const bool ec = EVP_PKEY_base_id(signer.key.get()) == EVP_PKEY_EC;
  // Exclusive C14N is also used as the SignedInfo canonicalisation method, and every signature
  // element takes the "ds" prefix.
  xmlNode* signature = xmlSecTmplSignatureCreateNsPref(document, xmlSecTransformExclC14NId,
                                                       ec ? xmlSecTransformEcdsaSha256Id : xmlSecTransformRsaSha256Id,
                                                       nullptr, Chars(kDs));
  // The reference names the assertion by its ID attribute, giving "#_" followed by the UUID for a
  // default record.
  const std::string uri = "#" + record.id;
  xmlNode* reference = signature == nullptr ? nullptr
                                            : xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha256Id,
                                                                              nullptr, Chars(uri.c_str()), nullptr);
  // Cleared first, so a failed step leaves the caller's pointer null.
  exclusiveTransform = nullptr;
  // The transforms run in this order: enveloped first, then exclusive canonicalisation; the second
  // is added only if the first was.
  if (reference != nullptr && xmlSecTmplReferenceAddTransform(reference, xmlSecTransformEnvelopedId) != nullptr) {
    exclusiveTransform = xmlSecTmplReferenceAddTransform(reference, xmlSecTransformExclC14NId);
  }
  xmlNode* keyInfo = signature == nullptr ? nullptr : xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
  // X509Data is placed in the signature's own ds namespace.
  xmlNode* x509Data = keyInfo == nullptr ? nullptr : xmlNewChild(keyInfo, signature->ns, Chars("X509Data"), nullptr);
  // The template is not attached to the document yet, so the document deleter would not free it;
  // it is freed here before throwing.
  if (exclusiveTransform == nullptr || x509Data == nullptr) {
    xmlFreeNode(signature);
    throw std::runtime_error("xmlsec1 could not build the signature template of " + record.id);
  }
  // Written here rather than by xmlsec1: the signing key is loaded without its certificate.
  const std::string certificate = Base64Encode(signer.certificateDer);
  xmlNewTextChild(x509Data, signature->ns, Chars("X509Certificate"), Chars(certificate.c_str()));
  return signature;
}

void Sign(xmlDoc* document, xmlNode* signature, const TokenRecord& record, const Signer& signer) {
  // The ID attribute must be registered as an XML ID so that xmlsec1 can resolve the same-document
  // reference "#id".
  xmlAttr* id = xmlHasProp(xmlDocGetRootElement(document), Chars("ID"));
  if (xmlAddID(nullptr, document, Chars(record.id.c_str()), id) == nullptr) {
    throw std::invalid_argument("Expected an assertion ID that a reference can name, found \"" + record.id + "\"");
  }
  std::unique_ptr<xmlSecDSigCtx, ContextDeleter> context(xmlSecDSigCtxCreate(nullptr));
  if (!context) throw std::runtime_error("xmlsec1 cannot create a signature context");
  // Only same-document reference URIs are enabled for this context.
  context->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
  context->signKey = xmlSecKeyCreate();
  // xmlsec1 is given its own reference to the key, so the Signer's reference survives the context.
  // If adoption fails, that extra reference is released at once.
  EVP_PKEY_up_ref(signer.key.get());
  xmlSecKeyDataPtr keyData = xmlSecOpenSSLEvpKeyAdopt(signer.key.get());
  if (keyData == nullptr) EVP_PKEY_free(signer.key.get());
  if (context->signKey == nullptr || keyData == nullptr || xmlSecKeySetValue(context->signKey, keyData) < 0) {
    // keyData that is not yet attached to signKey is destroyed here; signKey itself goes with the
    // context.
    if (keyData != nullptr) xmlSecKeyDataDestroy(keyData);
    throw std::runtime_error("xmlsec1 cannot use the signing key");
  }
  // Signing fills DigestValue and SignatureValue in place, so nothing may change the assertion
  // after this call.
  if (xmlSecDSigCtxSign(context.get(), signature) < 0) {
    throw std::runtime_error("xmlsec1 could not sign the assertion " + record.id);
  }
}

// Only the root element is dumped, so no XML declaration appears; level and format 0 add no
// whitespace beyond TreeBuilder's.
std::string Serialize(xmlDoc* document) {
  std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
  // A missing buffer or a failed dump is reported as std::bad_alloc.
  if (!buffer || xmlNodeDump(buffer.get(), document, xmlDocGetRootElement(document), 0, 0) < 0) throw std::bad_alloc();
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

template <class T>
using OpenSslPointer = std::unique_ptr<T, void (*)(T*)>;

}  // namespace

// The underscore keeps the ID a valid NCName even when the UUID begins with a digit.
TokenRecord::TokenRecord(const DateTime& issueInstant)
    : id("_" + NewUuid()),
      issueInstant(issueInstant),
      notBefore(issueInstant),
      notOnOrAfter(Tamber::System::DateTimeFromUtc(issueInstant.GetUtcTime() + kOneHourMicros, false)),
      authnInstant(issueInstant) {}

TokenRecord::TokenRecord() : TokenRecord(Tamber::System::GetUtcDateTime()) {}

Signer LoadSigner(const std::string& keyPem, const std::string& certificatePem) {
  // The BIO reads keyPem's bytes in place, and keyPem outlives it within this call.
  const OpenSslPointer<BIO> keyBio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())), &BIO_free_all);
  Signer signer;
  // The key's type comes from the PEM, and it later decides between ECDSA and RSA signing.
  signer.key.reset(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  if (!signer.key) throw std::runtime_error("Expected an unencrypted PEM private key, found none");
  const OpenSslPointer<BIO> certificateBio(
      BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())), &BIO_free_all);
  const OpenSslPointer<X509> certificate(
      certificateBio ? PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
  unsigned char* der = nullptr;
  // i2d_X509 allocates the DER buffer itself when der is null; the bytes are copied into the
  // Signer and the buffer is then released.
  const int length = certificate ? i2d_X509(certificate.get(), &der) : -1;
  // A missing or unreadable certificate leaves length at -1 and reaches this throw.
  if (length <= 0) throw std::runtime_error("Expected a PEM certificate, found none");
  signer.certificateDer.assign(der, der + length);
  OPENSSL_free(der);
  return signer;
}

Signer SignerOf(EVP_PKEY* key, const std::vector<unsigned char>& certificateDer) {
  // The added reference is the one the shared_ptr releases, so the caller's own reference stays
  // valid.
  EVP_PKEY_up_ref(key);
  return Signer{std::shared_ptr<EVP_PKEY>(key, &EVP_PKEY_free), certificateDer};
}

std::string IssueToken(const TokenRecord& record, const Signer& signer) {
  // xmlsec1 and libxml2 must be set up before any template or signing call below.
  EnsureXmlSecLibrary();
  const std::unique_ptr<xmlDoc, DocumentDeleter> document(xmlNewDoc(Chars("1.0")));
  xmlNode* assertion = xmlNewDocNode(document.get(), nullptr, Chars("Assertion"), nullptr);
  if (!document || assertion == nullptr) throw std::bad_alloc();
  xmlDocSetRootElement(document.get(), assertion);
  // All six prefixes are declared on the root, which lets TreeBuilder find any of them from there
  // and lets nested elements reuse them.
  const std::pair<const char*, const char*> declarations[] = {
      {kSaml, kSamlNamespace},  {kDel, kDelegationNamespace}, {kRsa, kRsaExtensionNamespace},
      {kDs, kXmlDsigNamespace}, {kXs, kXmlSchemaNamespace},   {kXsi, kXmlSchemaInstanceNamespace}};
  for (const auto& declaration : declarations) xmlNewNs(assertion, Chars(declaration.second), Chars(declaration.first));
  // The root element goes into the saml2 namespace.
  xmlSetNs(assertion, xmlSearchNs(document.get(), assertion, Chars(kSaml)));
  SetAttribute(assertion, "ID", record.id);
  SetAttribute(assertion, "IssueInstant", Time(record.issueInstant));
  SetAttribute(assertion, "Version", record.version);

  TreeBuilder tree(document.get(), record.indent);
  SetAttribute(tree.TextChild(assertion, kSaml, "Issuer", record.issuer), "Format", kEntityFormat);
  xmlNode* exclusiveTransform = nullptr;
  // The template is made before Subject is appended, so it lands directly after Issuer.
  xmlNode* signature = SignatureTemplate(document.get(), record, signer, exclusiveTransform);
  // Enveloped: the signature sits right after Issuer when it is computed.
  tree.Append(assertion, signature);
  AddSubject(tree, assertion, record);
  AddConditions(tree, assertion, record);
  AddAdvice(tree, assertion, record);
  AddAuthnStatement(tree, assertion, record);
  AddAttributeStatement(tree, assertion, record);
  tree.Close(assertion);

  // The declarations of prefixes used only inside attribute values are signed only when listed.
  const std::string prefixes = tree.ValuePrefixList();
  if (!prefixes.empty()) {
    // InclusiveNamespaces goes inside the reference's exclusive transform under the "ec" prefix,
    // bound to that algorithm's namespace.
    xmlNode* inclusive = xmlNewChild(exclusiveTransform, nullptr, Chars("InclusiveNamespaces"), nullptr);
    xmlSetNs(inclusive, xmlNewNs(inclusive, Chars(kExclusiveC14nAlgorithm), Chars("ec")));
    SetAttribute(inclusive, "PrefixList", prefixes);
  }
  // Signing must follow the PrefixList, since the list changes how the reference is canonicalised
  // and digested.
  Sign(document.get(), signature, record, signer);
  return Serialize(document.get());
}

}  // namespace TokenIssuer
