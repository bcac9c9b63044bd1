/*
 * Tests the document parser against hostile and boundary inputs, and checks what it keeps from
 * documents it accepts. Generator helpers build inputs exactly at or just past each limit: nesting
 * depth, attribute count, declarations in scope, node count and byte size. Each hostile case runs
 * both through the reader-based Parse helper and through ParseUntrustedXml on a memory buffer.
 * Both must throw XMLParseException with an exact message naming line, column and problem, while
 * stderr stays empty and a marker file's content never shows up. Reader tests check that reading
 * stops at the size bound, that reader exceptions pass through, and that a failed parse leaves the
 * caller's result untouched.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "tamber/TableSupport.h"
#include "tamber/xml/Parser.h"
#include "tamber/xml/SafeParse.h"
#include "tamber/xml/XmlTestSupport.h"

namespace Tamber::Xml {
namespace {

using XmlTest::DocumentParser;
using XmlTest::Parse;
using TamberTest::operator<<;

// Concatenates `count` copies; a count of zero gives an empty string.
std::string Repeat(const std::string& text, size_t count) {
  std::string result;
  while (count-- > 0) result += text;
  return result;
}

// Depth counts the elements on the single path, so Nested(256) sits at the limit and Nested(300)
// is past it.
std::string Nested(int depth) { return Repeat("<a>", depth) + Repeat("</a>", depth); }

// Names are the prefix plus an index (a0, a1, …), so they never collide, and every one counts
// toward the attribute limit.
std::string WithAttributes(int count, const std::string& namePrefix, const std::string& value) {
  std::string text = "<a";
  for (int i = 0; i < count; ++i) text += " " + namePrefix + std::to_string(i) + "=\"" + value + "\"";
  return text + "/>";
}

// Elements nested `depth` deep, each declaring `perElement` prefixes.
std::string NamespacesInScope(int depth, int perElement) {
  std::string text;
  for (int i = 0; i < depth; ++i) {
    text += "<e";
    for (int j = 0; j < perElement; ++j)
      text += " xmlns:p" + std::to_string(i) + "_" + std::to_string(j) + "=\"urn:x\"";
    text += ">";
  }
  for (int i = 0; i < depth; ++i) text += "</e>";
  return text;
}

// Elements of one mebibyte of text each (libxml2 bounds a text node at ten), padded with blanks
// to a document of exactly `size` bytes.
std::string DocumentOfSize(size_t size) {
  // Each piece is 1 << 20 = 1048576 characters of x plus 7 bytes of tags.
  const std::string piece = "<a>" + std::string(1 << 20, 'x') + "</a>";
  // The wrapping <r></r> takes 7 bytes and the body gets the rest; size must be at least 7, since
  // the subtraction is unsigned.
  const size_t bodySize = size - std::string("<r></r>").size();
  std::string body;
  while (body.size() + piece.size() <= bodySize) body += piece;
  body.append(bodySize - body.size(), ' ');
  return "<r>" + body + "</r>";
}

std::string Utf16Le(const std::string& ascii) {
  // A little-endian UTF-16 byte-order mark, then each byte widened to a 16-bit code unit with a
  // zero high byte.
  std::string text = "\xFF\xFE";
  for (char c : ascii) {
    text += c;
    text += '\0';
  }
  return text;
}

// A file whose content must never show up anywhere.
class MarkerFile {
 public:
  // Writes kContent to a file in the test temp directory on construction and removes it on
  // destruction. Url gives a file URL that the hostile entities and the XInclude test point at, so
  // finding kContent in any output would mean that resource was read.
  MarkerFile() : _path(testing::TempDir() + "tamber-parser-marker.txt") { std::ofstream(_path) << kContent; }
  ~MarkerFile() { std::remove(_path.c_str()); }
  std::string Url() const { return "file://" + _path; }
  static constexpr const char* kContent = "MARKER-CONTENT-7f3e";

 private:
  std::string _path;
};

// One hostile case: a name used as the test label, a function that builds the input when the case
// runs, and the exact expected exception message.
struct Hostile {
  const char* name;
  std::function<std::string()> text;
  const char* message;
};

class HostileInputTest : public testing::TestWithParam<Hostile> {};

// Through a reader and from text in memory alike.
TEST_P(HostileInputTest, IsRefusedWithAMessageNamingLineAndProblem) {
  SCOPED_TRACE(GetParam().name);
  const std::string text = GetParam().text();
  // The first path goes through a string reader and a parser object, the second parses the buffer
  // directly; both must give the same message.
  const std::function<void()> paths[] = {[&text] { Parse(text); },
                                         [&text] {
                                           Ref<Document> document;
                                           ParseUntrustedXml(text.data(), text.size(), document);
                                         }};
  for (const std::function<void()>& parse : paths) {
    // Stderr is captured around each parse so that any diagnostic printed by the underlying
    // library fails the check below.
    testing::internal::CaptureStderr();
    try {
      parse();
      // Reached only if parse returned normally.
      ADD_FAILURE() << "no exception";
    } catch (const XMLParseException& e) {
      EXPECT_EQ(GetParam().message, std::string(e.what()));
      // A message must never echo the content of an external resource.
      EXPECT_EQ(std::string::npos, std::string(e.what()).find(MarkerFile::kContent));
    }
    // Nothing of libxml2's own reporting reaches stderr.
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
  }
}

// One marker file for the whole suite. It is built during static initialization, before any case
// builds a URL from it, and removed at exit.
const MarkerFile marker;

// Covers DOCTYPE in any form (also inside UTF-16 or behind a refused encoding), undeclared
// entities, each structural limit, bad bytes and encodings, empty or truncated input, and
// namespace or attribute errors. Each case is named for its test label.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInputTest,
    testing::Values(
        Hostile{"doctype_internal_entity",
                [] { return "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r>&e;</r>"; },
                "XML parse error at line 2, column 13: DOCTYPE is not allowed"},
        Hostile{"billion_laughs",
                [] {
                  // Each entity lolN expands to ten references to the one before it, so lol9 would
                  // expand to 10^9 copies of "lol"; refusing the DOCTYPE means none of them is
                  // ever defined.
                  std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
                  for (int i = 1; i < 10; ++i) {
                    const std::string previous = i == 1 ? "lol" : "lol" + std::to_string(i - 1);
                    text += "<!ENTITY lol" + std::to_string(i) + " \"" + Repeat("&" + previous + ";", 10) + "\">\n";
                  }
                  return text + "]>\n<lolz>&lol9;</lolz>";
                },
                "XML parse error at line 2, column 16: DOCTYPE is not allowed"},
        Hostile{"external_entity",
                [] { return "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + marker.Url() + "\">]>\n<r>&e;</r>"; },
                "XML parse error at line 1, column 13: DOCTYPE is not allowed"},
        Hostile{"external_parameter_entity",
                [] { return "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + marker.Url() + "\"> %p;]><r/>"; },
                "XML parse error at line 1, column 13: DOCTYPE is not allowed"},
        Hostile{"external_dtd", [] { return "<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/r.dtd\">\n<r/>"; },
                "XML parse error at line 1, column 46: DOCTYPE is not allowed"},
        Hostile{"dtd_attribute_default", [] { return "<!DOCTYPE r [<!ATTLIST r a CDATA \"injected\">]><r/>"; },
                "XML parse error at line 1, column 13: DOCTYPE is not allowed"},
        Hostile{"utf7_hiding_a_doctype",
                [] { return "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-!DOCTYPE r+AD4-<r/>"; },
                "XML parse error at line 1, column 39: encoding 'UTF-7' is not allowed "
                "(UTF-8, UTF-16, ISO-8859-1 or US-ASCII expected)"},
        Hostile{"utf16_doctype", [] { return Utf16Le("<!DOCTYPE r>\n<r/>"); },
                "XML parse error at line 1, column 12: DOCTYPE is not allowed"},
        Hostile{"undeclared_entity", [] { return "<r>\n  &e;</r>"; },
                "XML parse error at line 2, column 6: Entity 'e' not defined"},
        Hostile{"nesting_300_deep", [] { return Nested(300); },
                "XML parse error at line 1, column 771: elements are nested deeper than 256 levels"},
        Hostile{"attributes_65", [] { return WithAttributes(65, "a", ""); },
                "XML parse error at line 1, column 448: an element has more than 64 attributes"},
        Hostile{"attributes_50000", [] { return WithAttributes(50000, "a", ""); },
                "XML parse error at line 1, column 3755: an element has more than 64 attributes"},
        Hostile{"attributes_and_declarations_65",
                [] { return "<a xmlns:p=\"urn:p\"" + WithAttributes(64, "p:a", "").substr(2); },
                "XML parse error at line 1, column 585: an element has more than 64 attributes"},
        Hostile{"namespace_declarations_50000", [] { return WithAttributes(50000, "xmlns:p", "urn:x"); },
                "XML parse error at line 1, column 7752: more than 256 namespace declarations are in scope"},
        Hostile{"namespace_declarations_in_scope_300", [] { return NamespacesInScope(100, 3); },
                "XML parse error at line 1, column 5388: more than 256 namespace declarations are in scope"},
        Hostile{"elements_30001", [] { return "<r>" + Repeat("<a/>", 30000) + "</r>"; },
                "XML parse error at line 1, column 120002: the document has more than 30000 elements, attributes, "
                "comments, processing instructions and CDATA sections"},
        Hostile{"comments_and_attributes_30001",
                [] { return "<r a=\"\">" + Repeat("<!---->", 14999) + Repeat("<?p?>", 14999) + "<![CDATA[]]></r>"; },
                "XML parse error at line 1, column 180009: the document has more than 30000 elements, attributes, "
                "comments, processing instructions and CDATA sections"},
        Hostile{"nul_after_the_root", [] { return std::string("<r/>\0<ignored/>", 15); },
                "XML parse error at line 1, column 5: a NUL character is not allowed"},
        Hostile{"truncated", [] { return "<r>\n<b>text"; },
                "XML parse error at line 2, column 8: Premature end of data in tag b line 2"},
        Hostile{"invalid_utf8", [] { return "<r>\xC3\x28</r>"; },
                "XML parse error at line 1, column 4: Input is not proper UTF-8, indicate encoding ! "
                "Bytes: 0xC3 0x28 0x3C 0x2F"},
        Hostile{"nul_byte", [] { return std::string("<r>a\0b</r>", 10); },
                "XML parse error at line 1, column 5: Char 0x0 out of allowed range"},
        Hostile{"empty", [] { return ""; }, "XML parse error at line 1, column 1: Document is empty"},
        Hostile{"whitespace_only", [] { return " \n "; },
                "XML parse error at line 2, column 2: Start tag expected, '<' not found"},
        Hostile{"over_16_mib", [] { return DocumentOfSize(kMaxDocumentBytes + 1); },
                "XML parse error at line 1, column 16776001: the document is larger than 16777216 bytes"},
        Hostile{"unbound_prefix", [] { return "<r><p:a/></r>"; },
                "XML parse error at line 1, column 8: Namespace prefix p on a is not defined"},
        Hostile{"duplicate_attribute", [] { return "<r x=\"1\" x=\"2\"/>"; },
                "XML parse error at line 1, column 15: Attribute x redefined"},
        Hostile{"duplicate_attribute_through_two_prefixes",
                [] { return "<r xmlns:a=\"u\" xmlns:b=\"u\" a:x=\"1\" b:x=\"2\"/>"; },
                "XML parse error at line 1, column 43: Namespaced Attribute x in 'u' redefined"},
        Hostile{"second_root", [] { return "<r/><s/>"; },
                "XML parse error at line 1, column 5: Extra content at the end of the document"},
        Hostile{"ebcdic",
                [] {
                  return std::string(
                      "\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95\x7E\x7F\xF1\x4B\xF0\x7F\x6F\x6E\x4C\x81\x61"
                      "\x6E");
                },
                "XML parse error at line 1, column 22: encoding 'EBCDIC-US' is not allowed "
                "(UTF-8, UTF-16, ISO-8859-1 or US-ASCII expected)"}),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// --- Streams -----------------------------------------------------------------------------------

// An endless document: "<r>", then elements of one mebibyte of text, forever.
class EndlessReader : public Tamber::Reader {
 public:
  // Always fills the whole buffer and never signals end of input: the first three positions come
  // from "<r>" and the rest cycle through piece, so only the parser's size bound can end a parse.
  size_t Read(char* buffer, size_t size) override {
    static const std::string piece = "<a>" + std::string(1 << 20, 'x') + "</a>";
    for (size_t i = 0; i < size; ++i, ++_position) {
      buffer[i] = _position < 3 ? "<r>"[_position] : piece[(_position - 3) % piece.size()];
    }
    return size;
  }
  size_t GetPosition() const { return _position; }

 private:
  // Total bytes handed out so far, which the test uses to see how far the parser read.
  size_t _position = 0;
};

TEST(XMLParser, StopsReadingOnceTheInputPassesTheBound) {
  Ref<EndlessReader> reader(new EndlessReader());
  EXPECT_THROW(XmlTest::ParseReader(reader.get()), XMLParseException);
  // Exactly one byte past kMaxDocumentBytes is read: enough to see that the bound is passed, and
  // nothing more is requested after that.
  EXPECT_EQ(kMaxDocumentBytes + 1, reader->GetPosition());
}

class FailingReader : public Tamber::Reader {
 public:
  size_t Read(char* buffer, size_t size) override {
    // The first call returns the start of an unfinished document, so parsing is under way when the
    // second call throws.
    if (_calls++ > 0) throw Tamber::IOException("connection reset");
    const std::string start = "<r><a>";
    // Copies at most `size` bytes in case the caller's buffer is smaller than the six-byte start.
    const size_t count = std::min(size, start.size());
    start.copy(buffer, count);
    return count;
  }

 private:
  int _calls = 0;
};

TEST(XMLParser, ReaderFailurePassesThroughUnchanged) {
  Ref<FailingReader> reader(new FailingReader());
  // The IOException must reach the caller with its own type and message, not wrapped as a parse
  // error.
  EXPECT_EQ("connection reset",
            TamberTest::MessageOf<Tamber::IOException>([&] { XmlTest::ParseReader(reader.get()); }));
}

TEST(XMLParser, RefusesANullReaderAndAForeignHandlerAndLeavesTheResultAloneOnFailure) {
  Ref<Tamber::Object> result;
  // A null reader is refused before anything is assigned to result.
  EXPECT_THROW(DocumentParser()->Parse(nullptr, result), Tamber::InvalidArgumentException);
  EXPECT_EQ(nullptr, result.get());

  // A DocumentHandler not made by CreateXMLDocumentHandler is refused when the parser is created,
  // and the out parameter stays null.
  class OtherHandler : public DocumentHandler {};
  Ref<DocumentHandler> other(new OtherHandler());
  Ref<XMLParser> refused;
  EXPECT_EQ("Invalid argument : the parser needs a handler made by CreateXMLDocumentHandler",
            TamberTest::MessageOf<Tamber::InvalidArgumentException>([&] { CreateXMLParser(other.get(), refused); }));
  EXPECT_EQ(nullptr, refused.get());

  // result already holds a document; parsing the unclosed "<new>" must throw and leave that
  // document in place.
  result = Parse("<old/>");
  Ref<Tamber::Reader> reader;
  Tamber::CreateStringReader("<new>", reader);
  EXPECT_THROW(DocumentParser()->Parse(reader.get(), result), XMLParseException);
  EXPECT_EQ("old", Tamber::DynamicCast<Document>(result.get())->GetRootElement()->GetLocalName());
}

// --- Accepted documents ------------------------------------------------------------------------

TEST(XMLParser, AcceptsTheBoundsThemselves) {
  // Each limit reached exactly is accepted: 256 levels, 64 attributes, kMaxNodes nodes (the root
  // plus kMaxNodes - 1 children), 256 declarations in scope and a document of exactly
  // kMaxDocumentBytes.
  EXPECT_NE(nullptr, Parse(Nested(256))->GetRootElement());
  EXPECT_NE(nullptr, Parse(WithAttributes(64, "a", ""))->GetRootElement());
  EXPECT_NE(nullptr, Parse("<r>" + Repeat("<a/>", kMaxNodes - 1) + "</r>")->GetRootElement());
  EXPECT_NE(nullptr, Parse(NamespacesInScope(128, 2))->GetRootElement());
  EXPECT_NE(nullptr, Parse(DocumentOfSize(kMaxDocumentBytes))->GetRootElement());
}

// Whitespace, comments (also before the root), processing instructions and CDATA are kept: the
// root writes back as it was read.
TEST(XMLParser, KeepsWhatFollowsABomAndADeclarationAsWritten) {
  // The root mixes prefixed and default declarations, a plain and a prefixed attribute,
  // whitespace, a comment, a processing instruction, CDATA and an empty element, so any piece
  // dropped or reordered changes the serialized text.
  const std::string root =
      "<a:r xmlns:a=\"urn:a\" xmlns=\"urn:d\" z=\"1\" a:y=\"2\">\n  <!-- note -->\n  <c>t</c><?pi x?>"
      "<![CDATA[<raw>]]><e/></a:r>";
  // A UTF-8 byte-order mark, the XML declaration and a comment come before the root; the comment
  // before the root becomes the document's first child.
  Ref<Document> document = Parse("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- before -->\n" + root);
  EXPECT_EQ(Node::COMMENT, document->GetFirstChild()->GetKind());
  EXPECT_EQ(root, XmlTest::Serialize(document->GetRootElement()));
}

TEST(XMLParser, ResolvesNamespaces) {
  Ref<Document> document = Parse(
      "<s:Envelope xmlns:s=\"urn:s\" xmlns=\"urn:d\"><s:Body><Item xmlns:x=\"urn:x\" x:id=\"7\" plain=\"p\"/>"
      "</s:Body></s:Envelope>");
  ElementNode* envelope = document->GetRootElement();
  EXPECT_EQ("urn:s", envelope->GetNamespaceURI());
  ElementNode* body = envelope->FindChildElement(QName("urn:s", "Body"));
  ASSERT_NE(nullptr, body);
  ElementNode* item = body->FindChildElement(QName("urn:d", "Item"));
  ASSERT_NE(nullptr, item);
  EXPECT_EQ("", item->GetPrefix());
  EXPECT_EQ("7", XmlTest::AttributeOf(item, QName("urn:x", "id")));
  EXPECT_EQ("p", XmlTest::AttributeOf(item, QName("", "plain")));
  // An unprefixed attribute is in no namespace even under a default declaration.
  EXPECT_EQ("(absent)", XmlTest::AttributeOf(item, QName("urn:d", "plain")));
  // Attribute names keep document order, but the declaration is listed last although it comes
  // first in the text.
  EXPECT_EQ((std::vector<std::string>{"x:id", "plain", "xmlns:x"}), item->GetAttributeNames());

  // Names bound from declarations far up, shadowed, and in force again past the shadowing element.
  Ref<Document> scoped = Parse(
      "<r xmlns:p=\"urn:1\" xmlns=\"urn:d\"><a><p:b xmlns:p=\"urn:2\" p:x=\"2\"><p:c p:y=\"3\"/></p:b>"
      "<p:b p:x=\"1\" xml:lang=\"en\"/></a></r>");
  // p binds to urn:2 on the shadowing element and its child, and to urn:1 again on the next
  // sibling; xml:lang resolves through the predefined xml prefix.
  ElementNode* a = scoped->GetRootElement()->FindChildElement(QName("urn:d", "a"));
  ASSERT_NE(nullptr, a);
  ElementNode* shadowing = a->FindChildElement(QName("urn:2", "b"));
  ASSERT_NE(nullptr, shadowing);
  EXPECT_EQ("2", XmlTest::AttributeOf(shadowing, QName("urn:2", "x")));
  ElementNode* inner = shadowing->FindChildElement(QName("urn:2", "c"));
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ("3", XmlTest::AttributeOf(inner, QName("urn:2", "y")));
  ElementNode* outer = a->FindChildElement(QName("urn:1", "b"));
  ASSERT_NE(nullptr, outer);
  EXPECT_EQ("1", XmlTest::AttributeOf(outer, QName("urn:1", "x")));
  EXPECT_EQ("en", XmlTest::AttributeOf(outer, QName("http://www.w3.org/XML/1998/namespace", "lang")));
}

TEST(XMLParser, XIncludeStaysAPlainElement) {
  Ref<Document> document = Parse("<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + marker.Url() +
                                 "\" parse=\"text\"/></r>");
  // XInclude is not processed: the include element stays childless, and no content from the marker
  // file is inserted after it.
  Node* include = document->GetRootElement()->GetFirstChild();
  ASSERT_EQ(Node::ELEMENT, include->GetKind());
  EXPECT_EQ("include", XmlTest::NameOf(include));
  EXPECT_EQ(nullptr, include->GetFirstChild());
  EXPECT_EQ(nullptr, include->GetNextSibling());
}

TEST(XMLParser, DecodesUtf16AndLatin1IntoUtf8) {
  // Both inputs carry code point U+00E9, once as a UTF-16 code unit and once as a Latin-1 byte,
  // and each must come out as the UTF-8 pair C3 A9.
  Ref<Document> utf16 = Parse(Utf16Le("<r>\xE9</r>").replace(8, 2, std::string("\xE9\x00", 2)));
  EXPECT_EQ("\xC3\xA9", XmlTest::TextOf(utf16->GetRootElement()->GetFirstChild()));
  Ref<Document> latin1 = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>");
  EXPECT_EQ("\xC3\xA9", XmlTest::TextOf(latin1->GetRootElement()->GetFirstChild()));
}

TEST(XMLParser, LinesPastTheRangeOfLibXml2AreKept) {
  Ref<Document> document = Parse("<r>" + std::string(70000, '\n') + "<a/></r>");
  EXPECT_EQ(70001, document->GetRootElement()->FindChildElementByLocalName("a")->GetLine());
}

}  // namespace
}  // namespace Tamber::Xml
