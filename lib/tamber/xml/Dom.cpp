/*
 * Creates libxml2-backed DOM nodes, either as a new element or text node in a document of its own,
 * or appended as the last child of an existing element. Names must be NCNames with no "xmlns"
 * prefix, and text is checked by RequireXmlText before libxml2 sees it. A new document is owned by
 * a DocumentImpl from the moment it is wrapped. On a later allocation failure, a temporary Ref
 * releases that tree, so nothing leaks.
 */
#include "tamber/xml/Dom.h"

#include <new>

#include "tamber/xml/LibXml.h"
#include "tamber/xml/Namespace.h"
#include "tamber/xml/NodeImpl.h"
#include "tamber/xml/XmlText.h"

namespace Tamber {
namespace Xml {

namespace {

xmlDocPtr NewDocument() {
  EnsureLibXmlInitialized();
  // A null document from libxml2 is reported as memory exhaustion.
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (doc == nullptr) throw std::bad_alloc();
  return doc;
}

std::string QualifiedName(const std::string& prefix, const std::string& localName) {
  return prefix.empty() ? localName : prefix + ":" + localName;
}

void RequireElementName(const std::string& prefix, const std::string& localName) {
  // An empty prefix means an unprefixed name. A colon inside localName fails the NCName test, so
  // "a:b" must be split into prefix and localName.
  if (!IsNCName(localName) || (!prefix.empty() && (!IsNCName(prefix) || prefix == "xmlns"))) {
    throw InvalidArgumentException("'" + QualifiedName(prefix, localName) + "' is not a valid element name");
  }
}

// Named "prefix:localName" with no namespace until a declaration of the prefix is in scope.
xmlNodePtr NewElement(xmlDocPtr doc, const std::string& prefix, const std::string& localName) {
  // Only documents made by CreateElementNode have a dictionary. There the node keeps the
  // dictionary's string instead of a copy.
  if (doc->dict != nullptr) {
    // The dictionary joins the name itself, without a string in between.
    const xmlChar* name = xmlDictQLookup(doc->dict, prefix.empty() ? nullptr : AsXml(prefix), AsXml(localName));
    return name != nullptr ? xmlNewDocNodeEatName(doc, nullptr, const_cast<xmlChar*>(name), nullptr) : nullptr;
  }
  return xmlNewDocNode(doc, nullptr, AsXml(QualifiedName(prefix, localName)), nullptr);
}

// Bound from birth when a declaration is in scope at `parent`, which spares renaming it.
xmlNodePtr NewElementUnder(xmlNodePtr parent, const std::string& prefix, const std::string& localName) {
  RequireElementName(prefix, localName);
  // An empty prefix is passed as null.
  xmlNsPtr ns = FindDeclaration(parent, prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
  if (ns == nullptr) return NewElement(parent->doc, prefix, localName);
  // Only the local name is stored, because the prefix comes from the bound declaration.
  return xmlNewDocNode(parent->doc, ns, reinterpret_cast<const xmlChar*>(localName.c_str()), nullptr);
}

xmlNodePtr RequireElementOfTree(ElementNode* parent) {
  xmlNodePtr node = ToXmlNode(parent);
  if (node == nullptr) throw InvalidArgumentException("the parent is not an element of a tree");
  return node;
}

}  // namespace

void CreateElementNode(const std::string& prefix, const std::string& localName, Ref<ElementNode>& element) {
  RequireElementName(prefix, localName);
  xmlDocPtr doc = NewDocument();
  // A tree is built under a new element: with a dictionary, libxml2 keeps one copy of each name
  // of the tree instead of a string per element and attribute.
  doc->dict = xmlDictCreate();
  if (doc->dict == nullptr) {
    xmlFreeDoc(doc);
    throw std::bad_alloc();
  }
  // From here on, the document is freed through the tree and not by xmlFreeDoc.
  auto* tree = new DocumentImpl(doc);
  xmlNodePtr node = NewElement(doc, prefix, localName);
  if (node == nullptr) {
    // The Ref holds the only reference to the tree, so throwing frees the tree and its document.
    Ref<Document> release(tree);
    throw std::bad_alloc();
  }
  // The document itself is the root element's parent.
  LinkAsLastChild(reinterpret_cast<xmlNodePtr>(doc), node);
  element = WrapXmlElement(node);
}

void CreateTextNode(const std::string& text, Ref<TextNode>& node) {
  // Checked before any allocation, so invalid text leaves nothing to free.
  RequireXmlText(text, "the text");
  xmlDocPtr doc = NewDocument();
  auto* tree = new DocumentImpl(doc);
  xmlNodePtr textNode =
      xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
  if (textNode == nullptr) {
    Ref<Document> release(tree);
    throw std::bad_alloc();
  }
  MarkEscaping(textNode);
  // The text node has no parent, so the tree keeps it in order to free it with the document.
  tree->AddLooseNode(textNode);
  node = static_cast<TextNodeImpl*>(WrapXmlNode(textNode));
}

ElementNode* AppendNewElement(ElementNode* parent, const std::string& prefix, const std::string& localName) {
  xmlNodePtr parentNode = RequireElementOfTree(parent);
  xmlNodePtr node = NewElementUnder(parentNode, prefix, localName);
  // Bad names have already thrown InvalidArgumentException, so null here only means allocation
  // failed.
  if (node == nullptr) throw std::bad_alloc();
  LinkAsLastChild(parentNode, node);
  MarkAsBuilt(parentNode);
  return WrapXmlElement(node);
}

void AppendNewText(ElementNode* parent, const std::string& text) {
  xmlNodePtr parentNode = RequireElementOfTree(parent);
  // The parent is checked first, so a bad parent is reported before bad text.
  RequireXmlText(text, "the text");
  xmlNodePtr textNode =
      xmlNewDocTextLen(parentNode->doc, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
  // Nothing has been linked yet, so the tree is unchanged.
  if (textNode == nullptr) throw std::bad_alloc();
  MarkEscaping(textNode);
  LinkAsLastChild(parentNode, textNode);
  MarkAsBuilt(parentNode);
}

}  // namespace Xml
}  // namespace Tamber
