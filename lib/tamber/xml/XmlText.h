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
