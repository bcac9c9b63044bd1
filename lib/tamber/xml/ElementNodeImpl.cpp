/*
 * Answers name, attribute, child-lookup, append and serialisation requests for one element by
 * working on the libxml2 node it wraps. Name questions go through the Namespace helpers, so a name
 * still waiting for its declaration ("p:local" with no namespace) still reports its prefix and
 * local name. Namespace declarations are read and written as attributes named xmlns and xmlns:p,
 * but they live in the element's nsDef list, and each change to them is followed by RebindPrefix.
 * Appending may move a node from another tree through MoveSubtree; the tree is then marked as
 * built and the names the new subtree left unbound are bound.
 */
#include "tamber/xml/LibXml.h"
#include "tamber/xml/Namespace.h"
#include "tamber/xml/NodeImpl.h"
#include "tamber/xml/NodeView.h"
#include "tamber/xml/XmlText.h"
#include "tamber/xml/XmlWriter.h"

namespace Tamber {
namespace Xml {

namespace {

// Its size, 6, is where the prefix starts in a declaration name such as "xmlns:ds".
const std::string kXmlnsPrefix = "xmlns:";

// The 6-character compare makes "xmlns:a" a declaration but not "xmlnsa"; a bare "xmlns" fails
// that compare and needs the first test.
bool IsDeclarationName(const std::string& name) { return name == "xmlns" || name.compare(0, 6, kXmlnsPrefix) == 0; }

// Names reach libxml2 as C strings: one with a NUL inside names nothing there.
bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Names are compared where they are, without copies: readers look up attributes and children by
// name many times per element.
bool MatchesQName(xmlNodePtr node, const QName& name) {
  // A name whose prefix is unbound belongs to no namespace that a QName could name.
  if (IsUnbound(node)) return false;
  // An unprefixed element with no namespace compares as "", so it matches a QName whose namespace
  // is empty.
  const char* namespaceUri = node->ns != nullptr && node->ns->href != nullptr ? AsChars(node->ns->href) : "";
  return name.GetLocalName() == AsChars(node->name) && name.GetNamespace() == namespaceUri;
}

}  // namespace

std::string ElementNodeImpl::GetLocalName() const { return LocalNameOf(_node); }

std::string ElementNodeImpl::GetPrefix() const { return PrefixOf(_node); }

std::string ElementNodeImpl::GetNamespaceURI() const { return NamespaceOf(_node); }

bool ElementNodeImpl::LookupNamespace(const std::string& prefix, std::string& namespaceUri) const {
  // The prefix reaches libxml2 as a C string, so a NUL would cut it short and look up a different
  // prefix.
  return !HasNul(prefix) && NodeView(_node).LookupNamespace(prefix.c_str(), namespaceUri);
}

bool ElementNodeImpl::HasName(const char* namespaceUri, const char* localName) const {
  return NodeView(_node).HasName(namespaceUri, localName);
}

bool ElementNodeImpl::GetAttribute(const std::string& qualifiedName, std::string& value) const {
  // Declarations are not in `properties`, so they are read from this element's own nsDef only, not
  // from ancestors. "xmlns:a" looks for prefix "a"; "xmlns" looks for "", which matches the
  // declaration whose prefix is null.
  if (IsDeclarationName(qualifiedName)) {
    const std::string prefix = qualifiedName == "xmlns" ? "" : qualifiedName.substr(kXmlnsPrefix.size());
    for (xmlNsPtr ns = _node->nsDef; ns != nullptr; ns = ns->next) {
      if (ns->prefix == nullptr ? prefix.empty() : prefix == AsChars(ns->prefix)) {
        value = ns->href != nullptr ? AsChars(ns->href) : "";
        return true;
      }
    }
    return false;
  }
  // Any other name is looked up by NodeView from its qualified form.
  return !HasNul(qualifiedName) && NodeView(_node).GetAttribute(qualifiedName.c_str(), value);
}

bool ElementNodeImpl::GetAttribute(const QName& name, std::string& value) const {
  return !HasNul(name.GetNamespace()) && !HasNul(name.GetLocalName()) &&
         NodeView(_node).GetAttribute(name.GetNamespace().c_str(), name.GetLocalName().c_str(), value);
}

// Counting first lets the vector be sized once. Attributes come first in their stored order, then
// declarations: a="1" with xmlns:p gives {"a", "xmlns:p"}.
std::vector<std::string> ElementNodeImpl::GetAttributeNames() const {
  size_t count = 0;
  for (xmlAttrPtr attribute = _node->properties; attribute != nullptr; attribute = attribute->next) ++count;
  for (xmlNsPtr ns = _node->nsDef; ns != nullptr; ns = ns->next) ++count;
  std::vector<std::string> names;
  names.reserve(count);
  for (xmlAttrPtr attribute = _node->properties; attribute != nullptr; attribute = attribute->next) {
    // A bound name yields "prefix:local"; an unbound one is stored whole, so it also yields
    // "p:local".
    names.push_back(QualifiedNameOf(reinterpret_cast<xmlNodePtr>(attribute)));
  }
  for (xmlNsPtr ns = _node->nsDef; ns != nullptr; ns = ns->next) {
    names.push_back(ns->prefix != nullptr ? kXmlnsPrefix + AsChars(ns->prefix) : "xmlns");
  }
  return names;
}

void ElementNodeImpl::SetAttribute(const std::string& qualifiedName, const std::string& value) {
  // The message is made only when needed: requests set dozens of attributes.
  if (!IsXmlText(value)) RequireXmlText(value, ("the value of attribute '" + qualifiedName + "'").c_str());
  // The default declaration accepts an empty value, which undeclares the default namespace;
  // prefixed declarations below do not.
  if (qualifiedName == "xmlns") {
    SetNamespaceDeclaration(nullptr, value);
    return;
  }
  if (qualifiedName.compare(0, kXmlnsPrefix.size(), kXmlnsPrefix) == 0) {
    const std::string prefix = qualifiedName.substr(kXmlnsPrefix.size());
    // "xml" and "xmlns" may not be declared, and the prefix must be an NCName on its own, so
    // "xmlns:a:b" is refused.
    if (!IsNCName(prefix) || prefix == "xml" || prefix == "xmlns") {
      throw InvalidArgumentException("'" + qualifiedName + "' is not a namespace declaration that can be made");
    }
    if (value.empty()) {
      throw InvalidArgumentException("the prefix '" + prefix + "' cannot be bound to an empty namespace");
    }
    SetNamespaceDeclaration(AsXml(prefix), value);
    return;
  }
  // The name is split at the first colon: "a:b:c" gives prefix "a" and local name "b:c", which the
  // NCName test then refuses.
  const size_t colon = qualifiedName.find(':');
  const std::string prefix = colon == std::string::npos ? "" : qualifiedName.substr(0, colon);
  const std::string localName = colon == std::string::npos ? qualifiedName : qualifiedName.substr(colon + 1);
  if ((colon != std::string::npos && !IsNCName(prefix)) || !IsNCName(localName)) {
    throw InvalidArgumentException("'" + qualifiedName + "' is not a valid attribute name");
  }
  // xmlSearchNs looks from this element up through its ancestors. An unprefixed attribute is given
  // no namespace at all.
  xmlNsPtr ns = prefix.empty() ? nullptr : xmlSearchNs(_node->doc, _node, AsXml(prefix));
  // Without a declaration in scope yet, the attribute keeps its whole name until one appears.
  const std::string& storedName = ns != nullptr || prefix.empty() ? localName : qualifiedName;
  // xmlSetNsProp replaces an attribute with the same name and namespace, or adds one; a null
  // result is treated as an allocation failure.
  xmlAttrPtr attribute = xmlSetNsProp(_node, ns, AsXml(storedName), AsXml(value));
  if (attribute == nullptr) throw std::bad_alloc();
}

// Updating a declaration already on this element in place keeps every node that points at that
// xmlNs, which then sees the new URI. Otherwise a new declaration is added. Both paths end in
// RebindPrefix, so the subtree's names with this prefix, pending ones included, bind to whichever
// declaration is now nearest.
void ElementNodeImpl::SetNamespaceDeclaration(const xmlChar* prefix, const std::string& uri) {
  xmlNsPtr declaration = nullptr;
  for (xmlNsPtr ns = _node->nsDef; ns != nullptr; ns = ns->next) {
    if (ns->prefix == prefix || (ns->prefix != nullptr && prefix != nullptr && xmlStrEqual(ns->prefix, prefix))) {
      declaration = ns;
      break;
    }
  }
  if (declaration != nullptr) {
    // The new URI is copied before the old one is freed, so a failed copy leaves the declaration
    // unchanged.
    xmlChar* href = xmlStrdup(AsXml(uri));
    if (href == nullptr) throw std::bad_alloc();
    xmlFree(const_cast<xmlChar*>(declaration->href));
    declaration->href = href;
  } else if (xmlNewNs(_node, AsXml(uri), prefix) == nullptr) {
    throw std::bad_alloc();
  }
  RebindPrefix(_node, prefix);
}

// Only direct children are searched, in document order; the first match's wrapper is returned and
// is created on first use.
ElementNode* ElementNodeImpl::FindChildElement(const QName& name) const {
  for (xmlNodePtr child = _node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && MatchesQName(child, name)) return WrapXmlElement(child);
  }
  return nullptr;
}

// The namespace is ignored: a pending "p:x" child matches "x".
ElementNode* ElementNodeImpl::FindChildElementByLocalName(const std::string& localName) const {
  for (xmlNodePtr child = _node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && LocalNameOf(child) == localName) return WrapXmlElement(child);
  }
  return nullptr;
}

void ElementNodeImpl::AppendChild(Node* child) {
  xmlNodePtr node = ToXmlNode(child);
  if (node == nullptr) throw InvalidArgumentException("the child to append is not a node of a tree");
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      break;
    default:
      throw InvalidArgumentException("only elements, text, comments and processing instructions can be appended");
  }
  // The walk follows parents up to the document. If the child is this element or one of its
  // ancestors, linking it here would make a cycle.
  for (xmlNodePtr ancestor = _node; ancestor != nullptr; ancestor = ancestor->parent) {
    if (ancestor == node) throw InvalidArgumentException("an element cannot be appended to itself or its descendants");
  }
  DocumentImpl* source = TreeOf(node);
  // A loose node is held by its tree's list rather than linked anywhere, so it is taken off that
  // list; any other node is unlinked from its current parent first.
  if (!source->TakeLooseNode(node)) xmlUnlinkNode(node);
  MoveSubtree(node, TreeOf(_node), _node);
  // The built mark must be set, or a later ResolvePendingNamespaces would skip this tree. The new
  // subtree's names are bound against the declarations in scope at its new place.
  MarkAsBuilt(_node);
  if (node->type == XML_ELEMENT_NODE) BindUnboundNames(node);
}

void ElementNodeImpl::Serialize(Writer* writer) const {
  if (writer == nullptr) throw InvalidArgumentException("the writer is null");
  std::string text;
  // The whole element is built as text first, so the writer receives it in one Write call.
  AppendSerialized(this, text);
  writer->Write(text.data(), text.size());
}

}  // namespace Xml
}  // namespace Tamber
