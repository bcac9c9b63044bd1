#ifndef TAMBER_XML_XMLWRITER_H
#define TAMBER_XML_XMLWRITER_H

// The serialiser of element subtrees. libxml2's xmlNodeDumpOutput passes every few bytes through
// its output buffer layers; a request is written many times a second, so the trees the layer builds
// are written here in one walk straight into a string, byte for byte as libxml2 writes them (no
// formatting, no output encoding: UTF-8 as it is).

#include <libxml/tree.h>

#include <string>

#include "tamber/Export.h"
#include "tamber/xml/Dom.h"

namespace Tamber {
namespace Xml {

// Appends to `out` what xmlNodeDumpOutput(buffer, element->doc, element, 0, 0, nullptr) writes.
// Returns false, with `out` as it was, when the subtree holds what only libxml2 writes (node kinds
// other than elements and text, entity references in attribute values, a document type, a document
// without an encoding, empty tags written in full): the caller then asks libxml2.
bool AppendXml(xmlNodePtr element, std::string& out);

// Appends the XML text of `element` to `out`, as ElementNode::Serialize writes it but without a
// writer in between: by AppendXml, or by libxml2 for what only it writes. Raises IOException when
// libxml2 fails.
TAMBER_API void AppendSerialized(const ElementNode* element, std::string& out);

}  // namespace Xml
}  // namespace Tamber

#endif
