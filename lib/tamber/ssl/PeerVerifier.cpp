/*
 * Sets up an OpenSSL context for one connection attempt and installs a certificate check that
 * replaces OpenSSL's own chain verification for it. Configure applies the shared context's trust
 * store and client identity, then chooses one of two paths. With a pin, only the leaf
 * certificate's SHA-256 digest is compared. Otherwise the host name or IP is set on the verify
 * parameters and the chain is built and checked. Each refusal records a readable reason in
 * _failure and an error code in the store context.
 */
#include "tamber/ssl/PeerVerifier.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/x509_vfy.h>

#include <cstring>

namespace Tamber {
namespace Ssl {

namespace {

bool IsIpAddress(const std::string& host) {
  // Sized for the larger address family. inet_pton returns 1 only for a complete literal, so
  // anything else is matched as a DNS name.
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

std::string FormatThumbprint(const unsigned char* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    if (i > 0) text += ':';
    // High nibble first, so byte 0xab gives "ab", and bytes {0x01, 0xff} give "01:ff".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0f];
  }
  return text;
}

PeerVerifier::PeerVerifier(const SSLContextImpl& context, const std::string& host,
                           const std::vector<unsigned char>& pin)
    : _context(context), _host(host), _pin(pin) {}

bool PeerVerifier::Configure(SSL_CTX* ctx) {
  // Trust anchors and client identity go on first. If Apply fails, no verify mode is set and its
  // reason is already in _failure.
  if (!_context.Apply(ctx, _failure)) return false;
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
  // libcurl writes the session secrets to the file named by SSLKEYLOGFILE; no setting of the
  // environment may weaken a connection.
  SSL_CTX_set_keylog_callback(ctx, nullptr);
  // A pin forces peer verification even when the context turns it off.
  if (IsPinned() || _context.VerifiesPeer()) {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, &PeerVerifier::VerifyCallback, this);
  } else {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  }
  return true;
}

int PeerVerifier::VerifyCallback(X509_STORE_CTX* storeContext, void* verifier) {
  PeerVerifier* self = static_cast<PeerVerifier*>(verifier);
  // Returning 1 accepts the server and 0 aborts the handshake, so the request is never sent.
  return (self->IsPinned() ? self->CheckPin(storeContext) : self->CheckChainAndHost(storeContext)) ? 1 : 0;
}

bool PeerVerifier::CheckPin(X509_STORE_CTX* storeContext) {
  X509* certificate = X509_STORE_CTX_get0_cert(storeContext);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Only the leaf's DER encoding is hashed. No chain is built, and the trust store plays no part.
  if (certificate == nullptr || X509_digest(certificate, EVP_sha256(), digest, &length) != 1) {
    X509_STORE_CTX_set_error(storeContext, X509_V_ERR_APPLICATION_VERIFICATION);
    _failure = "the server presented no usable certificate to check against the pinned thumbprint";
    return false;
  }
  // The lengths are compared first, so a pin that is not 32 bytes never matches and memcmp never
  // reads past either buffer.
  if (length != _pin.size() || std::memcmp(digest, _pin.data(), length) != 0) {
    X509_STORE_CTX_set_error(storeContext, X509_V_ERR_APPLICATION_VERIFICATION);
    _failure = "the server certificate's SHA-256 thumbprint " + FormatThumbprint(digest, length) +
               " does not match the pinned thumbprint " + FormatThumbprint(_pin.data(), _pin.size());
    return false;
  }
  // Clears any earlier error, so the handshake reports success.
  X509_STORE_CTX_set_error(storeContext, X509_V_OK);
  return true;
}

bool PeerVerifier::CheckChainAndHost(X509_STORE_CTX* storeContext) {
  if (_context.VerifiesHostName()) {
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(storeContext);
    // An IP literal is matched against IP addresses in the certificate, and anything else against
    // its DNS names.
    const int set = IsIpAddress(_host) ? X509_VERIFY_PARAM_set1_ip_asc(param, _host.c_str())
                                       : X509_VERIFY_PARAM_set1_host(param, _host.c_str(), _host.size());
    if (set != 1) {
      X509_STORE_CTX_set_error(storeContext, X509_V_ERR_APPLICATION_VERIFICATION);
      _failure = "the host name \"" + _host + "\" cannot be checked";
      return false;
    }
  }
  // Builds and checks the chain against the store set up by Apply, together with the host check
  // set above. On failure, the store's error code is turned into text.
  if (X509_verify_cert(storeContext) == 1) return true;
  const int error = X509_STORE_CTX_get_error(storeContext);
  _failure = std::string("the server certificate was refused: ") + X509_verify_cert_error_string(error);
  return false;
}

}  // namespace Ssl
}  // namespace Tamber
