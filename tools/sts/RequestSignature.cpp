/*
 * Verifies XML signatures with xmlsec against a key the caller names, not one the signature
 * carries. RegisterWsuIds must run first on a request so that "#id" references can resolve to
 * wsu:Id elements. VerifySignatureElement then limits xmlsec to same-document references, loads
 * the key through PublicKeyOf, and reports the overall status along with each reference's URI and
 * digest result.
 */
#include "RequestSignature.h"

#include <libxml/valid.h>
#include <xmlsec/keys.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>

#include <memory>
#include <string>

#include "CertificateTrust.h"
#include "StsWireNames.h"
#include "XmlSecLibrary.h"
#include "XmlTree.h"

namespace DevSts {

namespace {

struct ContextDeleter {
  // Destroying the context also destroys the signKey set on it.
  void operator()(xmlSecDSigCtx* context) const { xmlSecDSigCtxDestroy(context); }
};

const xmlChar* Chars(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The public key of the DER certificate as an xmlsec key; null when it is not a certificate with
// a key xmlsec knows. Taken from the STS's decoded certificates: decoding costs more than verifying.
xmlSecKeyPtr PublicKeyOf(const std::vector<unsigned char>& certificateDer) {
  const X509Ptr certificate = ParseCertificateDer(certificateDer);
  // X509_get_pubkey returns a new reference, so it is freed here only when xmlsec fails to adopt
  // it.
  EVP_PKEY* publicKey = certificate ? X509_get_pubkey(certificate.get()) : nullptr;
  if (publicKey == nullptr) return nullptr;
  xmlSecKeyDataPtr value = xmlSecOpenSSLEvpKeyAdopt(publicKey);
  if (value == nullptr) {
    EVP_PKEY_free(publicKey);
    return nullptr;
  }
  xmlSecKeyPtr key = xmlSecKeyCreate();
  // Once set, the key owns value; until then each failure path frees what it has made.
  if (key == nullptr || xmlSecKeySetValue(key, value) < 0) {
    xmlSecKeyDataDestroy(value);
    if (key != nullptr) xmlSecKeyDestroy(key);
    return nullptr;
  }
  return key;
}

}  // namespace

bool RegisterWsuIds(xmlDoc* document) {
  bool registered = true;
  ForEachElement(xmlDocGetRootElement(document), [&](xmlNode* element) {
    xmlAttr* id = xmlHasNsProp(element, Chars("Id"), Chars(kWsuNamespace));
    // After the first failure, later elements are skipped, so the result stays false.
    if (!registered || id == nullptr) return;
    // An empty value is refused too: xmlAddID takes none.
    registered = xmlAddID(nullptr, document, Chars(AttributeOf(element, "Id", kWsuNamespace).c_str()), id) != nullptr;
  });
  return registered;
}

SignatureCheck VerifySignatureElement(xmlNode* signature, const std::vector<unsigned char>& certificateDer) {
  TokenIssuer::EnsureXmlSecLibrary();
  SignatureCheck result;
  std::unique_ptr<xmlSecDSigCtx, ContextDeleter> context(xmlSecDSigCtxCreate(nullptr));
  if (!context) {
    result.error = "xmlsec cannot create a signature context";
    return result;
  }
  context->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
  context->signKey = PublicKeyOf(certificateDer);
  if (context->signKey == nullptr) {
    result.error = "the certificate could not be loaded";
    return result;
  }
  // A negative return means verification could not run. A signature that does not match still
  // returns success, and its status is read below.
  if (xmlSecDSigCtxVerify(context.get(), signature) < 0) {
    result.error = "xmlsec could not carry out the verification";
    return result;
  }
  for (xmlSecSize i = 0; i < xmlSecPtrListGetSize(&context->signedInfoReferences); ++i) {
    auto* reference = static_cast<xmlSecDSigReferenceCtx*>(xmlSecPtrListGetItem(&context->signedInfoReferences, i));
    result.referenceUris.push_back(reference->uri == nullptr ? "" : reinterpret_cast<const char*>(reference->uri));
    result.referenceValid.push_back(reference->status == xmlSecDSigStatusSucceeded);
  }
  result.valid = context->status == xmlSecDSigStatusSucceeded;
  return result;
}

}  // namespace DevSts
