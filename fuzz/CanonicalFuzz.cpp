// Differential fuzzing of the layer's canonical writer, which digests untrusted tokens: for parsed
// input, every subtree the writer accepts must come out byte for byte as libxml2's C14N writes it,
// inclusive and exclusive, with and without inclusive prefixes, comments and an excluded child. A
// difference aborts (a finding), as does any crash or sanitizer report.

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ParsedSubtrees.h"
#include "support/LibXml2Canonicalization.h"
#include "tamber/xml/security/Signature.h"
#include "tamber/xml/security/SubtreeCanonicalization.h"

namespace {

using Tamber::Xml::Security::Canonicalization;
using Tamber::Xml::Security::kExclusiveC14N;
using Tamber::Xml::Security::kExclusiveC14NWithComments;
using Tamber::Xml::Security::kInclusiveC14N;
using Tamber::Xml::Security::kInclusiveC14NWithComments;
using Tamber::Xml::Security::Transform;

// Prefixes the seed tokens declare, so that listing them inclusively changes the output.
const char* const kPrefixLists[] = {"", "xsi", "saml2 ds xs", "#default xsi"};
constexpr size_t kMaxSubtrees = 16;

xmlNodePtr FirstChildElement(xmlNodePtr node) {
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return child;
  }
  return nullptr;
}

void Compare(xmlNodePtr root, xmlNodePtr excluded, Transform algorithm, const std::string& prefixList) {
  const Canonicalization form{algorithm, true, prefixList};
  std::string written;
  std::string reference;
  try {
    written = Tamber::Xml::Security::CanonicalizeSubtree(root, excluded, form);
    // libxml2 refuses what lies outside the subtree too (relative namespaces anywhere).
    reference = TestSupport::CanonicalizeWithLibXml2(root, excluded, form);
  } catch (const Tamber::Xml::Security::XmlSecurityException&) {
    return;
  }
  if (written != reference) abort();
}

void CompareForms(xmlNodePtr node) {
  for (const char* prefixList : kPrefixLists) {
    Compare(node, nullptr, kExclusiveC14N, prefixList);
    Compare(node, FirstChildElement(node), kExclusiveC14N, prefixList);
  }
  Compare(node, nullptr, kExclusiveC14NWithComments, "");
  Compare(node, nullptr, kInclusiveC14N, "");
  Compare(node, FirstChildElement(node), kInclusiveC14N, "");
  Compare(node, nullptr, kInclusiveC14NWithComments, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::CompareParsedSubtrees(data, size, kMaxSubtrees, CompareForms);
  return 0;
}
