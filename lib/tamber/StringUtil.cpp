#include "tamber/StringUtil.h"

#include <sys/random.h>

#include <boost/container/small_vector.hpp>
#include <cerrno>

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
  // The few UUIDs a request needs take their random bytes in place.
  boost::container::small_vector<unsigned char, 4 * kUuidBytes> bytes(count * kUuidBytes);
  // The kernel's generator: a call costs a fraction of OpenSSL's RAND_bytes, which reinitialises
  // its cipher on every call.
  for (size_t filled = 0; filled < bytes.size();) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw InvalidStateException("The random generator failed to make a UUID");
    filled += static_cast<size_t>(got);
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
