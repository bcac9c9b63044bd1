#include "tamber/crypto/OpenSsl.h"

#include <openssl/err.h>

#include <ctime>

namespace Tamber {
namespace Crypto {

std::string DescribeKeyType(const EVP_PKEY* key) {
  int type = EVP_PKEY_get_base_id(key);
  if (type == EVP_PKEY_RSA) return "RSA";
  if (type == EVP_PKEY_EC) return "EC";
  const char* name = OBJ_nid2sn(type);
  return name != nullptr ? name : "unknown";
}

EvpMdCtxPtr CopyDigestContext(const EVP_MD_CTX* prototype) {
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  if (prototype == nullptr || !context || EVP_MD_CTX_copy_ex(context.get(), prototype) != 1) return nullptr;
  return context;
}

unsigned int DigestWithThreadContext(const EVP_MD* digest, const void* data, size_t size, unsigned char* out) {
  thread_local const EvpMdCtxPtr context(EVP_MD_CTX_new());
  unsigned int length = 0;
  const bool digested = context && EVP_DigestInit_ex2(context.get(), digest, nullptr) == 1 &&
                        EVP_DigestUpdate(context.get(), data, size) == 1 &&
                        EVP_DigestFinal_ex(context.get(), out, &length) == 1;
  return digested ? length : 0;
}

std::string Sha256Of(const unsigned char* data, size_t size) {
  static const EVP_MD* const sha256 = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();  // never freed: kept for the process
  }();
  unsigned char digest[EVP_MAX_MD_SIZE];
  const unsigned int length = DigestWithThreadContext(sha256, data, size, digest);
  if (length == 0) throw CryptoException("SHA-256 digest failed: " + TakeOpenSslError());
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string TakeOpenSslError() {
  unsigned long error = ERR_get_error();
  const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
  ERR_clear_error();
  return reason != nullptr ? reason : "unknown error";
}

System::DateTime ToDateTime(const ASN1_TIME* time, const char* what) {
  struct tm fields {};
  if (time == nullptr || ASN1_TIME_to_tm(time, &fields) != 1) {
    ERR_clear_error();
    throw CryptoException(std::string("Certificate has an invalid ") + what + " time");
  }
  int64_t seconds = static_cast<int64_t>(timegm(&fields));
  try {
    return System::DateTimeFromUtc(seconds * 1000000, false);
  } catch (const InvalidArgumentException&) {
    throw CryptoException(std::string("Certificate has a ") + what + " time out of range");
  }
}

}  // namespace Crypto
}  // namespace Tamber
