#include "tamber/crypto/PrivateKeyImpl.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <climits>

namespace Tamber {
namespace Crypto {

namespace {

// Refuses to decrypt: only unencrypted keys are accepted, and no password is ever asked for.
int NoPassword(char*, int, int, void*) { return -1; }

bool IsEncryptedPem(const std::string& pem) {
  return pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
         pem.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
}

}  // namespace

PrivateKeyImpl::PrivateKeyImpl(EvpPkeyPtr key) : _key(std::move(key)) {}

std::string PrivateKeyImpl::GetAlgorithm() const { return DescribeKeyType(_key.get()); }

bool PrivateKeyImpl::Matches(const Certificate& certificate) const {
  EVP_PKEY* publicKey = GetPublicKey(certificate);
  bool matches = publicKey != nullptr && EVP_PKEY_eq(_key.get(), publicKey) == 1;
  ERR_clear_error();
  return matches;
}

EvpMdCtxPtr PrivateKeyImpl::StartSigning(const EVP_MD* digest) const {
  std::lock_guard<std::mutex> lock(_mutex);
  auto kept = std::find_if(_signingContexts.begin(), _signingContexts.end(),
                           [digest](const auto& entry) { return entry.first == digest; });
  if (kept == _signingContexts.end()) {
    EvpMdCtxPtr prototype(EVP_MD_CTX_new());
    if (!prototype || EVP_DigestSignInit(prototype.get(), nullptr, digest, nullptr, _key.get()) != 1) return nullptr;
    kept = _signingContexts.emplace(_signingContexts.end(), digest, std::move(prototype));
  }
  return CopyDigestContext(kept->second.get());
}

EVP_PKEY* GetEvpPkey(const PrivateKey& key) { return DynamicCast<const PrivateKeyImpl>(&key)->GetEvpPkey(); }

EvpMdCtxPtr StartSigning(const PrivateKey& key, const EVP_MD* digest) {
  return DynamicCast<const PrivateKeyImpl>(&key)->StartSigning(digest);
}

void CreatePrivateKeyFromPem(const std::string& pem, Ref<const PrivateKey>& key) {
  // OpenSSL's reason texts name what failed, never the key's bytes, so they may be shown.
  if (IsEncryptedPem(pem)) {
    throw CryptoException("Private key is encrypted; expected an unencrypted PEM key");
  }
  if (pem.size() > static_cast<size_t>(INT_MAX)) throw CryptoException("Private key PEM text is too long");
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  EvpPkeyPtr pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr) : nullptr);
  if (!pkey) {
    throw CryptoException(
        "Private key cannot be read: expected unencrypted PEM (PRIVATE KEY, RSA PRIVATE KEY or EC PRIVATE KEY): " +
        TakeOpenSslError());
  }
  ERR_clear_error();
  int type = EVP_PKEY_get_base_id(pkey.get());
  if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) {
    throw CryptoException("Private key algorithm " + DescribeKeyType(pkey.get()) +
                          " is not supported; expected RSA or EC");
  }
  key = new PrivateKeyImpl(std::move(pkey));
}

}  // namespace Crypto
}  // namespace Tamber
