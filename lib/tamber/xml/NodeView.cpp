/*
 * Implements NodeView's and AttributeView's reads directly on libxml2 nodes, without making
 * wrappers: names are compared where they lie, and prefixes resolve through BoundNamespace. Each
 * attribute lookup walks the element's `properties` list once, matching either the name as written
 * or a namespace URI plus local name. Two private FindAttribute overloads serve both the copying
 * GetAttribute calls and the storage-backed GetAttributeText calls. AsNode and AsElement are the
 * only calls here that hand out DOM wrappers.
 */
#include "tamber/xml/NodeView.h"

#include <cstring>

#include "tamber/xml/LibXml.h"
#include "tamber/xml/Namespace.h"

namespace Tamber {
namespace Xml {

bool AttributeView::HasQualifiedName(const char* qualifiedName) const {
  const char* name = AsChars(_attribute->name);
  // An attribute without a prefix is written as its bare local name. Otherwise "p:a" matches
  // prefix "p" and name "a": the first strlen("p") = 1 characters must agree, index 1 must be ':',
  // and "a" must follow. A shorter argument such as "p" fails the ':' test, because index 1 holds
  // its NUL.
  if (_attribute->ns == nullptr || _attribute->ns->prefix == nullptr) return SameText(qualifiedName, name);
  const char* prefix = AsChars(_attribute->ns->prefix);
  const size_t length = std::strlen(prefix);
  return std::strncmp(qualifiedName, prefix, length) == 0 && qualifiedName[length] == ':' &&
         SameText(qualifiedName + length + 1, name);
}

std::string AttributeView::GetQualifiedName() const {
  return QualifiedNameOf(reinterpret_cast<xmlNodePtr>(_attribute));
}

NodeView NodeView::Of(const Node* node) { return NodeView(ToXmlNode(node)); }

Node* NodeView::AsNode() const { return WrapXmlNode(_node); }

ElementNode* NodeView::AsElement() const { return WrapXmlElement(_node); }

bool NodeView::HasName(const char* namespaceUri, const char* localName) const {
  // A name still waiting for its declaration ("p:local") takes the general way.
  if (IsUnbound(_node)) {
    std::string bound;
    // This path splits the name and resolves its prefix like any other lookup, so a mismatch in
    // the local name, the binding or the URI gives false.
    return LocalNameOf(_node) == localName && LookupNamespace(PrefixOf(_node).c_str(), bound) && bound == namespaceUri;
  }
  if (!SameText(AsChars(_node->name), localName)) return false;
  // An unprefixed element resolves the empty prefix, which is the default namespace in scope. A
  // null binding means no namespace, so no URI can match.
  const xmlChar* prefix = _node->ns != nullptr && _node->ns->prefix != nullptr ? _node->ns->prefix : BAD_CAST "";
  const xmlChar* bound = BoundNamespace(_node, prefix);
  return bound != nullptr && SameText(AsChars(bound), namespaceUri);
}

std::string NodeView::GetLocalName() const { return LocalNameOf(_node); }

bool NodeView::LookupNamespace(const char* prefix, std::string& namespaceUri) const {
  const char* bound = FindNamespace(prefix);
  if (bound == nullptr) return false;
  namespaceUri = bound;
  return true;
}

const char* NodeView::FindNamespace(const char* prefix) const { return AsChars(BoundNamespace(_node, AsXml(prefix))); }

xmlAttrPtr NodeView::FindAttribute(const char* qualifiedName) const {
  for (xmlAttrPtr attribute = _node->properties; attribute != nullptr; attribute = attribute->next) {
    if (AttributeView(attribute).HasQualifiedName(qualifiedName)) return attribute;
  }
  return nullptr;
}

bool NodeView::GetAttribute(const char* qualifiedName, std::string& value) const {
  const xmlAttrPtr attribute = FindAttribute(qualifiedName);
  if (attribute == nullptr) return false;
  value = AttributeValue(attribute);
  return true;
}

const char* NodeView::GetAttributeText(const char* qualifiedName, std::string& storage) const {
  const xmlAttrPtr attribute = FindAttribute(qualifiedName);
  // When the text may point into `storage`, the caller must keep `storage` alive while it uses the
  // result.
  return attribute != nullptr ? AttributeText(attribute, storage) : nullptr;
}

xmlAttrPtr NodeView::FindAttribute(const char* namespaceUri, const char* localName) const {
  for (xmlAttrPtr attribute = _node->properties; attribute != nullptr; attribute = attribute->next) {
    // A name whose prefix is unbound belongs to no namespace that could be asked for.
    auto* node = reinterpret_cast<xmlNodePtr>(attribute);
    if (IsUnbound(node) || !xmlStrEqual(attribute->name, AsXml(localName))) continue;
    // An attribute without a namespace compares as "", so the pair ("", "id") finds a plain id
    // attribute.
    const xmlChar* ns = attribute->ns != nullptr && attribute->ns->href != nullptr ? attribute->ns->href : BAD_CAST "";
    if (xmlStrEqual(ns, AsXml(namespaceUri))) return attribute;
  }
  return nullptr;
}

bool NodeView::GetAttribute(const char* namespaceUri, const char* localName, std::string& value) const {
  const xmlAttrPtr attribute = FindAttribute(namespaceUri, localName);
  if (attribute == nullptr) return false;
  value = AttributeValue(attribute);
  return true;
}

const char* NodeView::GetAttributeText(const char* namespaceUri, const char* localName, std::string& storage) const {
  const xmlAttrPtr attribute = FindAttribute(namespaceUri, localName);
  return attribute != nullptr ? AttributeText(attribute, storage) : nullptr;
}

}  // namespace Xml
}  // namespace Tamber
