#include "tamber/xml/security/SignatureValue.h"

#include <openssl/err.h>

#include <cstddef>
#include <utility>

#include "tamber/crypto/OpenSsl.h"
#include "tamber/xml/security/Signature.h"

namespace Tamber {
namespace Xml {
namespace Security {

namespace {

[[noreturn]] void Fail() { throw XmlSecurityException("Signing failed: " + Crypto::TakeOpenSslError()); }

// OpenSSL writes ECDSA signatures in DER; XML signatures carry r || s of fixed width.
std::vector<unsigned char> FromDer(EVP_PKEY* key, const std::vector<unsigned char>& der) {
  const unsigned char* cursor = der.data();
  Crypto::EcdsaSigPtr signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
  if (!signature) Fail();
  const int half = (EVP_PKEY_get_bits(key) + 7) / 8;
  std::vector<unsigned char> value(2 * static_cast<size_t>(half));
  if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), value.data(), half) != half ||
      BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), value.data() + half, half) != half) {
    Fail();
  }
  return value;
}

// The DER form OpenSSL verifies; empty when `value` is not r || s of the key's size.
std::vector<unsigned char> ToDer(EVP_PKEY* key, const std::vector<unsigned char>& value) {
  const size_t half = static_cast<size_t>(EVP_PKEY_get_bits(key) + 7) / 8;
  if (value.size() != 2 * half) return {};
  Crypto::EcdsaSigPtr signature(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(value.data(), static_cast<int>(half), nullptr);
  BIGNUM* s = BN_bin2bn(value.data() + half, static_cast<int>(half), nullptr);
  if (!signature || r == nullptr || s == nullptr || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return {};
  }
  unsigned char* der = nullptr;
  int length = i2d_ECDSA_SIG(signature.get(), &der);
  if (length <= 0) return {};
  std::vector<unsigned char> bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

// Verification contexts initialised for a key and a hash, kept per thread: OpenSSL 3 looks up the
// implementations of the key and of the algorithm, under locks that all threads share, on every
// initialisation. Each verifies a digest computed beforehand, so that nothing is copied per
// signature. A kept context holds a reference to its key, so that the key's address names it as
// long as it is kept.
class VerifyContexts {
 public:
  // A context ready for EVP_PKEY_verify; null when OpenSSL refuses the key or the hash.
  EVP_PKEY_CTX* Find(EVP_PKEY* key, const EVP_MD* digest) {
    for (const Kept& kept : _kept) {
      if (kept.key == key && kept.digest == digest) return kept.context.get();
    }
    Crypto::EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
    if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), digest) != 1) {
      return nullptr;
    }
    if (_kept.size() == kKept) _kept.erase(_kept.begin());
    _kept.push_back({key, digest, std::move(context)});
    return _kept.back().context.get();
  }

 private:
  // Keys in use at once on a thread: the signers of a few issuers.
  static constexpr size_t kKept = 8;

  struct Kept {
    EVP_PKEY* key;
    const EVP_MD* digest;
    Crypto::EvpPkeyCtxPtr context;
  };

  std::vector<Kept> _kept;
};

}  // namespace

bool VerifySignatureValue(EVP_PKEY* key, const EVP_MD* digest, const std::string& data,
                          const std::vector<unsigned char>& value) {
  std::vector<unsigned char> der;
  const std::vector<unsigned char>* signature = &value;
  if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
    der = ToDer(key, value);
    if (der.empty()) return false;
    signature = &der;
  }
  thread_local VerifyContexts contexts;
  EVP_PKEY_CTX* context = contexts.Find(key, digest);
  unsigned char hash[EVP_MAX_MD_SIZE];
  const unsigned int hashLength = Crypto::DigestWithThreadContext(digest, data.data(), data.size(), hash);
  const bool verified = context != nullptr && hashLength != 0 &&
                        EVP_PKEY_verify(context, signature->data(), signature->size(), hash, hashLength) == 1;
  // A refused signature leaves its reason in OpenSSL's queue, which must not reach later calls.
  ERR_clear_error();
  return verified;
}

std::vector<unsigned char> ComputeSignatureValue(const Crypto::PrivateKey& privateKey, const EVP_MD* digest,
                                                 const std::string& data) {
  EVP_PKEY* key = Crypto::GetEvpPkey(privateKey);
  Crypto::EvpMdCtxPtr context = Crypto::StartSigning(privateKey, digest);
  std::vector<unsigned char> signature(static_cast<size_t>(EVP_PKEY_get_size(key)));
  size_t length = signature.size();
  if (!context || EVP_DigestSign(context.get(), signature.data(), &length,
                                 reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    Fail();
  }
  signature.resize(length);
  return EVP_PKEY_get_base_id(key) == EVP_PKEY_EC ? FromDer(key, signature) : signature;
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
