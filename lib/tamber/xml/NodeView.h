#ifndef TAMBER_XML_NODEVIEW_H
#define TAMBER_XML_NODEVIEW_H

// A look at one node of a tree the layer owns, for strict readers that visit every node once: no
// wrapper object is made for the node and names are compared where they lie. Non-owning and two
// words: a Ref elsewhere keeps the tree alive. Exported for the library's readers, but not a public
// header: it shows libxml2's types.

#include <libxml/tree.h>

#include <string>

#include "tamber/Export.h"
#include "tamber/xml/Dom.h"

namespace Tamber {
namespace Xml {

// An attribute of an element (namespace declarations are not attributes here).
class TAMBER_API AttributeView {
 public:
  explicit AttributeView(xmlAttrPtr attribute) : _attribute(attribute) {}

  bool IsNull() const { return _attribute == nullptr; }
  AttributeView GetNext() const { return AttributeView(_attribute->next); }
  // The name as written, "p:local" or "local", compared without a copy.
  bool HasQualifiedName(const char* qualifiedName) const;
  std::string GetQualifiedName() const;

 private:
  xmlAttrPtr _attribute;
};

class TAMBER_API NodeView {
 public:
  explicit NodeView(xmlNodePtr node) : _node(node) {}
  // The node behind a wrapper; a null view for null.
  static NodeView Of(const Node* node);

  bool IsNull() const { return _node == nullptr; }
  bool IsElement() const { return _node != nullptr && _node->type == XML_ELEMENT_NODE; }
  // A text node (not CDATA).
  bool IsText() const { return _node != nullptr && _node->type == XML_TEXT_NODE; }
  bool IsComment() const { return _node != nullptr && _node->type == XML_COMMENT_NODE; }
  NodeView GetFirstChild() const { return NodeView(_node->children); }
  NodeView GetNextSibling() const { return NodeView(_node->next); }
  // The characters of a text node as they lie in the tree.
  const char* GetText() const { return _node->content != nullptr ? reinterpret_cast<const char*>(_node->content) : ""; }
  // The node's wrapper, made on first use: for calls that take the DOM interfaces.
  Node* AsNode() const;
  ElementNode* AsElement() const;
  int GetLine() const { return AsNode()->GetLine(); }
  int GetColumn() const { return AsNode()->GetColumn(); }
  bool operator==(const NodeView& other) const { return _node == other._node; }

  // Elements only.
  // The same answers as ElementNode's calls of the same names.
  bool HasName(const char* namespaceUri, const char* localName) const;
  std::string GetLocalName() const;
  bool LookupNamespace(const char* prefix, std::string& namespaceUri) const;
  // LookupNamespace without a copy: the URI as it lies in the tree, or null.
  const char* FindNamespace(const char* prefix) const;
  bool HasAttribute(const char* qualifiedName) const { return FindAttribute(qualifiedName) != nullptr; }
  bool GetAttribute(const char* qualifiedName, std::string& value) const;
  // GetAttribute without a copy when the value is a single text node (else joined into `storage`);
  // null when there is no such attribute.
  const char* GetAttributeText(const char* qualifiedName, std::string& storage) const;
  // `namespaceUri` "" for an unqualified attribute.
  bool GetAttribute(const char* namespaceUri, const char* localName, std::string& value) const;
  const char* GetAttributeText(const char* namespaceUri, const char* localName, std::string& storage) const;
  AttributeView GetFirstAttribute() const { return AttributeView(_node->properties); }

 private:
  // The attribute of that name as written; null when there is none.
  xmlAttrPtr FindAttribute(const char* qualifiedName) const;
  xmlAttrPtr FindAttribute(const char* namespaceUri, const char* localName) const;

  xmlNodePtr _node;
};

}  // namespace Xml
}  // namespace Tamber

#endif
