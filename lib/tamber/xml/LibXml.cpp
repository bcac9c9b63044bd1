/*
 * Bridges the layer's wrapper objects and libxml2: it initialises the library once, reads
 * attribute values, captures libxml2 errors, and maps nodes to wrappers in both directions. A
 * node's wrapper is kept in its `_private` field. WrapXmlNode creates it on first use with an
 * atomic compare-exchange, so threads racing on one node end up with the same wrapper.
 * ForgetWrappers deletes wrappers before libxml2 frees their nodes. The document's built flag
 * decides whether ResolvePendingNamespaces walks a tree at all. ScopedXmlErrorCapture installs its
 * handlers on construction and restores the saved ones on destruction, so instances must nest.
 */
#include "tamber/xml/LibXml.h"

#include <libxml/parser.h>

#include <mutex>
#include <typeinfo>

#include "tamber/Panic.h"
#include "tamber/xml/Namespace.h"
#include "tamber/xml/NodeImpl.h"
#include "tamber/xml/TreeWalk.h"

namespace Tamber {
namespace Xml {

namespace {

// Swallows libxml2's unstructured messages (they would go to stderr).
void IgnoreGenericError(void*, const char*, ...) {}

// Trailing newlines and spaces are dropped, then inner newlines become spaces: "Premature end of
// data\n" becomes "Premature end of data". A null message gives "".
std::string OneLine(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

Wrapper* ExistingWrapperOf(xmlNodePtr node) {
  // This acquire load pairs with the acq_rel exchange in WrapXmlNode, so a wrapper read here is
  // fully constructed.
  return static_cast<Wrapper*>(__atomic_load_n(&node->_private, __ATOMIC_ACQUIRE));
}

// The wrapper class follows the node type: comments, processing instructions and any type not
// listed get OtherNodeImpl.
Wrapper* CreateWrapper(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      return new ElementNodeImpl(node);
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      return new TextNodeImpl(node);
    case XML_ATTRIBUTE_NODE:
    case XML_NAMESPACE_DECL:
    case XML_DOCUMENT_NODE:
      // Attributes are reached through their element; a document has its wrapper from birth.
      TAMBER_VERIFY_TEXT(false, "WrapXmlNode: a node of a kind that has no wrapper");
      return nullptr;
    default:
      return new OtherNodeImpl(node);
  }
}

}  // namespace

void EnsureLibXmlInitialized() {
  static std::once_flag once;
  // call_once runs the setup once; concurrent first callers wait until it has finished.
  std::call_once(once, [] {
    // LIBXML_TEST_VERSION checks the libxml2 headers compiled against against the library loaded
    // at run time.
    LIBXML_TEST_VERSION;
    xmlInitParser();
  });
}

const xmlChar* SoleText(xmlNodePtr children) {
  if (children == nullptr || children->next != nullptr || children->type != XML_TEXT_NODE) return nullptr;
  // A sole text node with null content still yields "", which keeps a present empty value apart
  // from the null meaning "not a single text node".
  return children->content != nullptr ? children->content : AsXml("");
}

namespace {

std::string JoinedChildren(xmlAttrPtr attribute) {
  // With inLine set to 1, xmlNodeListGetString joins text and entity references into a new buffer
  // that the caller must xmlFree; a null result is read as "".
  xmlChar* joined = xmlNodeListGetString(attribute->doc, attribute->children, 1);
  std::string value = joined != nullptr ? AsChars(joined) : "";
  xmlFree(joined);
  return value;
}

}  // namespace

std::string AttributeValue(xmlAttrPtr attribute) {
  // A single text child is copied straight from the tree, with no buffer allocated by libxml2.
  if (const xmlChar* text = SoleText(attribute->children)) return AsChars(text);
  return JoinedChildren(attribute);
}

const char* AttributeText(xmlAttrPtr attribute, std::string& storage) {
  // This pointer stays valid only while the attribute is unchanged; in the joined case it points
  // into `storage`, which must outlive its use.
  if (const xmlChar* text = SoleText(attribute->children)) return AsChars(text);
  storage = JoinedChildren(attribute);
  return storage.c_str();
}

// --- Errors ------------------------------------------------------------------------------------

std::string DescribeXmlError(const xmlError& error) {
  if (error.line <= 0) return OneLine(error.message);
  std::string text = "line " + std::to_string(error.line);
  if (error.int2 > 0) text += ", column " + std::to_string(error.int2);
  return text + ": " + OneLine(error.message);
}

// The handlers and contexts in place at construction are saved here and put back by the
// destructor.
ScopedXmlErrorCapture::ScopedXmlErrorCapture()
    : _previousHandler(xmlStructuredError),
      _previousContext(xmlStructuredErrorContext),
      _previousGeneric(xmlGenericError),
      _previousGenericContext(xmlGenericErrorContext) {
  // `this` is the context, which OnError casts back to reach `_firstError`.
  xmlSetStructuredErrorFunc(this, &ScopedXmlErrorCapture::OnError);
  xmlSetGenericErrorFunc(nullptr, &IgnoreGenericError);
}

ScopedXmlErrorCapture::~ScopedXmlErrorCapture() {
  // Restored in the reverse order of installation.
  xmlSetGenericErrorFunc(_previousGenericContext, _previousGeneric);
  xmlSetStructuredErrorFunc(_previousContext, _previousHandler);
}

void ScopedXmlErrorCapture::OnError(void* capture, xmlErrorPtr error) {
  auto* self = static_cast<ScopedXmlErrorCapture*>(capture);
  // Warnings, below XML_ERR_ERROR, are ignored, and once an error is recorded later ones are
  // dropped, so the first error is kept.
  if (error == nullptr || error->level < XML_ERR_ERROR || self->HasError()) return;
  self->_firstError = DescribeXmlError(*error);
}

// --- Wrappers ----------------------------------------------------------------------------------

xmlNodePtr ToXmlNode(const Node* node) {
  if (node == nullptr) return nullptr;
  // The exact wrapper classes first: a cross cast to Wrapper searches the whole hierarchy, and
  // building a request converts nodes hundreds of times.
  const std::type_info& type = typeid(*node);
  // typeid matches only the exact class; anything else falls through to the dynamic_cast.
  if (type == typeid(ElementNodeImpl)) return static_cast<const ElementNodeImpl*>(node)->GetXmlNodePtr();
  if (type == typeid(TextNodeImpl)) return static_cast<const TextNodeImpl*>(node)->GetXmlNodePtr();
  // Covers the other wrapper classes, such as documents and OtherNodeImpl; a Node that is not a
  // Wrapper gives null.
  const auto* wrapper = dynamic_cast<const Wrapper*>(node);
  return wrapper != nullptr ? wrapper->GetXmlNodePtr() : nullptr;
}

// A document wrapper holds its xmlDoc cast to xmlNodePtr, so the cast back recovers it.
xmlDocPtr ToXmlDoc(const Document* document) { return reinterpret_cast<xmlDocPtr>(ToXmlNode(document)); }

Node* WrapXmlNode(xmlNodePtr node) {
  if (node == nullptr) return nullptr;
  if (Wrapper* existing = ExistingWrapperOf(node)) return existing->AsNode();
  // Every wrapper counts its Refs on its tree through TreeOf, so the node's document must already
  // have a holder.
  TAMBER_VERIFY_TEXT(node->doc != nullptr && node->doc->_private != nullptr,
                     "WrapXmlNode: the node is not in a tree of the layer");
  Wrapper* created = CreateWrapper(node);
  // Readers of one tree on several threads may race to wrap the same node: the first one wins.
  void* expected = nullptr;
  // The exchange succeeds only while `_private` is still null. When it fails, `expected` receives
  // the wrapper another thread stored first.
  if (!__atomic_compare_exchange_n(&node->_private, &expected, static_cast<void*>(created), false, __ATOMIC_ACQ_REL,
                                   __ATOMIC_ACQUIRE)) {
    // The losing wrapper was never stored in the node, so no other thread can hold it.
    delete created;
    return static_cast<Wrapper*>(expected)->AsNode();
  }
  return created->AsNode();
}

ElementNode* WrapXmlElement(xmlNodePtr node) {
  if (node == nullptr) return nullptr;
  TAMBER_VERIFY(node->type == XML_ELEMENT_NODE);
  // The static_cast holds because CreateWrapper makes an ElementNodeImpl for every element node.
  return static_cast<ElementNodeImpl*>(WrapXmlNode(node));
}

Document* WrapXmlDoc(xmlDocPtr doc) {
  if (doc == nullptr) return nullptr;
  // The document's wrapper is its holder, found through `_private` by TreeOf.
  return TreeOf(reinterpret_cast<xmlNodePtr>(doc));
}

void AdoptXmlDocument(xmlDocPtr doc, Ref<Document>& document) {
  // The doc must not already have a holder; the DocumentImpl constructor stores itself in
  // `_private`.
  TAMBER_VERIFY(doc != nullptr && doc->_private == nullptr);
  document = new DocumentImpl(doc);
}

void ResolvePendingNamespaces(ElementNode* element) { ResolvePendingNamespaces(ToXmlNode(element)); }

// The parser binds every name it reads, so a parsed tree never needs the pass (nor pays for it):
// only trees the layer built (xmlNewDoc marks its documents so) or added nodes to can hold names
// waiting for a declaration.
void ResolvePendingNamespaces(xmlNodePtr element) {
  // A node with no document is still processed; only a document that lacks the built flag skips
  // the pass.
  if (element == nullptr || element->type != XML_ELEMENT_NODE) return;
  if (element->doc != nullptr && (element->doc->properties & XML_DOC_USERBUILT) == 0) return;
  BindUnboundNames(element);
}

void MarkAsBuilt(xmlNodePtr node) {
  // The flag is only ever set here, never cleared.
  if (node->doc != nullptr) node->doc->properties |= XML_DOC_USERBUILT;
}

void NotifySubtreeAdded(xmlNodePtr subtree) {
  // Marking comes first; otherwise ResolvePendingNamespaces would skip a tree that was not yet
  // flagged.
  MarkAsBuilt(subtree);
  ResolvePendingNamespaces(subtree);
}

void ForgetWrappers(xmlNodePtr subtree) {
  // A loose node is taken off its holder's list, so that the holder's destructor does not free it
  // a second time.
  if (subtree->doc != nullptr && subtree->doc->_private != nullptr) TreeOf(subtree)->TakeLooseNode(subtree);
  ForEachInSubtree(subtree, [](xmlNodePtr node) {
    Wrapper* wrapper = ExistingWrapperOf(node);
    if (wrapper == nullptr) return;
    // A wrapper still held by a Ref would point at freed memory once libxml2 frees the node.
    TAMBER_VERIFY_TEXT(wrapper->GetRefCount() == 0, "ForgetWrappers: a node to be freed is still referenced");
    node->_private = nullptr;
    delete wrapper;
  });
}

void FreeXmlSubtree(xmlNodePtr subtree) {
  // Wrappers go first, while the node is still linked to its document, then the node is unlinked
  // and freed.
  ForgetWrappers(subtree);
  xmlUnlinkNode(subtree);
  xmlFreeNode(subtree);
}

}  // namespace Xml
}  // namespace Tamber
