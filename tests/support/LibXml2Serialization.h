#ifndef TESTS_SUPPORT_LIBXML2SERIALIZATION_H
#define TESTS_SUPPORT_LIBXML2SERIALIZATION_H

// libxml2's own serialisation of an element: the reference the layer's writer is held to by the
// tests and the differential fuzz target.

#include <libxml/tree.h>

#include <string>

namespace TestSupport {

// What xmlNodeDumpOutput writes for `element` with no formatting and no output encoding.
std::string SerializeWithLibXml2(xmlNodePtr element);

}  // namespace TestSupport

#endif
