#ifndef TAMBER_XML_XMLTEXT_H
#define TAMBER_XML_XMLTEXT_H

#include <libxml/tree.h>

#include <cstring>
#include <string>

namespace Tamber {
namespace Xml {

// True when `text` is well-formed UTF-8 made only of characters that XML 1.0 allows (no NUL, no
// control character but tab, line feed and carriage return, no surrogate, no U+FFFE/U+FFFF).
bool IsXmlText(const std::string& text);

// Raises InvalidArgumentException naming `what` when IsXmlText(text) is false: such text could
// not be written as XML that parses back to it.
void RequireXmlText(const std::string& text, const char* what);

// Tells the serialiser whether the text node `text` needs escaping: text without markup or
// carriage returns is copied as it is (libxml2's "noenc" text), which spares escaping the
// kilobytes of base64 of certificates and signature values character by character. Called
// whenever a text node's content is set.
void MarkEscaping(xmlNodePtr text);

// The output gathered in a chunk and appended to the string a chunk at a time: a piece costs one
// check of the room left and a copy, without std::string's checks and call per piece.
class ChunkedOutput {
 public:
  explicit ChunkedOutput(std::string& out) : _out(out) {}
  ChunkedOutput(const ChunkedOutput&) = delete;
  ChunkedOutput& operator=(const ChunkedOutput&) = delete;

  void append(const char* text, size_t length) {
    if (length > kChunk - _used) {
      Flush();
      if (length > kChunk) {
        _out.append(text, length);
        return;
      }
    }
    std::memcpy(_chunk + _used, text, length);
    _used += length;
  }
  ChunkedOutput& operator+=(const char* text) {
    append(text, std::strlen(text));
    return *this;
  }
  ChunkedOutput& operator+=(char c) {
    if (_used == kChunk) Flush();
    _chunk[_used++] = c;
    return *this;
  }
  // Appends what is gathered to the string.
  void Flush() {
    _out.append(_chunk, _used);
    _used = 0;
  }

 private:
  static constexpr size_t kChunk = 2048;

  std::string& _out;
  char _chunk[kChunk];
  size_t _used = 0;
};

// Appends `text` to `out` (a string, or a buffer with the same append and +=) with every character
// in `escaped` replaced by escapeOf(character). Runs without such characters are copied whole:
// strcspn looks for them many characters at a time.
template <class Out, class EscapeOf>
void AppendWithEscapes(Out& out, const char* text, const char* escaped, EscapeOf escapeOf) {
  for (;;) {
    const size_t plain = std::strcspn(text, escaped);
    out.append(text, plain);
    text += plain;
    if (*text == '\0') return;
    out += escapeOf(*text);
    ++text;
  }
}

// True when `name` is an XML name without a colon (a prefix or a local name).
bool IsNCName(const std::string& name);

}  // namespace Xml
}  // namespace Tamber

#endif
