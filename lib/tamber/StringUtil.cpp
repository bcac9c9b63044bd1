#include "tamber/StringUtil.h"

#include <openssl/rand.h>

#include "tamber/Exception.h"

namespace Tamber {
namespace StringUtil {

namespace {

constexpr size_t kUuidBytes = 16;

std::string UuidText(unsigned char* bytes) {
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < kUuidBytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace

std::string GenerateUuid() { return GenerateUuids(1).front(); }

std::vector<std::string> GenerateUuids(size_t count) {
  std::vector<unsigned char> bytes(count * kUuidBytes);
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw InvalidStateException("The random generator failed to make a UUID");
  }
  std::vector<std::string> uuids;
  uuids.reserve(count);
  for (size_t i = 0; i < count; ++i) uuids.push_back(UuidText(&bytes[i * kUuidBytes]));
  return uuids;
}

std::string ToLower(const std::string& text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string ToUpper(const std::string& text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace StringUtil
}  // namespace Tamber
