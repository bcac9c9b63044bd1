/*
 * Converts between bytes and padded base64 with OpenSSL's one-shot EVP block functions, adding
 * whitespace skipping and padding checks on decode.
 */
#include "Base64.h"

#include <openssl/evp.h>

#include <cctype>

namespace TokenIssuer {

std::string Base64Encode(const std::vector<unsigned char>& bytes) {
  // Leaves room for 4 characters per started 3-byte group, plus the NUL that EVP_EncodeBlock
  // writes: 5 bytes need 4*2+1 = 9, trimmed to the 8 it reports.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes.data(), static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

boost::optional<std::vector<unsigned char>> Base64Decode(const std::string& text) {
  std::string compact;
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  }
  // Unpadded text, whose length is not a multiple of 4, is refused.
  if (compact.size() % 4 != 0) return boost::none;
  std::vector<unsigned char> bytes(compact.size() / 4 * 3);
  const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                                     static_cast<int>(compact.size()));
  // The result is negative for a character outside the base64 alphabet.
  if (length < 0) return boost::none;
  // EVP_DecodeBlock counts the padding as zero bytes; '=' may only end the text.
  const size_t padding = compact.size() >= 2 && compact.compare(compact.size() - 2, 2, "==") == 0 ? 2
                         : !compact.empty() && compact.back() == '='                              ? 1
                                                                                                  : 0;
  // An '=' before the trailing padding is refused. Four characters ending in "==" report 3 bytes,
  // which are trimmed to 1.
  if (compact.find('=') < compact.size() - padding) return boost::none;
  bytes.resize(static_cast<size_t>(length) - padding);
  return bytes;
}

}  // namespace TokenIssuer
