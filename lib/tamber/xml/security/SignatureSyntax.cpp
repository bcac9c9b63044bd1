/*
 * Parses a ds:Signature element into a SignatureDescription, checking its structure before any
 * cryptography and throwing SignatureSyntaxException with a message that names the element it
 * found. ReadSignature expects ds:SignedInfo, then ds:SignatureValue, then an optional ds:KeyInfo,
 * and refuses anything after. ReadSignedInfo reads the canonicalization method, the signature
 * method and one to kMaxReferences references; each reference has at most kMaxTransforms
 * transforms, a digest method and a base64 digest value. Every reader walks its children through a
 * ChildElements cursor, which hands out child elements in document order and refuses non-blank
 * text, and ends with ExpectEnd to refuse leftover elements. Algorithm URIs must be on the
 * accepted lists of Algorithms.h; KeyInfo certificates are decoded and collected, while the hints
 * are only checked to hold text.
 */
#include "tamber/xml/security/SignatureSyntax.h"

#include <libxml/tree.h>
#include <libxml/valid.h>

#include <cstring>
#include <string_view>

#include "tamber/StringUtil.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/NodeView.h"
#include "tamber/xml/security/DsigNames.h"
#include "tamber/xml/security/Signature.h"
#include "tamber/xml/security/SubtreeCanonicalization.h"

namespace Tamber {
namespace Xml {
namespace Security {

namespace {

// Counted across all ds:X509Data elements of ds:KeyInfo, because they share one vector: a ninth
// ds:X509Certificate is refused.
constexpr size_t kMaxKeyInfoCertificates = 8;

// Absent libxml strings, such as a missing namespace prefix, become "" so that they can be joined
// into messages.
std::string Text(const xmlChar* text) { return text != nullptr ? reinterpret_cast<const char*>(text) : ""; }

// The element's name as written ("ds:Reference").
std::string Describe(xmlNodePtr node) {
  // An element in the default namespace, or in none, is described by its local name alone.
  if (node->ns != nullptr && node->ns->prefix != nullptr) return Text(node->ns->prefix) + ":" + Text(node->name);
  return Text(node->name);
}

// Expected elements are always named with the ds prefix, whatever prefix the document itself uses.
std::string Ds(const xmlChar* localName) { return "ds:" + Text(localName); }

[[noreturn]] void Refuse(const std::string& message) { throw SignatureSyntaxException(message); }

// An element with no namespace never matches, even when its local name does.
bool Is(xmlNodePtr node, const xmlChar* namespaceUri, const xmlChar* localName) {
  return node->ns != nullptr && xmlStrEqual(node->ns->href, namespaceUri) && xmlStrEqual(node->name, localName);
}

bool IsDs(xmlNodePtr node, const xmlChar* localName) { return Is(node, kDsigNs, localName); }

// Walks the child elements of a signature element, refusing text other than whitespace.
class ChildElements {
 public:
  // The cursor starts at the first child, and each call resumes where the previous one stopped, so
  // the calls on one object consume the children in document order.
  explicit ChildElements(xmlNodePtr parent) : _parent(parent), _next(parent->children) {}

  // The next child element, or null at the end.
  xmlNodePtr Next() {
    // Comments, processing instructions and other nodes that are neither elements nor text are
    // passed over without complaint.
    for (; _next != nullptr; _next = _next->next) {
      if (_next->type == XML_ELEMENT_NODE) {
        xmlNodePtr element = _next;
        // The cursor moves past the element before it is returned, so that the next call does not
        // yield it again.
        _next = _next->next;
        return element;
      }
      // xmlIsBlankNode accepts text made only of spaces, tabs and line breaks, so indentation
      // passes, while "x" between two elements is refused.
      if ((_next->type == XML_TEXT_NODE || _next->type == XML_CDATA_SECTION_NODE) && !xmlIsBlankNode(_next)) {
        Refuse("Unexpected text in " + Describe(_parent));
      }
    }
    return nullptr;
  }

  // The next child element, which must be ds:`localName`.
  xmlNodePtr Expect(const xmlChar* localName) {
    // The two failures are told apart, so the message ends with either "found nothing" or the name
    // of the element that stands in the way.
    xmlNodePtr element = Next();
    if (element == nullptr) Refuse("Expected " + Ds(localName) + " in " + Describe(_parent) + ", found nothing");
    if (!IsDs(element, localName)) {
      Refuse("Expected " + Ds(localName) + " in " + Describe(_parent) + ", found " + Describe(element));
    }
    return element;
  }

  xmlNodePtr GetParent() const { return _parent; }

 private:
  xmlNodePtr _parent;
  xmlNodePtr _next;
};

[[noreturn]] void RefuseUnexpected(xmlNodePtr element, xmlNodePtr parent) {
  Refuse("Unexpected element " + Describe(element) + " in " + Describe(parent));
}

// Called once a reader has taken every child it expects; any further child element is refused.
void ExpectEnd(ChildElements& children) {
  if (xmlNodePtr extra = children.Next()) RefuseUnexpected(extra, children.GetParent());
}

// The Algorithm URI, read where it lies (else joined into `storage`): only compared with the
// accepted lists.
std::string_view ReadAlgorithm(xmlNodePtr element, std::string& storage) {
  // The returned view points either into the element's attribute or into `storage`, so every
  // caller keeps `storage` as a local that outlives the view.
  const char* algorithm = NodeView(element).GetAttributeText("", AsChars(kAttrAlgorithm), storage);
  if (algorithm == nullptr) Refuse(Describe(element) + " has no Algorithm");
  return algorithm;
}

// Every prefix of a PrefixList is looked for on every element canonicalised: a few dozen is
// generous for any issuer.
constexpr size_t kMaxInclusivePrefixes = 32;

// The PrefixList of an ec:InclusiveNamespaces element, which has no content.
std::string ReadPrefixList(xmlNodePtr inclusive) {
  // ec:InclusiveNamespaces must have no child element, and ChildElements also refuses any
  // non-blank text in it.
  ChildElements content(inclusive);
  if (xmlNodePtr extra = content.Next()) RefuseUnexpected(extra, inclusive);
  std::string list;
  if (!NodeView(inclusive).GetAttribute("", "PrefixList", list)) Refuse(Describe(inclusive) + " has no PrefixList");
  // The split list is checked against the same limit it was given; a list that comes back longer
  // is refused.
  const std::vector<std::string> prefixes = SplitPrefixList(list, kMaxInclusivePrefixes);
  if (prefixes.size() > kMaxInclusivePrefixes) {
    Refuse("Too many prefixes in " + Describe(inclusive) + " (at most " + std::to_string(kMaxInclusivePrefixes) +
           " are accepted)");
  }
  for (const std::string& prefix : prefixes) {
    // "#default" stands for the default namespace and is the only token accepted that is not an
    // NCName; tokens such as "a:b" or "1x" fail xmlValidateNCName.
    if (prefix != "#default" && xmlValidateNCName(BAD_CAST prefix.c_str(), 0) != 0) {
      Refuse("\"" + prefix + "\" in " + Describe(inclusive) + " is not a namespace prefix");
    }
  }
  // The list is returned as written: it was split only to check it.
  return list;
}

// A canonicalisation element may carry the exclusive form's InclusiveNamespaces, nothing else.
// Returns its prefix list.
std::string ReadCanonicalizationParameters(xmlNodePtr element, Transform transform) {
  ChildElements children(element);
  xmlNodePtr inclusive = children.Next();
  // A method without children has no prefix list, so "" is stored.
  if (inclusive == nullptr) return "";
  // Only an exclusive form may have a child, and only ec:InclusiveNamespaces. ExpectEnd then
  // refuses a second one.
  if (!transform->exclusive || !Is(inclusive, kExcC14NNs, kNodeInclusiveNamespaces)) {
    RefuseUnexpected(inclusive, element);
  }
  ExpectEnd(children);
  return ReadPrefixList(inclusive);
}

// Elements in these namespaces are never skipped as foreign parameters.
bool IsSignatureNamespace(xmlNsPtr ns) {
  return ns != nullptr && (xmlStrEqual(ns->href, kDsigNs) || xmlStrEqual(ns->href, kExcC14NNs) ||
                           xmlStrEqual(ns->href, kExcC14NWithCommentsNs));
}

// The enveloped-signature transform takes no parameters, but a widely used signer writes an empty
// InclusiveNamespaces element of its own namespace in it, which other verifiers ignore. Empty
// elements of foreign namespaces are ignored likewise; anything else is refused.
void SkipForeignParameters(xmlNodePtr transform) {
  ChildElements children(transform);
  while (xmlNodePtr child = children.Next()) {
    ChildElements content(child);
    // A child is skipped only when it is namespaced outside the signature namespaces and has no
    // child element. A foreign element holding non-blank text is refused inside content.Next.
    if (child->ns == nullptr || IsSignatureNamespace(child->ns) || content.Next() != nullptr) {
      RefuseUnexpected(child, transform);
    }
  }
}

void ReadCanonicalizationMethod(xmlNodePtr element, SignatureDescription& description) {
  std::string storage;
  const std::string_view algorithm = ReadAlgorithm(element, storage);
  // A URI that is not on the accepted list yields null.
  Transform transform = FindCanonicalizationMethod(algorithm);
  if (transform == nullptr) {
    Refuse("Canonicalization method \"" + std::string(algorithm) + "\" is not accepted");
  }
  description.canonicalizationMethod = transform;
  // The parameters are read only after the transform is known, since only an exclusive form may
  // carry InclusiveNamespaces.
  description.inclusivePrefixes = ReadCanonicalizationParameters(element, transform);
}

SignatureMethod ReadSignatureMethod(xmlNodePtr element) {
  std::string storage;
  const std::string_view algorithm = ReadAlgorithm(element, storage);
  SignatureMethod method = FindSignatureMethod(algorithm);
  // Here an unknown URI is signalled by a null uri member rather than a null result.
  if (method.uri == nullptr) Refuse("Signature method \"" + std::string(algorithm) + "\" is not accepted");
  ChildElements children(element);
  // ds:SignatureMethod takes no parameters: any child element is refused.
  ExpectEnd(children);
  return method;
}

void ReadTransform(xmlNodePtr element, ReferenceDescription& reference) {
  std::string storage;
  const std::string_view algorithm = ReadAlgorithm(element, storage);
  Transform transform = FindReferenceTransform(algorithm);
  if (transform == nullptr) {
    Refuse("Transform \"" + std::string(algorithm) + "\" is not accepted");
  }
  // Only the enveloped-signature transform may be followed by another. "enveloped, exc-c14n" is
  // accepted, while "exc-c14n, enveloped" is refused because the last one held is then not
  // enveloped.
  if (!reference.transforms.empty() && reference.transforms.back() != kEnvelopedSignature) {
    Refuse("Transform \"" + std::string(algorithm) + "\" after a canonicalization is not accepted");
  }
  reference.transforms.push_back(transform);
  if (transform == kEnvelopedSignature) {
    SkipForeignParameters(element);
  } else {
    // Since nothing may follow a canonicalisation, this runs at most once per reference.
    reference.inclusivePrefixes = ReadCanonicalizationParameters(element, transform);
  }
}

// The text of an element holding base64: the usual single text child where it lies, else the
// element's content joined into `joined`.
const char* Base64Text(xmlNodePtr element, std::string& joined) {
  // Otherwise xmlNodeGetContent joins the text of all descendants, so base64 split over several
  // text or CDATA nodes is read whole. The pointer returned lives only as long as `joined` or the
  // tree.
  if (const xmlChar* text = SoleText(element->children)) return AsChars(text);
  xmlChar* content = xmlNodeGetContent(element);
  joined = Text(content);
  // The content xmlNodeGetContent returns belongs to the caller, so it is freed once copied. Null
  // content gives "".
  xmlFree(content);
  return joined.c_str();
}

[[noreturn]] void RefuseBase64(xmlNodePtr element, const Base64FormatException& e) {
  Refuse(Ds(element->name) + " is not base64: " + std::string(e.what()));
}

// The bytes of a ds:DigestValue or ds:SignatureValue.
std::vector<unsigned char> ReadBase64(xmlNodePtr element) {
  std::string joined;
  const char* base64 = Base64Text(element, joined);
  try {
    // A decoding error becomes a SignatureSyntaxException that names the element.
    return StringUtil::Base64Decode(base64, std::strlen(base64));
  } catch (const Base64FormatException& e) {
    // RefuseBase64 never returns, so control cannot fall off the end of the function without a
    // value.
    RefuseBase64(element, e);
  }
}

ReferenceDescription ReadReference(xmlNodePtr element) {
  ReferenceDescription reference;
  const NodeView view(element);
  if (!view.GetAttribute("", AsChars(kAttrURI), reference.uri)) Refuse("ds:Reference without URI is not accepted");
  if (!IsSameDocumentUri(reference.uri)) {
    Refuse("Reference URI \"" + reference.uri + "\" is not accepted; expected \"\" or \"#id\"");
  }
  std::string type;
  // A Type equal to the ds namespace URI followed by "Manifest" marks a reference to a
  // ds:Manifest, which is refused. Any other Type is accepted and ignored.
  if (view.GetAttribute("", AsChars(kAttrType), type) && type == Text(kDsigNs) + Text(kNodeManifest)) {
    Refuse("ds:Manifest is not accepted");
  }

  ChildElements children(element);
  xmlNodePtr next = children.Next();
  // ds:Transforms is optional; without it, `next` already holds the element that must be
  // ds:DigestMethod.
  if (next != nullptr && IsDs(next, kNodeTransforms)) {
    ChildElements transforms(next);
    while (xmlNodePtr transform = transforms.Next()) {
      if (!IsDs(transform, kNodeTransform)) RefuseUnexpected(transform, next);
      // The count is checked before reading, so with kMaxTransforms at 4 the fifth ds:Transform is
      // refused.
      if (reference.transforms.size() == kMaxTransforms) {
        Refuse("Too many transforms in a reference (at most " + std::to_string(kMaxTransforms) + " are accepted)");
      }
      ReadTransform(transform, reference);
    }
    next = children.Next();
  }
  if (next == nullptr || !IsDs(next, kNodeDigestMethod)) {
    Refuse("Expected ds:DigestMethod in ds:Reference, found " + (next != nullptr ? Describe(next) : "nothing"));
  }
  std::string storage;
  const std::string_view digest = ReadAlgorithm(next, storage);
  reference.digestMethod = FindDigestMethod(digest);
  if (reference.digestMethod == nullptr) Refuse("Digest method \"" + std::string(digest) + "\" is not accepted");
  // ds:DigestMethod takes no child element.
  ChildElements digestChildren(next);
  ExpectEnd(digestChildren);
  // ds:DigestValue must come right after ds:DigestMethod and be the last child.
  reference.digestValue = ReadBase64(children.Expect(kNodeDigestValue));
  ExpectEnd(children);
  return reference;
}

void ReadSignedInfo(xmlNodePtr element, SignatureDescription& description) {
  ChildElements children(element);
  description.signedInfo = element;
  ReadCanonicalizationMethod(children.Expect(kNodeCanonicalizationMethod), description);
  description.signatureMethod = ReadSignatureMethod(children.Expect(kNodeSignatureMethod));
  while (xmlNodePtr child = children.Next()) {
    if (!IsDs(child, kNodeReference)) RefuseUnexpected(child, element);
    // With kMaxReferences at 4, the fifth ds:Reference is refused before it is read.
    if (description.references.size() == kMaxReferences) {
      Refuse("Too many references (at most " + std::to_string(kMaxReferences) + " are accepted)");
    }
    description.references.push_back(ReadReference(child));
  }
  // A signature that covers nothing is refused: at least one reference is required.
  if (description.references.empty()) Refuse("Expected ds:Reference in ds:SignedInfo, found nothing");
}

Ref<const Crypto::Certificate> ReadCertificate(xmlNodePtr element) {
  std::string joined;
  const char* base64 = Base64Text(element, joined);
  Ref<const Crypto::Certificate> certificate;
  try {
    // Malformed base64 and bytes that form no certificate are reported with different messages.
    Crypto::CreatePeerCertificateFromBase64(base64, std::strlen(base64), certificate);
  } catch (const Base64FormatException& e) {
    RefuseBase64(element, e);
  } catch (const Crypto::CryptoException& e) {
    Refuse("ds:X509Certificate holds no certificate: " + std::string(e.what()));
  }
  return certificate;
}

// Hints that identify the signer's certificate without carrying it: read as text, never used.
bool IsIgnoredHint(xmlNodePtr element) { return IsDs(element, kNodeX509SubjectName) || IsDs(element, kNodeX509SKI); }

// Only element children are refused; any text is allowed, since it is the hint's value.
void RequireTextOnly(xmlNodePtr element) {
  for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) RefuseUnexpected(child, element);
  }
}

// The issuer name and the serial number must each appear once, in that order, holding text only;
// their values are not kept.
void ReadIssuerSerial(xmlNodePtr element) {
  ChildElements children(element);
  RequireTextOnly(children.Expect(kNodeX509IssuerName));
  RequireTextOnly(children.Expect(kNodeX509SerialNumber));
  ExpectEnd(children);
}

void ReadX509Data(xmlNodePtr element, SignatureDescription& description) {
  ChildElements data(element);
  while (xmlNodePtr item = data.Next()) {
    if (IsIgnoredHint(item)) {
      RequireTextOnly(item);
    } else if (IsDs(item, kNodeX509IssuerSerial)) {
      ReadIssuerSerial(item);
    } else if (IsDs(item, kNodeX509Certificate)) {
      if (description.keyInfoCertificates.size() == kMaxKeyInfoCertificates) {
        Refuse("Too many certificates in ds:KeyInfo (at most " + std::to_string(kMaxKeyInfoCertificates) +
               " are accepted)");
      }
      // The child check comes before decoding, so a nested element is reported as unexpected
      // rather than as bad base64.
      RequireTextOnly(item);
      description.keyInfoCertificates.push_back(ReadCertificate(item));
    } else {
      RefuseUnexpected(item, element);
    }
  }
}

// ds:KeyInfo is not signed: only certificates (ds:X509Data) and the hints named above may be in it.
// A key value, a retrieval method or anything unknown is refused rather than skipped, so that
// nothing can ride along in it unread.
void ReadKeyInfo(xmlNodePtr element, SignatureDescription& description) {
  ChildElements children(element);
  while (xmlNodePtr child = children.Next()) {
    // ds:RetrievalMethod and ds:KeyValue get messages of their own before the general dispatch
    // below.
    if (IsDs(child, kNodeRetrievalMethod)) Refuse("ds:RetrievalMethod is not accepted");
    if (IsDs(child, kNodeKeyValue)) Refuse("ds:KeyValue is not accepted; keys come only from certificates");
    if (IsDs(child, kNodeX509Data)) {
      ReadX509Data(child, description);
    } else if (IsDs(child, kNodeKeyName)) {
      RequireTextOnly(child);
    } else {
      RefuseUnexpected(child, element);
    }
  }
}

}  // namespace

bool IsSameDocumentUri(const std::string& uri) {
  // "" refers to the whole document. After '#' an NCName must follow, so "#xpointer(/)" fails on
  // its parentheses and slash, and "#" alone fails because an empty string is no name.
  return uri.empty() || (uri[0] == '#' && xmlValidateNCName(BAD_CAST uri.c_str() + 1, 0) == 0);
}

SignatureDescription ReadSignature(xmlNodePtr signature) {
  // A null node, a node that is not an element, and an element with another name or namespace are
  // all refused, and the message says what was found.
  if (signature == nullptr || signature->type != XML_ELEMENT_NODE || !IsDs(signature, kNodeSignature)) {
    Refuse("Expected ds:Signature, found " + (signature != nullptr ? Describe(signature) : std::string("nothing")));
  }
  SignatureDescription description;
  ChildElements children(signature);
  // The order is fixed: ds:SignedInfo, then ds:SignatureValue.
  ReadSignedInfo(children.Expect(kNodeSignedInfo), description);
  description.signatureValue = ReadBase64(children.Expect(kNodeSignatureValue));
  xmlNodePtr next = children.Next();
  if (next != nullptr && IsDs(next, kNodeKeyInfo)) {
    ReadKeyInfo(next, description);
    next = children.Next();
  }
  // ds:Object gets a message of its own. Any other element after the optional ds:KeyInfo, a second
  // ds:KeyInfo included, is refused below.
  if (next != nullptr && IsDs(next, kNodeObject)) Refuse("ds:Object is not accepted");
  if (next != nullptr) RefuseUnexpected(next, signature);
  return description;
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
