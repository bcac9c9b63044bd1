#ifndef TAMBER_XML_SECURITY_ALGORITHMS_H
#define TAMBER_XML_SECURITY_ALGORITHMS_H

// The algorithms the layer accepts in XML signatures, by their exact identifiers. Everything not
// listed is refused.

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace Tamber {
namespace Xml {
namespace Security {

// A ds:Transform or ds:CanonicalizationMethod algorithm.
struct TransformAlgorithm {
  const char* uri;
  bool canonicalization;  // false for the enveloped-signature transform
  bool exclusive;
  bool withComments;
};
// Algorithms are compared by identity: each accepted one exists once, below.
using Transform = const TransformAlgorithm*;

extern const Transform kEnvelopedSignature;
extern const Transform kInclusiveC14N;
extern const Transform kInclusiveC14NWithComments;
extern const Transform kExclusiveC14N;
extern const Transform kExclusiveC14NWithComments;

struct SignatureMethod {
  const char* uri;       // null when not accepted
  int keyType;           // EVP_PKEY_RSA or EVP_PKEY_EC
  const EVP_MD* digest;  // the hash that is signed
};

// Canonical XML 1.0 and Exclusive XML Canonicalization 1.0, with and without comments, by their
// exact identifiers (a signature names them so). Null when not accepted.
Transform FindCanonicalizationMethod(std::string_view uri);
// RSA and ECDSA with SHA-256/384/512; a null `uri` when not accepted.
SignatureMethod FindSignatureMethod(std::string_view uri);
// The hash of SHA-256/384/512 digest methods; null when not accepted.
const EVP_MD* FindDigestMethod(std::string_view uri);
// Enveloped signature and the canonicalisations; null when not accepted.
Transform FindReferenceTransform(std::string_view uri);

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber

#endif
