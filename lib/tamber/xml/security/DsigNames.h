/*
 * Holds, as null-terminated xmlChar arrays, the namespace URIs, attribute names and element local
 * names that signature code looks for in libxml2 trees. Being inline constexpr, each array is one
 * object shared by every translation unit that includes the header, so nothing needs defining in a
 * source file.
 */
#ifndef TAMBER_XML_SECURITY_DSIGNAMES_H
#define TAMBER_XML_SECURITY_DSIGNAMES_H

// Names of the XML Signature vocabulary, as libxml2 compares them.

#include <libxml/xmlstring.h>

namespace Tamber {
namespace Xml {
namespace Security {

inline constexpr xmlChar kDsigNs[] = "http://www.w3.org/2000/09/xmldsig#";
// The with-comments identifier is the exclusive one followed by "WithComments", so an exact
// comparison tells the two apart while a comparison of prefixes would not.
inline constexpr xmlChar kExcC14NNs[] = "http://www.w3.org/2001/10/xml-exc-c14n#";
inline constexpr xmlChar kExcC14NWithCommentsNs[] = "http://www.w3.org/2001/10/xml-exc-c14n#WithComments";

// Bare local names, matched against an attribute's name, which libxml2 keeps apart from its
// namespace.
inline constexpr xmlChar kAttrAlgorithm[] = "Algorithm";
inline constexpr xmlChar kAttrPrefixList[] = "PrefixList";
inline constexpr xmlChar kAttrType[] = "Type";
inline constexpr xmlChar kAttrURI[] = "URI";

// Local names only: libxml2 keeps an element's prefix and namespace apart from its name, so
// matching one of these does not by itself place the element in the signature namespace.
inline constexpr xmlChar kNodeCanonicalizationMethod[] = "CanonicalizationMethod";
inline constexpr xmlChar kNodeDigestMethod[] = "DigestMethod";
inline constexpr xmlChar kNodeDigestValue[] = "DigestValue";
inline constexpr xmlChar kNodeInclusiveNamespaces[] = "InclusiveNamespaces";
inline constexpr xmlChar kNodeKeyInfo[] = "KeyInfo";
inline constexpr xmlChar kNodeKeyName[] = "KeyName";
inline constexpr xmlChar kNodeKeyValue[] = "KeyValue";
inline constexpr xmlChar kNodeManifest[] = "Manifest";
inline constexpr xmlChar kNodeObject[] = "Object";
inline constexpr xmlChar kNodeReference[] = "Reference";
inline constexpr xmlChar kNodeRetrievalMethod[] = "RetrievalMethod";
inline constexpr xmlChar kNodeSignature[] = "Signature";
inline constexpr xmlChar kNodeSignatureMethod[] = "SignatureMethod";
inline constexpr xmlChar kNodeSignatureValue[] = "SignatureValue";
inline constexpr xmlChar kNodeSignedInfo[] = "SignedInfo";
inline constexpr xmlChar kNodeTransform[] = "Transform";
inline constexpr xmlChar kNodeTransforms[] = "Transforms";
inline constexpr xmlChar kNodeX509Certificate[] = "X509Certificate";
inline constexpr xmlChar kNodeX509Data[] = "X509Data";
inline constexpr xmlChar kNodeX509IssuerName[] = "X509IssuerName";
inline constexpr xmlChar kNodeX509IssuerSerial[] = "X509IssuerSerial";
inline constexpr xmlChar kNodeX509SKI[] = "X509SKI";
inline constexpr xmlChar kNodeX509SerialNumber[] = "X509SerialNumber";
inline constexpr xmlChar kNodeX509SubjectName[] = "X509SubjectName";

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber

#endif
