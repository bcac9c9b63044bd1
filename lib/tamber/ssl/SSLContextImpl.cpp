/*
 * Turns SSLContextOptions into fixed TLS settings once, rejecting null trusted certificates and a
 * client certificate without its key or with a key that does not match it. Trusted certificates
 * are gathered from PEM text and objects, then copied into one X509 store. Apply then lends that
 * store and the client identity to each new SSL_CTX. The members are built in declaration order,
 * and _store depends on _trusted already being filled.
 */
#include "tamber/ssl/SSLContextImpl.h"

#include "tamber/Exception.h"

namespace Tamber {
namespace Ssl {

namespace {

// PEM certificates come first, then the objects in their given order. Duplicates are kept here.
std::vector<Ref<const Crypto::Certificate>> CollectTrusted(const SSLContextOptions& options) {
  std::vector<Ref<const Crypto::Certificate>> trusted;
  if (!options.trustedCertificatesPem.empty())
    Crypto::CreateCertificatesFromPem(options.trustedCertificatesPem, trusted);
  for (const Ref<const Crypto::Certificate>& certificate : options.trustedCertificates) {
    if (!certificate) throw InvalidArgumentException("The trusted certificates of an SSL context must not be null");
    trusted.push_back(certificate);
  }
  return trusted;
}

Crypto::X509StorePtr BuildStore(const std::vector<Ref<const Crypto::Certificate>>& trusted) {
  // With no certificates given, there is no store, and Apply leaves the SSL_CTX's default in
  // place.
  if (trusted.empty()) return nullptr;
  Crypto::X509StorePtr store(X509_STORE_new());
  if (!store) throw Crypto::CryptoException("Cannot create a certificate store: " + Crypto::TakeOpenSslError());
  for (const Ref<const Crypto::Certificate>& certificate : trusted) {
    // The same certificate given twice is no error.
    if (X509_STORE_add_cert(store.get(), Crypto::GetX509(*certificate)) != 1) Crypto::TakeOpenSslError();
  }
  // The given certificates are anchors, whether or not they are self-signed roots.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

}  // namespace

SSLContextImpl::SSLContextImpl(const SSLContextOptions& options)
    : _trusted(CollectTrusted(options)),
      _store(BuildStore(_trusted)),
      _verifyPeer(options.verifyPeer),
      _verifyHostName(options.verifyHostName),
      _clientCertificate(options.clientCertificate),
      _clientKey(options.clientKey) {
  // Compares presence only: exactly one of the two given is an error, while both or neither pass.
  if (!_clientCertificate != !_clientKey) {
    throw InvalidArgumentException("A client certificate for TLS needs its private key, and a key its certificate");
  }
  // After the check above, a non-null key implies a non-null certificate.
  if (_clientKey && !_clientKey->Matches(*_clientCertificate)) {
    throw InvalidArgumentException("The client private key does not match the client certificate \"" +
                                   _clientCertificate->GetSubjectName() + "\"");
  }
}

bool SSLContextImpl::Apply(SSL_CTX* ctx, std::string& failure) const {
  // set1 adds a reference, so the single store serves every SSL_CTX while this context keeps its
  // own.
  if (_store) SSL_CTX_set1_cert_store(ctx, _store.get());
  // The key is only tried once the certificate was accepted. Either refusal ends in the same
  // message.
  if (_clientCertificate && (SSL_CTX_use_certificate(ctx, Crypto::GetX509(*_clientCertificate)) != 1 ||
                             SSL_CTX_use_PrivateKey(ctx, Crypto::GetEvpPkey(*_clientKey)) != 1)) {
    failure = "the client certificate cannot be used: " + Crypto::TakeOpenSslError();
    return false;
  }
  return true;
}

void CreateSSLContext(const SSLContextOptions& options, Ref<SSLContext>& context) {
  // If the constructor throws, `context` keeps its previous value.
  context = new SSLContextImpl(options);
}

}  // namespace Ssl
}  // namespace Tamber
