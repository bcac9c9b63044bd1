// Differential fuzzing of the layer's serialiser: for parsed input, every element subtree must come
// out byte for byte as libxml2's xmlNodeDumpOutput writes it, whether the layer's writer takes it
// or leaves it to libxml2. A difference aborts (a finding), as does any crash or sanitizer report.

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/LibXml2Serialization.h"
#include "tamber/Stream.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/SafeParse.h"
#include "tamber/xml/XmlWriter.h"

namespace {

constexpr size_t kMaxSubtrees = 16;

void CompareSubtrees(xmlNodePtr node, size_t& budget) {
  for (; node != nullptr && budget > 0; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    --budget;
    std::string written;
    if (Tamber::Xml::AppendXml(node, written) && written != TestSupport::SerializeWithLibXml2(node)) abort();
    CompareSubtrees(node->children, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tamber::Ref<Tamber::Reader> reader;
  Tamber::CreateStringReader(std::string(reinterpret_cast<const char*>(data), size), reader);
  Tamber::Ref<Tamber::Xml::Document> document;
  try {
    Tamber::Xml::ParseUntrustedXml(reader.get(), document);
  } catch (const Tamber::Xml::XMLParseException&) {
    return 0;
  }
  size_t budget = kMaxSubtrees;
  if (Tamber::Xml::ElementNode* root = document->GetRootElement()) {
    CompareSubtrees(Tamber::Xml::ToXmlNode(root), budget);
  }
  return 0;
}
