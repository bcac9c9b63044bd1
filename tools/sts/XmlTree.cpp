/*
 * Wraps the libxml2 calls the STS uses to read requests: parsing into an owning XmlDocument,
 * namespace-aware matching of child elements, reading text and attributes, resolving xsi:type
 * values, and serialising one element as a document of its own. Each string libxml2 allocates
 * passes through Taken, which copies and frees it, so callers never hold xmlChar memory.
 */
#include "XmlTree.h"

#include <libxml/parser.h>

#include <new>

#include "SamlNames.h"

namespace DevSts {

namespace {

const xmlChar* Chars(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* Text(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

struct BufferDeleter {
  void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// A null value, which libxml2 gives for something absent, becomes the empty string.
std::string Taken(xmlChar* value) {
  const std::string text = value == nullptr ? "" : Text(value);
  xmlFree(value);
  return text;
}

}  // namespace

XmlDocument ParseXml(const std::string& text) {
  // Without XML_PARSE_NOENT, entities stay unsubstituted; input that is not well-formed gives a
  // null document.
  return XmlDocument(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

bool IsElement(const xmlNode* node, const char* localName, const char* ns) {
  // An element without a namespace never matches, whatever its local name.
  return node != nullptr && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, Chars(localName)) &&
         node->ns != nullptr && xmlStrEqual(node->ns->href, Chars(ns));
}

xmlNode* FindChild(const xmlNode* parent, const char* localName, const char* ns) {
  // Only direct children are searched; deeper descendants are not.
  for (xmlNode* child = parent == nullptr ? nullptr : parent->children; child != nullptr; child = child->next) {
    if (IsElement(child, localName, ns)) return child;
  }
  return nullptr;
}

void ForEachChild(const xmlNode* parent, const char* localName, const char* ns,
                  const std::function<void(xmlNode*)>& visit) {
  for (xmlNode* child = parent == nullptr ? nullptr : parent->children; child != nullptr; child = child->next) {
    if (IsElement(child, localName, ns)) visit(child);
  }
}

void ForEachElement(xmlNode* root, const std::function<void(xmlNode*)>& visit) {
  if (root == nullptr || root->type != XML_ELEMENT_NODE) return;
  visit(root);
  for (xmlNode* child = root->children; child != nullptr; child = child->next) ForEachElement(child, visit);
}

// xmlNodeGetContent concatenates the text of all descendants, not only the first text child.
std::string TextOf(const xmlNode* element) { return element == nullptr ? "" : Taken(xmlNodeGetContent(element)); }

std::string AttributeOf(const xmlNode* element, const char* name, const char* ns) {
  if (element == nullptr) return "";
  // xmlGetNoNsProp ignores a namespaced attribute of the same name.
  return Taken(ns == nullptr ? xmlGetNoNsProp(element, Chars(name)) : xmlGetNsProp(element, Chars(name), Chars(ns)));
}

std::pair<std::string, std::string> XsiTypeOf(const xmlNode* element) {
  const std::string type = AttributeOf(element, "type", TokenIssuer::kXmlSchemaInstanceNamespace);
  const size_t colon = type.find(':');
  const std::string prefix = colon == std::string::npos ? "" : type.substr(0, colon);
  // For "xs:string", the prefix xs is looked up among the declarations in scope at `element`,
  // giving {its namespace URI, "string"}. A value without a colon uses the default namespace, and
  // an undeclared prefix gives an empty pair.
  const xmlNs* ns =
      xmlSearchNs(element->doc, const_cast<xmlNode*>(element), prefix.empty() ? nullptr : Chars(prefix.c_str()));
  if (type.empty() || ns == nullptr) return {};
  return {Text(ns->href), colon == std::string::npos ? type : type.substr(colon + 1)};
}

std::string SerializeElement(const xmlNode* element) {
  XmlDocument document(xmlNewDoc(Chars("1.0")));
  // Copying into a document of its own declares on the copy what it used from its ancestors.
  xmlNode* copy = document ? xmlDocCopyNode(const_cast<xmlNode*>(element), document.get(), 1) : nullptr;
  // A failure to create either the document or the copy is reported as allocation failure.
  if (copy == nullptr) throw std::bad_alloc();
  xmlDocSetRootElement(document.get(), copy);
  std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
  xmlNodeDump(buffer.get(), document.get(), copy, 0, 0);
  return std::string(Text(xmlBufferContent(buffer.get())), static_cast<size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace DevSts
