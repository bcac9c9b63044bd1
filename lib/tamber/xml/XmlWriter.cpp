#include "tamber/xml/XmlWriter.h"

#include <libxml/globals.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <memory>
#include <new>

#include "tamber/Exception.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/XmlText.h"

namespace Tamber {
namespace Xml {

namespace {

// What libxml2 writes for a character it escapes: text escapes the first four (xmlEscapeContent),
// attribute values all seven (xmlBufAttrSerializeTxtContent in a document with an encoding), a
// namespace URI in quotation marks only the quotation mark (xmlBufWriteQuotedString).
const char* EscapeOf(char c) {
  switch (c) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '\r':
      return "&#13;";
    case '\n':
      return "&#10;";
    case '\t':
      return "&#9;";
    default:
      return "&quot;";
  }
}

constexpr char kEscapedInText[] = "<>&\r";
constexpr char kEscapedInAttributes[] = "<>&\r\n\t\"";

// `text` escaped as libxml2 escapes the characters in `escaped`.
void AppendEscaped(const char* text, const char* escaped, ChunkedOutput& out) {
  AppendWithEscapes(out, text, escaped, EscapeOf);
}

void AppendQName(xmlNsPtr ns, const xmlChar* name, ChunkedOutput& out) {
  if (ns != nullptr && ns->prefix != nullptr) {
    out += AsChars(ns->prefix);
    out += ':';
  }
  out += AsChars(name);
}

// A namespace declaration as xmlNsDumpOutput writes it: the URI quoted by xmlBufWriteQuotedString.
void AppendDeclaration(xmlNsPtr ns, ChunkedOutput& out) {
  if (ns->type != XML_NAMESPACE_DECL || ns->href == nullptr || xmlStrEqual(ns->prefix, AsXml("xml"))) return;
  out += ns->prefix != nullptr ? " xmlns:" : " xmlns";
  if (ns->prefix != nullptr) out += AsChars(ns->prefix);
  const char* href = AsChars(ns->href);
  if (std::strchr(href, '"') == nullptr) {
    out += "=\"";
    out += href;
    out += '"';
  } else if (std::strchr(href, '\'') == nullptr) {
    out += "='";
    out += href;
    out += '\'';
  } else {
    out += "=\"";
    AppendEscaped(href, "\"", out);
    out += '"';
  }
}

// False when the value holds something other than text (an entity reference).
bool AppendAttribute(xmlAttrPtr attribute, ChunkedOutput& out) {
  if (attribute->doc == nullptr || attribute->doc->encoding == nullptr) return false;
  out += ' ';
  AppendQName(attribute->ns, attribute->name, out);
  out += "=\"";
  for (xmlNodePtr child = attribute->children; child != nullptr; child = child->next) {
    if (child->type != XML_TEXT_NODE) return false;
    if (child->content != nullptr) AppendEscaped(AsChars(child->content), kEscapedInAttributes, out);
  }
  out += '"';
  return true;
}

// The start tag; false for what only libxml2 writes.
bool AppendStartTag(xmlNodePtr element, ChunkedOutput& out) {
  out += '<';
  AppendQName(element->ns, element->name, out);
  for (xmlNsPtr ns = element->nsDef; ns != nullptr; ns = ns->next) AppendDeclaration(ns, out);
  for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
    if (!AppendAttribute(attribute, out)) return false;
  }
  out += element->children == nullptr ? "/>" : ">";
  return true;
}

void AppendEndTag(xmlNodePtr element, ChunkedOutput& out) {
  out += "</";
  AppendQName(element->ns, element->name, out);
  out += '>';
}

// False for what only libxml2 writes.
bool AppendNode(xmlNodePtr node, ChunkedOutput& out) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      return AppendStartTag(node, out);
    case XML_TEXT_NODE:
      if (node->content == nullptr) return true;
      if (node->name == xmlStringTextNoenc) {
        out += AsChars(node->content);
      } else {
        AppendEscaped(AsChars(node->content), kEscapedInText, out);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

bool AppendXml(xmlNodePtr element, std::string& text) {
  // libxml2 writes documents with an XHTML type its own way, and may be told to write empty tags
  // in full.
  if (element->type != XML_ELEMENT_NODE || element->doc == nullptr || element->doc->encoding == nullptr ||
      xmlGetIntSubset(element->doc) != nullptr || xmlSaveNoEmptyTags != 0) {
    return false;
  }
  const size_t start = text.size();
  ChunkedOutput out(text);
  // Walked without recursion, as libxml2 does: a tree may be as deep as the parser allows.
  xmlNodePtr node = element;
  while (true) {
    if (!AppendNode(node, out)) {
      text.resize(start);  // what is still gathered in `out` is dropped with it
      return false;
    }
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != element && node->next == nullptr) {
      node = node->parent;
      AppendEndTag(node, out);
    }
    if (node == element) {
      out.Flush();
      return true;
    }
    node = node->next;
  }
}

void AppendSerialized(const ElementNode* node, std::string& out) {
  xmlNodePtr element = ToXmlNode(node);
  if (AppendXml(element, out)) return;
  std::unique_ptr<xmlOutputBuffer, int (*)(xmlOutputBufferPtr)> output(xmlAllocOutputBuffer(nullptr),
                                                                       xmlOutputBufferClose);
  if (!output) throw std::bad_alloc();
  {
    ScopedXmlErrorCapture quiet;
    xmlNodeDumpOutput(output.get(), element->doc, element, 0, 0, nullptr);
  }
  if (output->error != 0) throw IOException("serialising the element failed");
  out.append(AsChars(xmlOutputBufferGetContent(output.get())), xmlOutputBufferGetSize(output.get()));
}

}  // namespace Xml
}  // namespace Tamber
