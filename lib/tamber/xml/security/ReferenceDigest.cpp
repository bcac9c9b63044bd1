#include "tamber/xml/security/ReferenceDigest.h"

#include "tamber/crypto/OpenSsl.h"
#include "tamber/xml/security/Signature.h"
#include "tamber/xml/security/SubtreeCanonicalization.h"

namespace Tamber {
namespace Xml {
namespace Security {

namespace {

// A canonical form buffer larger than this is given back after use rather than kept for the
// thread's next digest: a document of the largest accepted size should not pin its memory.
constexpr size_t kLargestKeptBuffer = 64 * 1024;

// The thread's buffer for canonical forms, empty: each verification would otherwise grow a new
// string to the size of the whole token, a dozen reallocations and copies.
std::string& CanonicalBuffer() {
  thread_local std::string buffer;
  if (buffer.capacity() > kLargestKeptBuffer) std::string().swap(buffer);
  buffer.clear();
  return buffer;
}

}  // namespace

std::vector<unsigned char> ComputeReferenceDigest(xmlNodePtr referenced, xmlNodePtr signature,
                                                  const std::vector<Transform>& transforms,
                                                  const std::string& inclusivePrefixes, const EVP_MD* digest,
                                                  const std::string& uri) {
  Canonicalization form{kInclusiveC14N, false, ""};
  xmlNodePtr excluded = nullptr;
  for (Transform transform : transforms) {
    if (transform == kEnvelopedSignature) {
      excluded = signature;
    } else {
      form.algorithm = transform;
      form.inclusivePrefixes = inclusivePrefixes;
    }
  }
  std::string& octets = CanonicalBuffer();
  CanonicalizeSubtree(referenced, excluded, form, octets);
  std::vector<unsigned char> value(EVP_MAX_MD_SIZE);
  const unsigned int length = Crypto::DigestWithThreadContext(digest, octets.data(), octets.size(), value.data());
  CanonicalBuffer();  // gives a large buffer back now
  if (length == 0) throw XmlSecurityException("Digest of \"" + uri + "\" failed: " + Crypto::TakeOpenSslError());
  value.resize(length);
  return value;
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
