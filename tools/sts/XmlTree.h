#ifndef TOOLS_STS_XMLTREE_H
#define TOOLS_STS_XMLTREE_H

// The STS's reading of libxml2 trees: raw xmlNode throughout, with these few helpers. The STS
// stays on libxml2 itself, apart from the library's DOM, so that it checks the library from outside.

#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <string>

namespace DevSts {

struct XmlDocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentDeleter>;

// Parses without network access, entity substitution or error printing; null when not well-formed.
XmlDocument ParseXml(const std::string& text);
// Whether `node` is an element with that local name and namespace.
bool IsElement(const xmlNode* node, const char* localName, const char* ns);
// The first child element of `parent` with that local name and namespace, or null.
xmlNode* FindChild(const xmlNode* parent, const char* localName, const char* ns);
// Calls `visit` with each child element of `parent` with that local name and namespace, in order.
void ForEachChild(const xmlNode* parent, const char* localName, const char* ns,
                  const std::function<void(xmlNode*)>& visit);
// Calls `visit` with `root` and each element below it, in document order.
void ForEachElement(xmlNode* root, const std::function<void(xmlNode*)>& visit);
// The text content of `element` (empty for null).
std::string TextOf(const xmlNode* element);
// The value of an attribute (unqualified when `ns` is null); empty when absent or `element` is null.
std::string AttributeOf(const xmlNode* element, const char* name, const char* ns = nullptr);
// The namespace and local name an xsi:type value ("prefix:name") of `element` names; empty when it has none.
std::pair<std::string, std::string> XsiTypeOf(const xmlNode* element);
// `element` as text of its own, with the namespace declarations it inherits written on it.
std::string SerializeElement(const xmlNode* element);

}  // namespace DevSts

#endif
