#ifndef TAMBER_XML_SECURITY_SIGNATURETEMPLATE_H
#define TAMBER_XML_SECURITY_SIGNATURETEMPLATE_H

// The elements of a ds:Signature being built, laid out as signature templates commonly are: each
// element on a line of its own (a line break before the first child and after every child), so
// that a signed request reads the same whoever built it.

#include <libxml/tree.h>

#include <string>

namespace Tamber {
namespace Xml {
namespace Security {

// A new ds:Signature in `doc`, in no tree: ds:SignedInfo with the two methods, and an empty
// ds:SignatureValue. Its elements are written with `prefix` ("" for the default namespace).
xmlNodePtr NewSignatureTemplate(xmlDocPtr doc, const char* canonicalizationUri, const char* signatureMethodUri,
                                const std::string& prefix);
// Appends to ds:SignedInfo a ds:Reference to `uri` with its digest method and an empty ds:DigestValue.
xmlNodePtr AddTemplateReference(xmlNodePtr signature, const std::string& uri, const char* digestUri);
// Appends a ds:Transform to the reference's ds:Transforms, made before ds:DigestMethod if needed.
xmlNodePtr AddTemplateTransform(xmlNodePtr reference, const char* algorithmUri);
// The signature's ds:KeyInfo, made right after ds:SignatureValue if needed.
xmlNodePtr EnsureTemplateKeyInfo(xmlNodePtr signature);
// The ds:`localName` child of a template element (which must exist).
xmlNodePtr TemplateChild(xmlNodePtr parent, const xmlChar* localName);

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber

#endif
