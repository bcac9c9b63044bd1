// Tokens signed with keys the library's tests hold as the library's objects: the key inside is
// handed to the token issuer, which signs with xmlsec1 as always.

#include "TokenIssuer.h"
#include "tamber/crypto/OpenSsl.h"

namespace TokenIssuer {

std::string IssueToken(const TokenRecord& record, const Tamber::Crypto::PrivateKey& key,
                       const Tamber::Crypto::Certificate& certificate) {
  return IssueToken(record, SignerOf(Tamber::Crypto::GetEvpPkey(key), certificate.GetDer()));
}

}  // namespace TokenIssuer
