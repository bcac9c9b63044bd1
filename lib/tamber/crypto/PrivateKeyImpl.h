#ifndef TAMBER_CRYPTO_PRIVATEKEYIMPL_H
#define TAMBER_CRYPTO_PRIVATEKEYIMPL_H

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tamber/crypto/OpenSsl.h"
#include "tamber/crypto/PrivateKey.h"

namespace Tamber {
namespace Crypto {

// An RSA or EC private key held as an EVP_PKEY; immutable.
class PrivateKeyImpl final : public PrivateKey {
 public:
  explicit PrivateKeyImpl(EvpPkeyPtr key);

  std::string GetAlgorithm() const override;
  bool Matches(const Certificate& certificate) const override;

  EVP_PKEY* GetEvpPkey() const { return _key.get(); }
  // A copy of the context kept for `digest`, ready for one EVP_DigestSign; null when OpenSSL refuses.
  EvpMdCtxPtr StartSigning(const EVP_MD* digest) const;

 private:
  // Declared first, freed last: the kept contexts hold references to it.
  EvpPkeyPtr _key;
  // Contexts initialised once per hash and copied for each signature: EVP_DigestSignInit looks up
  // the key's and the algorithm's implementations under locks that all threads share. They belong
  // to the key, so that no copy of the secret outlives it.
  mutable std::mutex _mutex;
  mutable std::vector<std::pair<const EVP_MD*, EvpMdCtxPtr>> _signingContexts;
};

}  // namespace Crypto
}  // namespace Tamber

#endif
