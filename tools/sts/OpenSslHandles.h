/*
 * Lets std::unique_ptr own the OpenSSL objects the STS creates: one deleter overloads its call
 * operator per object type, so each alias below frees its pointee with the matching OpenSSL free
 * function when the handle goes out of scope.
 */
#ifndef TOOLS_STS_OPENSSLHANDLES_H
#define TOOLS_STS_OPENSSLHANDLES_H

// Owning handles of the OpenSSL objects the STS makes.

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace DevSts {

struct OpenSslDeleter {
  // BIO_free_all frees the whole chain from this BIO onward, so a handle to the head of a chain
  // owns every BIO linked after it.
  void operator()(BIO* bio) const { BIO_free_all(bio); }
  void operator()(BIGNUM* number) const { BN_free(number); }
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(X509* certificate) const { X509_free(certificate); }
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
  void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter>;
using BigNumPtr = std::unique_ptr<BIGNUM, OpenSslDeleter>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter>;
using X509ExtensionPtr = std::unique_ptr<X509_EXTENSION, OpenSslDeleter>;
using X509StorePtr = std::unique_ptr<X509_STORE, OpenSslDeleter>;
using X509StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, OpenSslDeleter>;

}  // namespace DevSts

#endif
