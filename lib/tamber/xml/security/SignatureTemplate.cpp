/*
 * Builds the element tree of a ds:Signature that signing later fills in. NewSignatureTemplate
 * makes the detached ds:Signature with its namespace declaration, ds:SignedInfo, ds:SignatureValue
 * and the two method elements. AddTemplateReference, AddTemplateTransform and
 * EnsureTemplateKeyInfo extend that tree; they find existing parts through FindDsChild, which
 * matches only children that use the signature element's own namespace object. Every element is
 * added together with a line break, which gives the layout described in the header. A failed
 * allocation throws std::bad_alloc, and every link into the tree is checked with TAMBER_VERIFY.
 */
#include "tamber/xml/security/SignatureTemplate.h"

#include <new>

#include "tamber/Panic.h"
#include "tamber/xml/XmlText.h"
#include "tamber/xml/security/DsigNames.h"

namespace Tamber {
namespace Xml {
namespace Security {

namespace {

const xmlChar kLineBreak[] = "\n";

// A signature has a score of line breaks: in a document with a dictionary they share its copy.
xmlNodePtr NewLineBreak(xmlDocPtr doc) {
  // libxml does not free node content that its document dictionary owns, so one dictionary string
  // serves every break. Without a dictionary, each node gets its own copy.
  const xmlChar* shared = doc->dict != nullptr ? xmlDictLookup(doc->dict, kLineBreak, 1) : nullptr;
  if (doc->dict != nullptr && shared == nullptr) throw std::bad_alloc();
  // With a dictionary, the node is created without content and then pointed at the shared string,
  // so no allocated copy is left behind.
  xmlNodePtr text = xmlNewDocText(doc, shared != nullptr ? nullptr : kLineBreak);
  if (text == nullptr) throw std::bad_alloc();
  if (shared != nullptr) text->content = const_cast<xmlChar*>(shared);
  MarkEscaping(text);
  return text;
}

// A ds: element in the namespace declared on the signature element.
xmlNodePtr NewDsElement(xmlNodePtr relative, const xmlChar* localName) {
  // The element reuses the namespace object of `relative` rather than declaring a new one, so no
  // extra xmlns attribute is written and FindDsChild's pointer comparison matches.
  xmlNodePtr element = xmlNewDocNode(relative->doc, relative->ns, localName, nullptr);
  if (element == nullptr) throw std::bad_alloc();
  return element;
}

void RequireLinked(xmlNodePtr linked) { TAMBER_VERIFY(linked != nullptr); }

xmlNodePtr AppendDsChild(xmlNodePtr parent, const xmlChar* localName) {
  // A break goes before the first child only, and one follows every child: two children give "\n",
  // a, "\n", b, "\n".
  if (parent->children == nullptr) RequireLinked(xmlAddChild(parent, NewLineBreak(parent->doc)));
  xmlNodePtr child = NewDsElement(parent, localName);
  RequireLinked(xmlAddChild(parent, child));
  RequireLinked(xmlAddChild(parent, NewLineBreak(parent->doc)));
  return child;
}

void SetAlgorithm(xmlNodePtr element, const char* uri) {
  if (xmlSetProp(element, kAttrAlgorithm, reinterpret_cast<const xmlChar*>(uri)) == nullptr) throw std::bad_alloc();
}

xmlNodePtr FindDsChild(xmlNodePtr parent, const xmlChar* localName) {
  for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && child->ns == parent->ns && xmlStrEqual(child->name, localName)) return child;
  }
  return nullptr;
}

}  // namespace

xmlNodePtr NewSignatureTemplate(xmlDocPtr doc, const char* canonicalizationUri, const char* signatureMethodUri,
                                const std::string& prefix) {
  // The element is made without a namespace, because the declaration must exist on it before it
  // can be set as the element's own.
  xmlNodePtr signature = xmlNewDocNode(doc, nullptr, kNodeSignature, nullptr);
  if (signature == nullptr) throw std::bad_alloc();
  xmlNsPtr ns =
      xmlNewNs(signature, kDsigNs, prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
  if (ns == nullptr) {
    // The node is linked nowhere yet, so it is freed here before the throw.
    xmlFreeNode(signature);
    throw std::bad_alloc();
  }
  xmlSetNs(signature, ns);
  // The methods are added inside ds:SignedInfo before any reference, in the order ReadSignature
  // expects.
  xmlNodePtr signedInfo = AppendDsChild(signature, kNodeSignedInfo);
  AppendDsChild(signature, kNodeSignatureValue);
  SetAlgorithm(AppendDsChild(signedInfo, kNodeCanonicalizationMethod), canonicalizationUri);
  SetAlgorithm(AppendDsChild(signedInfo, kNodeSignatureMethod), signatureMethodUri);
  return signature;
}

xmlNodePtr AddTemplateReference(xmlNodePtr signature, const std::string& uri, const char* digestUri) {
  // Each new reference is appended after the existing children of ds:SignedInfo, that is after the
  // methods and any earlier references.
  xmlNodePtr reference = AppendDsChild(TemplateChild(signature, kNodeSignedInfo), kNodeReference);
  if (xmlSetProp(reference, kAttrURI, reinterpret_cast<const xmlChar*>(uri.c_str())) == nullptr) {
    throw std::bad_alloc();
  }
  SetAlgorithm(AppendDsChild(reference, kNodeDigestMethod), digestUri);
  AppendDsChild(reference, kNodeDigestValue);
  return reference;
}

xmlNodePtr AddTemplateTransform(xmlNodePtr reference, const char* algorithmUri) {
  xmlNodePtr transforms = FindDsChild(reference, kNodeTransforms);
  // ds:Transforms is made with the first transform and placed before ds:DigestMethod, which it
  // must precede. The break that already stood before ds:DigestMethod now comes before
  // ds:Transforms.
  if (transforms == nullptr) {
    xmlNodePtr digestMethod = TemplateChild(reference, kNodeDigestMethod);
    transforms = NewDsElement(reference, kNodeTransforms);
    RequireLinked(xmlAddPrevSibling(digestMethod, transforms));
    RequireLinked(xmlAddPrevSibling(digestMethod, NewLineBreak(reference->doc)));
  }
  xmlNodePtr transform = AppendDsChild(transforms, kNodeTransform);
  SetAlgorithm(transform, algorithmUri);
  return transform;
}

xmlNodePtr EnsureTemplateKeyInfo(xmlNodePtr signature) {
  // An existing ds:KeyInfo is returned as it is, so repeated calls add nothing.
  if (xmlNodePtr keyInfo = FindDsChild(signature, kNodeKeyInfo)) return keyInfo;
  xmlNodePtr signatureValue = TemplateChild(signature, kNodeSignatureValue);
  xmlNodePtr keyInfo = NewDsElement(signature, kNodeKeyInfo);
  // Both nodes are inserted right after ds:SignatureValue, so the second lands between them:
  // SignatureValue, "\n", KeyInfo, "\n".
  RequireLinked(xmlAddNextSibling(signatureValue, keyInfo));
  RequireLinked(xmlAddNextSibling(signatureValue, NewLineBreak(signature->doc)));
  return keyInfo;
}

xmlNodePtr TemplateChild(xmlNodePtr parent, const xmlChar* localName) {
  xmlNodePtr child = FindDsChild(parent, localName);
  // Templates made by these functions always have the children that are looked up, so a missing
  // one means the caller passed some other element.
  TAMBER_VERIFY(child != nullptr);
  return child;
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
