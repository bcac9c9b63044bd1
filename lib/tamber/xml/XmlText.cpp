#include "tamber/xml/XmlText.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstring>

#include "tamber/Exception.h"

namespace Tamber {
namespace Xml {

namespace {

bool IsXmlChar(unsigned long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

bool IsXmlText(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  // Eight bytes at a time while all are ASCII from 0x20 up (no byte with the high bit set, none
  // below 0x20), which is most text; the rest, byte by byte.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x80 * kOnes;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (((word - 0x20 * kOnes) | word) & kHighBits) break;
    p += 8;
  }
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      if (!IsXmlChar(lead)) return false;
      ++p;
      continue;
    }
    int length;
    unsigned long c;
    unsigned long minimum;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (end - p < length) return false;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    if (c < minimum || !IsXmlChar(c)) return false;
    p += length;
  }
  return true;
}

void RequireXmlText(const std::string& text, const char* what) {
  if (!IsXmlText(text)) {
    throw InvalidArgumentException(std::string(what) + " is not UTF-8 text made of characters that XML allows");
  }
}

void MarkEscaping(xmlNodePtr text) {
  const char* content = reinterpret_cast<const char*>(text->content);
  // What xmlEscapeContent replaces.
  const bool plain = content == nullptr || std::strpbrk(content, "<>&\r") == nullptr;
  text->name = plain ? xmlStringTextNoenc : xmlStringText;
}

bool IsNCName(const std::string& name) {
  if (name.empty()) return false;
  // ASCII names, which builders use throughout, are checked here; libxml2 decides the others.
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      return name.find('\0') == std::string::npos &&
             xmlValidateNCName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
    }
    const bool nameStart = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!nameStart && (i == 0 || !((c >= '0' && c <= '9') || c == '-' || c == '.'))) return false;
  }
  return true;
}

}  // namespace Xml
}  // namespace Tamber
