/*
 * Makes a random version 4 UUID from 16 OpenSSL random bytes, fixing the version and variant bits
 * and writing lower-case hex in 8-4-4-4-12 groups.
 */
#include "Uuid.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace TokenIssuer {

std::string NewUuid() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a UUID");
  // The version and variant bits are forced after the random draw, giving "4" and "8" to "b".
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < sizeof bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace TokenIssuer
