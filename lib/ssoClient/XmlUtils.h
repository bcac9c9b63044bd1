#ifndef SSOCLIENT_XMLUTILS_H
#define SSOCLIENT_XMLUTILS_H

// DOM walking and text helpers shared by every reader and builder of the library.

#include <string>

#include "tamber/Ref.h"
#include "tamber/Stream.h"
#include "tamber/system/DateTime.h"
#include "tamber/xml/Dom.h"
#include "tamber/xml/NodeView.h"
#include "tamber/xml/QName.h"

namespace SsoClient {

// Walks siblings and children of a tree, skipping comments and text nodes made only of tab, line
// feed, carriage return and space. Looks at libxml2's nodes where they lie (no wrapper per node):
// one word, copy it freely. It does not own the node: a Ref to the document keeps it alive.
class ContentIterator {
 public:
  // Positions the iterator on `node` as given (the skipping is not applied to it).
  explicit ContentIterator(Tamber::Xml::NodeView node) : _node(node) {}

  // The next sibling not skipped, or the end (null). At the end it stays there.
  ContentIterator& MoveToSibling();
  // The first child not skipped, or the end. At the end it stays there.
  ContentIterator& MoveToChild();
  // A copy moved to the first child not skipped.
  ContentIterator GetChild() const;

  Tamber::Xml::NodeView GetNode() const { return _node; }
  // The current node when it is an element; a null view otherwise (also at the end).
  Tamber::Xml::NodeView GetElement() const { return _node.IsElement() ? _node : Tamber::Xml::NodeView(nullptr); }
  bool AtEnd() const { return _node.IsNull(); }

 private:
  Tamber::Xml::NodeView _node;
};

// Parses a whole stream or text with the hardened parser into `doc`. Parse errors pass through
// as Tamber::Xml::XMLParseException; `doc` then keeps what it held.
void ParseXML(Tamber::Reader* reader, Tamber::Ref<Tamber::Xml::Document>& doc);
void ParseXML(const std::string& text, Tamber::Ref<Tamber::Xml::Document>& doc);

// The first child of `node` when it is a text node, else null (null for null input).
Tamber::Xml::TextNode* GetTextNode(const Tamber::Xml::Node* node);
// The text of `node` unchanged; empty for null.
std::string GetText(const Tamber::Xml::TextNode* node);
// All the text children of `element` joined, whitespace-only ones included: exactly the characters
// the canonical form signs, whatever comments split them.
std::string GetJoinedText(Tamber::Xml::NodeView element);

// Resolves a qualified name found on or in `element`: an unprefixed name takes
// `defaultNamespace`; a prefix is looked up in scope at `element`. An unbound or empty prefix
// raises ParseException naming the element and its position; `result` is then unchanged.
void ResolveQName(Tamber::Xml::NodeView element, const std::string& name, const std::string& defaultNamespace,
                  Tamber::Xml::QName& result);
// ResolveQName without copies: `namespaceUri` and `localName` point into `name`, `defaultNamespace`
// and the tree.
void ResolveQNameInPlace(Tamber::Xml::NodeView element, const char* name, const char* defaultNamespace,
                         const char*& namespaceUri, const char*& localName);

// "YYYY-MM-DDThh:mm:ss.mmmZ": the instant in UTC, to the millisecond (truncated).
std::string DateTimeFormatter(Tamber::System::DateTime date);
// `date` moved by `minutes` (negative moves back).
Tamber::System::DateTime AddMinutesToDate(Tamber::System::DateTime date, int minutes);

}  // namespace SsoClient

#endif
