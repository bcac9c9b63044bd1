#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tamber/TableSupport.h"
#include "tamber/xml/Parser.h"
#include "tamber/xml/SafeParse.h"
#include "tamber/xml/XmlTestSupport.h"

namespace Tamber::Xml {
namespace {

using TamberTest::operator<<;
using XmlTest::Parse;

std::string Repeat(const std::string& text, size_t count) {
  std::string result;
  while (count-- > 0) result += text;
  return result;
}

std::string Nested(int depth) { return Repeat("<a>", depth) + Repeat("</a>", depth); }

// <a n0="v" n1="v" .../> with `count` attributes named `name` and a number.
std::string WithAttributes(int count, const std::string& name, const std::string& value) {
  std::string text = "<a";
  for (int i = 0; i < count; ++i) text += " " + name + std::to_string(i) + "=\"" + value + "\"";
  return text + "/>";
}

// Elements nested `depth` deep, each declaring `perElement` prefixes.
std::string NamespacesInScope(int depth, int perElement) {
  std::string text;
  for (int i = 0; i < depth; ++i) {
    std::string start = WithAttributes(perElement, "xmlns:p" + std::to_string(i) + "_", "urn:x");
    text += start.erase(start.size() - 2, 1);  // "/>" -> ">"
  }
  return text + Repeat("</a>", depth);
}

// Elements of one mebibyte of text each (libxml2 bounds a text node at ten), padded with blanks
// to a document of exactly `size` bytes.
std::string DocumentOfSize(size_t size) {
  const std::string piece = "<a>" + std::string(1 << 20, 'x') + "</a>";
  const size_t bodySize = size - std::string("<r></r>").size();
  std::string body;
  while (body.size() + piece.size() <= bodySize) body += piece;
  return "<r>" + body + std::string(bodySize - body.size(), ' ') + "</r>";
}

std::string Utf16Le(const std::string& ascii) {
  std::string text = "\xFF\xFE";
  for (char c : ascii) text += std::string{c, '\0'};
  return text;
}

// A file whose content must never show up anywhere.
const std::string kMarkerContent = "MARKER-CONTENT-7f3e";
const std::string kMarkerPath = testing::TempDir() + "tamber-parser-marker.txt";
const std::string kMarkerUrl = "file://" + kMarkerPath;
struct MarkerFile {
  MarkerFile() { std::ofstream(kMarkerPath) << kMarkerContent; }
  ~MarkerFile() { std::remove(kMarkerPath.c_str()); }
} const kMarker;

struct Hostile {
  const char* name;
  std::string text;
  std::string message;  // after "XML parse error at line "
};

class HostileInputTest : public testing::TestWithParam<Hostile> {};

TEST_P(HostileInputTest, IsRefusedWithAMessageNamingLineAndProblem) {
  testing::internal::CaptureStderr();
  const std::string message = TamberTest::MessageOf<XMLParseException>([] { Parse(GetParam().text); });
  EXPECT_EQ("", testing::internal::GetCapturedStderr());  // nothing of libxml2's own reporting
  EXPECT_EQ("XML parse error at line " + GetParam().message, message);
  EXPECT_EQ(std::string::npos, message.find(kMarkerContent));
}

const std::string kDoctype = "DOCTYPE is not allowed";
const std::string kEncoding = " is not allowed (UTF-8, UTF-16, ISO-8859-1 or US-ASCII expected)";
const std::string kAttributes = "an element has more than 64 attributes";
const std::string kDeclarations = "more than 256 namespace declarations are in scope";
const std::string kNodes =
    "the document has more than 30000 elements, attributes, comments, processing instructions and CDATA sections";

std::string BillionLaughs() {
  std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
  for (int i = 1; i < 10; ++i) {
    text += "<!ENTITY lol" + std::to_string(i) + " \"" + Repeat("&lol" + std::to_string(i - 1) + ";", 10) + "\">\n";
  }
  return text + "]>\n<lolz>&lol9;</lolz>";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInputTest,
    testing::Values(
        Hostile{"doctype internal entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r>&e;</r>",
                "2, column 13: " + kDoctype},
        Hostile{"billion laughs", BillionLaughs(), "2, column 16: " + kDoctype},
        Hostile{"external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + kMarkerUrl + "\">]>\n<r>&e;</r>",
                "1, column 13: " + kDoctype},
        Hostile{"external parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + kMarkerUrl + "\"> %p;]><r/>",
                "1, column 13: " + kDoctype},
        Hostile{"external dtd", "<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/r.dtd\">\n<r/>", "1, column 46: " + kDoctype},
        Hostile{"dtd attribute default", "<!DOCTYPE r [<!ATTLIST r a CDATA \"injected\">]><r/>",
                "1, column 13: " + kDoctype},
        Hostile{"utf16 doctype", Utf16Le("<!DOCTYPE r>\n<r/>"), "1, column 12: " + kDoctype},
        Hostile{"utf7 hiding a doctype", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-!DOCTYPE r+AD4-<r/>",
                "1, column 39: encoding 'UTF-7'" + kEncoding},
        Hostile{"ebcdic",
                "\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95\x7E\x7F\xF1\x4B\xF0\x7F\x6F\x6E\x4C\x81\x61\x6E",
                "1, column 22: encoding 'EBCDIC-US'" + kEncoding},
        Hostile{"undeclared entity", "<r>\n  &e;</r>", "2, column 6: Entity 'e' not defined"},
        Hostile{"nesting 300 deep", Nested(300), "1, column 771: elements are nested deeper than 256 levels"},
        Hostile{"attributes 65", WithAttributes(65, "a", ""), "1, column 448: " + kAttributes},
        Hostile{"attributes 50000", WithAttributes(50000, "a", ""), "1, column 3755: " + kAttributes},
        Hostile{"attributes and declarations 65", "<a xmlns:p=\"urn:p\"" + WithAttributes(64, "p:a", "").substr(2),
                "1, column 585: " + kAttributes},
        Hostile{"namespace declarations 50000", WithAttributes(50000, "xmlns:p", "urn:x"),
                "1, column 7752: " + kDeclarations},
        Hostile{"namespace declarations in scope 300", NamespacesInScope(100, 3), "1, column 5388: " + kDeclarations},
        Hostile{"elements 30001", "<r>" + Repeat("<a/>", 30000) + "</r>", "1, column 120002: " + kNodes},
        Hostile{"comments and attributes 30001",
                "<r a=\"\">" + Repeat("<!---->", 14999) + Repeat("<?p?>", 14999) + "<![CDATA[]]></r>",
                "1, column 180009: " + kNodes},
        Hostile{"over 16 MiB", DocumentOfSize(kMaxDocumentBytes + 1),
                "1, column 16776001: the document is larger than 16777216 bytes"},
        Hostile{"nul after the root", std::string("<r/>\0<ignored/>", 15),
                "1, column 5: a NUL character is not allowed"},
        Hostile{"nul byte", std::string("<r>a\0b</r>", 10), "1, column 5: Char 0x0 out of allowed range"},
        Hostile{"truncated", "<r>\n<b>text", "2, column 8: Premature end of data in tag b line 2"},
        Hostile{"invalid utf8", "<r>\xC3\x28</r>",
                "1, column 4: Input is not proper UTF-8, indicate encoding ! Bytes: 0xC3 0x28 0x3C 0x2F"},
        Hostile{"empty", "", "1, column 1: Document is empty"},
        Hostile{"whitespace only", " \n ", "2, column 2: Start tag expected, '<' not found"},
        Hostile{"unbound prefix", "<r><p:a/></r>", "1, column 8: Namespace prefix p on a is not defined"},
        Hostile{"duplicate attribute", "<r x=\"1\" x=\"2\"/>", "1, column 15: Attribute x redefined"},
        Hostile{"duplicate attribute through two prefixes", "<r xmlns:a=\"u\" xmlns:b=\"u\" a:x=\"1\" b:x=\"2\"/>",
                "1, column 43: Namespaced Attribute x in 'u' redefined"},
        Hostile{"second root", "<r/><s/>", "1, column 5: Extra content at the end of the document"}),
    TamberTest::RowName());

// An endless document: "<r>", then elements of one mebibyte of text, forever.
class EndlessReader : public Reader {
 public:
  size_t Read(char* buffer, size_t size) override {
    static const std::string piece = "<a>" + std::string(1 << 20, 'x') + "</a>";
    for (size_t i = 0; i < size; ++i, ++position) {
      buffer[i] = position < 3 ? "<r>"[position] : piece[(position - 3) % piece.size()];
    }
    return size;
  }
  size_t position = 0;
};

TEST(XMLParser, StopsReadingOnceTheInputPassesTheBound) {
  Ref<EndlessReader> reader(new EndlessReader());
  EXPECT_THROW(XmlTest::ParseReader(reader.get()), XMLParseException);
  EXPECT_EQ(kMaxDocumentBytes + 1, reader->position);
}

// Serves the start of a document, then fails.
class FailingReader : public Reader {
 public:
  size_t Read(char* buffer, size_t size) override {
    if (_started) throw IOException("connection reset");
    _started = true;
    return std::string("<r><a>").copy(buffer, size);
  }

 private:
  bool _started = false;
};

TEST(XMLParser, ReaderFailurePassesThroughUnchanged) {
  Ref<FailingReader> reader(new FailingReader());
  EXPECT_EQ("connection reset", TamberTest::MessageOf<IOException>([&] { XmlTest::ParseReader(reader.get()); }));
}

TEST(XMLParser, RefusesANullReaderAndAForeignHandlerAndLeavesTheResultAloneOnFailure) {
  Ref<DocumentHandler> handler;
  CreateXMLDocumentHandler(handler);
  Ref<XMLParser> parser;
  CreateXMLParser(handler.get(), parser);
  Ref<Object> result;
  EXPECT_THROW(parser->Parse(nullptr, result), InvalidArgumentException);
  EXPECT_EQ(nullptr, result.get());

  class OtherHandler : public DocumentHandler {};
  Ref<DocumentHandler> other(new OtherHandler());
  Ref<XMLParser> refused;
  EXPECT_EQ("Invalid argument : the parser needs a handler made by CreateXMLDocumentHandler",
            TamberTest::MessageOf<InvalidArgumentException>([&] { CreateXMLParser(other.get(), refused); }));
  EXPECT_EQ(nullptr, refused.get());

  result = Parse("<old/>");
  Ref<Reader> reader;
  CreateStringReader("<new>", reader);
  EXPECT_THROW(parser->Parse(reader.get(), result), XMLParseException);
  EXPECT_EQ("old", DynamicCast<Document>(result.get())->GetRootElement()->GetLocalName());
}

TEST(XMLParser, AcceptsTheBoundsThemselves) {
  for (const std::string& text :
       {Nested(256), WithAttributes(64, "a", ""), "<r>" + Repeat("<a/>", kMaxNodes - 1) + "</r>",
        NamespacesInScope(128, 2), DocumentOfSize(kMaxDocumentBytes)}) {
    EXPECT_NE(nullptr, Parse(text)->GetRootElement());
  }
}

// Whitespace, comments (also before the root), processing instructions and CDATA are kept: the
// root writes back as it was read. Its names are resolved, the default namespace for elements only.
TEST(XMLParser, KeepsWhatFollowsABomAndADeclarationAsWrittenAndResolvesItsNames) {
  const std::string root =
      "<a:r xmlns:a=\"urn:a\" xmlns=\"urn:d\" z=\"1\" a:y=\"2\">\n  <!-- note -->\n  <c>t</c><?pi x?>"
      "<![CDATA[<raw>]]><e/></a:r>";
  Ref<Document> document = Parse("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- before -->\n" + root);
  EXPECT_EQ(Node::COMMENT, document->GetFirstChild()->GetKind());
  ElementNode* element = document->GetRootElement();
  EXPECT_EQ(root, XmlTest::Serialize(element));
  EXPECT_NE(nullptr, element->FindChildElement(QName("urn:d", "c")));
  EXPECT_EQ("2", XmlTest::AttributeOf(element, QName("urn:a", "y")));
  EXPECT_EQ("1", XmlTest::AttributeOf(element, QName("", "z")));
  EXPECT_EQ("(absent)", XmlTest::AttributeOf(element, QName("urn:d", "z")));
  EXPECT_EQ((std::vector<std::string>{"z", "a:y", "xmlns:a", "xmlns"}), element->GetAttributeNames());
}

TEST(XMLParser, XIncludeStaysAPlainElement) {
  Ref<Document> document = Parse("<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + kMarkerUrl +
                                 "\" parse=\"text\"/></r>");
  Node* include = document->GetRootElement()->GetFirstChild();
  ASSERT_EQ(Node::ELEMENT, include->GetKind());
  EXPECT_EQ("include", XmlTest::NameOf(include));
  EXPECT_EQ(nullptr, include->GetFirstChild());
  EXPECT_EQ(nullptr, include->GetNextSibling());
}

TEST(XMLParser, DecodesUtf16AndLatin1IntoUtf8) {
  for (const std::string& text : {Utf16Le("<r>\xE9</r>").replace(8, 2, std::string("\xE9\x00", 2)),
                                  std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>")}) {
    EXPECT_EQ("\xC3\xA9", XmlTest::TextOf(Parse(text)->GetRootElement()->GetFirstChild()));
  }
}

TEST(XMLParser, LinesPastTheRangeOfLibXml2AreKept) {
  Ref<Document> document = Parse("<r>" + std::string(70000, '\n') + "<a/></r>");
  EXPECT_EQ(70001, document->GetRootElement()->FindChildElementByLocalName("a")->GetLine());
}

}  // namespace
}  // namespace Tamber::Xml
