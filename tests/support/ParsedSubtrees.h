#ifndef TESTS_SUPPORT_PARSEDSUBTREES_H
#define TESTS_SUPPORT_PARSEDSUBTREES_H

// The walk of the differential fuzz targets: input parsed as untrusted text is, and its element
// subtrees handed one at a time to a comparison with libxml2.

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tamber/Stream.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/SafeParse.h"

namespace TestSupport {

template <class Compare>
void CompareSubtreesFrom(xmlNodePtr node, size_t& budget, Compare& compare) {
  for (; node != nullptr && budget > 0; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    --budget;
    compare(node);
    CompareSubtreesFrom(node->children, budget, compare);
  }
}

// Parses `data` with ParseUntrustedXml (input it refuses is passed over) and calls `compare` on
// the first `budget` elements in document order.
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
  if (Tamber::Xml::ElementNode* root = document->GetRootElement()) {
    CompareSubtreesFrom(Tamber::Xml::ToXmlNode(root), budget, compare);
  }
}

}  // namespace TestSupport

#endif
