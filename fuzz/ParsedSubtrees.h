#ifndef FUZZ_PARSEDSUBTREES_H
#define FUZZ_PARSEDSUBTREES_H

// The walk of the differential fuzz targets: input parsed as untrusted text is, checked to make the
// same tree as libxml2's own parse, and its element subtrees handed one at a time to a comparison
// with libxml2.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tamber/Stream.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/SafeParse.h"

namespace FuzzSupport {

inline bool SameText(const xmlChar* a, const xmlChar* b) { return a == nullptr ? b == nullptr : xmlStrEqual(a, b); }

inline bool SameNamespace(xmlNsPtr a, xmlNsPtr b) {
  return a == nullptr ? b == nullptr : b != nullptr && SameText(a->prefix, b->prefix) && SameText(a->href, b->href);
}

// Whether the node lists from `a` and `b` hold the same nodes: kinds, names, bound namespaces,
// declarations, attributes and text.
inline bool SameNodes(xmlNodePtr a, xmlNodePtr b) {
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    if (a->type != b->type || !SameText(a->name, b->name) || !SameNamespace(a->ns, b->ns)) return false;
    if (a->type == XML_ELEMENT_NODE) {
      xmlNsPtr x = a->nsDef;
      xmlNsPtr y = b->nsDef;
      for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
        if (!SameNamespace(x, y)) return false;
      }
      if (x != y) return false;
      xmlAttrPtr p = a->properties;
      xmlAttrPtr q = b->properties;
      for (; p != nullptr && q != nullptr; p = p->next, q = q->next) {
        if (!SameText(p->name, q->name) || !SameNamespace(p->ns, q->ns) || !SameNodes(p->children, q->children)) {
          return false;
        }
      }
      if (p != q) return false;
    } else if (!SameText(a->content, b->content)) {
      return false;
    }
    if (!SameNodes(a->children, b->children)) return false;
  }
  return a == b;
}

// Aborts unless libxml2, given the text, builds the same tree as the layer's parse did.
inline void RequireLibXml2Tree(const uint8_t* data, size_t size, xmlDocPtr parsed) {
  xmlDocPtr reference = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
  const bool same = reference != nullptr && SameNodes(parsed->children, reference->children);
  xmlFreeDoc(reference);
  if (!same) abort();
}

template <class Compare>
void CompareSubtreesFrom(xmlNodePtr node, size_t& budget, Compare& compare) {
  for (; node != nullptr && budget > 0; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    --budget;
    compare(node);
    CompareSubtreesFrom(node->children, budget, compare);
  }
}

// Parses `data` with ParseUntrustedXml (input it refuses is passed over), requires libxml2's tree
// of it, and calls `compare` on the first `budget` elements in document order.
template <class Compare>
void CompareParsedSubtrees(const uint8_t* data, size_t size, size_t budget, Compare compare) {
  Tamber::Ref<Tamber::Reader> reader;
  Tamber::CreateStringReader(std::string(reinterpret_cast<const char*>(data), size), reader);
  Tamber::Ref<Tamber::Xml::Document> document;
  try {
    Tamber::Xml::ParseUntrustedXml(reader.get(), document);
  } catch (const Tamber::Xml::XMLParseException&) {
    return;
  }
  RequireLibXml2Tree(data, size, Tamber::Xml::ToXmlDoc(document.get()));
  if (Tamber::Xml::ElementNode* root = document->GetRootElement()) {
    CompareSubtreesFrom(Tamber::Xml::ToXmlNode(root), budget, compare);
  }
}

}  // namespace FuzzSupport

#endif
