#ifndef TAMBER_XML_SECURITY_CANONICALWRITER_H
#define TAMBER_XML_SECURITY_CANONICALWRITER_H

// Canonical XML 1.0 and Exclusive XML Canonicalization 1.0 of a subtree in one walk over it.
// libxml2 walks the whole document for every subtree it canonicalises, and its inclusive form looks
// at every ancestor's declarations for every element: work that grows with the document's size
// times its depth, whatever the size of the subtree, and that an attacker can inflate with content
// nobody signed. The writer's work is linear in the subtree (plus its ancestors once, at the root)
// and its output is held to libxml2's byte for byte.

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace Tamber {
namespace Xml {
namespace Security {

struct CanonicalForm {
  bool exclusive;
  bool withComments;
  // Exclusive form: the prefixes whose namespaces are treated inclusively ("#default" for the
  // default namespace).
  std::vector<std::string> inclusivePrefixes;
};

// Appends to `out` the canonical form of the node set made of `root`, its descendants, their
// attributes and namespace nodes, less the subtree of `excluded` (null for none). Names must be
// bound (see ResolvePendingNamespaces). Raises XmlSecurityException for what canonical XML cannot
// carry: a namespace URI that is relative or not plain printable ASCII, and node kinds other than
// elements, text, CDATA, comments and processing instructions.
void WriteCanonicalForm(xmlNodePtr root, xmlNodePtr excluded, const CanonicalForm& form, std::string& out);

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber

#endif
