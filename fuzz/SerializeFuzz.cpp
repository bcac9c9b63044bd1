// Differential fuzzing of the layer's serialiser: for parsed input, every element subtree must come
// out byte for byte as libxml2's xmlNodeDumpOutput writes it, whether the layer's writer takes it
// or leaves it to libxml2. A difference aborts (a finding), as does any crash or sanitizer report.

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ParsedSubtrees.h"
#include "support/LibXml2Serialization.h"
#include "tamber/xml/XmlWriter.h"

namespace {

constexpr size_t kMaxSubtrees = 16;

void CompareSerialization(xmlNodePtr node) {
  std::string written;
  if (Tamber::Xml::AppendXml(node, written) && written != TestSupport::SerializeWithLibXml2(node)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::CompareParsedSubtrees(data, size, kMaxSubtrees, CompareSerialization);
  return 0;
}
