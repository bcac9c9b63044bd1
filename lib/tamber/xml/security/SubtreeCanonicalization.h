#ifndef TAMBER_XML_SECURITY_SUBTREECANONICALIZATION_H
#define TAMBER_XML_SECURITY_SUBTREECANONICALIZATION_H

// Canonical form of one subtree of a tree, made in place (no copy of the document).

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tamber/xml/security/Algorithms.h"

namespace Tamber {
namespace Xml {
namespace Security {

// How a subtree is canonicalised.
struct Canonicalization {
  Transform algorithm;            // one of the accepted canonicalisations
  bool keepComments;              // comments count only when this and the algorithm keep them
  std::string inclusivePrefixes;  // exclusive forms: prefixes treated inclusively, space separated
};

// The canonical form of the node set made of `root`, its descendants, their attributes and
// namespace nodes, less the subtree of `excluded` (null for none), written in one walk over the
// subtree (CanonicalWriter.h). Raises XmlSecurityException.
std::string CanonicalizeSubtree(xmlNodePtr root, xmlNodePtr excluded, const Canonicalization& form);
// The same, appended to `out`.
void CanonicalizeSubtree(xmlNodePtr root, xmlNodePtr excluded, const Canonicalization& form, std::string& out);

// The prefixes of an InclusiveNamespaces PrefixList, in order, without empty entries; at most
// `limit` + 1 of them (more than `limit` tells a list that is too long).
std::vector<std::string> SplitPrefixList(const std::string& list, size_t limit = SIZE_MAX);

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber

#endif
