/*
 * Maps the exact identifiers of accepted signature algorithms to fixed descriptors and OpenSSL
 * hashes; any identifier not in these tables is refused. Each lookup compares the string against a
 * small table in order. Transform descriptors exist once each, so callers compare them by address.
 * Each hash is fetched the first time a matching identifier is looked up, then kept for the
 * process.
 */
#include "tamber/xml/security/Algorithms.h"

namespace Tamber {
namespace Xml {
namespace Security {

namespace {

// The enveloped-signature transform is not a canonicalisation, so it has no exclusive or comment
// form.
const TransformAlgorithm kEnveloped{"http://www.w3.org/2000/09/xmldsig#enveloped-signature", false, false, false};
const TransformAlgorithm kInclusive{"http://www.w3.org/TR/2001/REC-xml-c14n-20010315", true, false, false};
const TransformAlgorithm kInclusiveComments{"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", true, false,
                                            true};
const TransformAlgorithm kExclusive{"http://www.w3.org/2001/10/xml-exc-c14n#", true, true, false};
const TransformAlgorithm kExclusiveComments{"http://www.w3.org/2001/10/xml-exc-c14n#WithComments", true, true, true};

// Leaves out the enveloped transform, so FindCanonicalizationMethod never returns it;
// FindReferenceTransform accepts it separately.
const Transform kCanonicalizations[] = {&kInclusive, &kInclusiveComments, &kExclusive, &kExclusiveComments};

// The hashes, fetched from the default provider once: OpenSSL 3 looks up the implementation behind
// EVP_sha256() and friends anew (under a lock) on every digest and verification made with them.
const EVP_MD* Fetched(const char* name, const EVP_MD* fallback) {
  // A null library context means the default one; if the fetch fails, the built-in EVP_sha* object
  // is used instead, so the result is never null.
  const EVP_MD* fetched = EVP_MD_fetch(nullptr, name, nullptr);
  return fetched != nullptr ? fetched : fallback;  // never freed: kept for the process
}

const EVP_MD* Sha256() {
  // A function-local static is initialised once, thread-safely in C++11, so the fetch runs at most
  // once per hash.
  static const EVP_MD* const md = Fetched("SHA2-256", EVP_sha256());
  return md;
}

const EVP_MD* Sha384() {
  static const EVP_MD* const md = Fetched("SHA2-384", EVP_sha384());
  return md;
}

const EVP_MD* Sha512() {
  static const EVP_MD* const md = Fetched("SHA2-512", EVP_sha512());
  return md;
}

struct Digest {
  const char* uri;
  const EVP_MD* (*hash)();
};

// Holds a getter rather than the hash itself, so no fetch happens until an identifier matches.
const Digest kDigests[] = {{"http://www.w3.org/2001/04/xmlenc#sha256", Sha256},
                           {"http://www.w3.org/2001/04/xmldsig-more#sha384", Sha384},
                           {"http://www.w3.org/2001/04/xmlenc#sha512", Sha512}};

struct Method {
  const char* uri;
  int keyType;
  const EVP_MD* (*hash)();
};

const Method kSignatureMethods[] = {{"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", EVP_PKEY_RSA, Sha256},
                                    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha384", EVP_PKEY_RSA, Sha384},
                                    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512", EVP_PKEY_RSA, Sha512},
                                    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256", EVP_PKEY_EC, Sha256},
                                    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384", EVP_PKEY_EC, Sha384},
                                    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512", EVP_PKEY_EC, Sha512}};

}  // namespace

const Transform kEnvelopedSignature = &kEnveloped;
const Transform kInclusiveC14N = &kInclusive;
const Transform kInclusiveC14NWithComments = &kInclusiveComments;
const Transform kExclusiveC14N = &kExclusive;
const Transform kExclusiveC14NWithComments = &kExclusiveComments;

Transform FindCanonicalizationMethod(std::string_view uri) {
  for (Transform transform : kCanonicalizations) {
    if (uri == transform->uri) return transform;
  }
  return nullptr;
}

SignatureMethod FindSignatureMethod(std::string_view uri) {
  for (const Method& method : kSignatureMethods) {
    // Calling method.hash() here fetches the hash on the first match for that method.
    if (uri == method.uri) return {method.uri, method.keyType, method.hash()};
  }
  // Callers check only the null uri to tell a refusal.
  return {nullptr, EVP_PKEY_NONE, nullptr};
}

const EVP_MD* FindDigestMethod(std::string_view uri) {
  for (const Digest& digest : kDigests) {
    if (uri == digest.uri) return digest.hash();
  }
  return nullptr;
}

Transform FindReferenceTransform(std::string_view uri) {
  if (uri == kEnveloped.uri) return &kEnveloped;
  return FindCanonicalizationMethod(uri);
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
