#ifndef TESTS_SUPPORT_LIBXML2CANONICALIZATION_H
#define TESTS_SUPPORT_LIBXML2CANONICALIZATION_H

// libxml2's own C14N of one subtree, over the whole document with a node-set callback: the
// reference the layer's canonical writer is held to by the tests and the differential fuzz target.

#include <libxml/tree.h>

#include <string>

#include "tamber/xml/security/SubtreeCanonicalization.h"

namespace TestSupport {

// As CanonicalizeSubtree. Raises Tamber::Xml::Security::XmlSecurityException with libxml2's error.
std::string CanonicalizeWithLibXml2(xmlNodePtr root, xmlNodePtr excluded,
                                    const Tamber::Xml::Security::Canonicalization& form);

}  // namespace TestSupport

#endif
