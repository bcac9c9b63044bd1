/*
 * Tests the XML helpers that messages are read and written with: an iterator that walks an
 * element's children past comments and blank text, parsing that replaces a document only on
 * success, prefix resolution against in-scope declarations, the UTC timestamp writer and minute
 * arithmetic on dates. Each table-driven test wraps its rows in SCOPED_TRACE so a failure names
 * its row. The Parse helper gives every test its own document, so no parsed state is shared
 * between tests.
 */
#include <gtest/gtest.h>

#include <climits>

#include "ssoClient/Exceptions.h"
#include "ssoClient/XmlUtils.h"
#include "tamber/Exception.h"
#include "tamber/TableSupport.h"

namespace SsoClient {
namespace {

using Tamber::Ref;
using Tamber::Xml::Document;
using Tamber::Xml::ElementNode;
using Tamber::Xml::Node;
using Tamber::Xml::NodeView;
using Tamber::Xml::QName;

// Parses into a fresh empty reference; a parse failure comes back as an exception, as ParseXMLTest
// shows, not as a null document.
Ref<Document> Parse(const std::string& text) {
  Ref<Document> doc;
  ParseXML(text, doc);
  return doc;
}

// Each row puts one piece of content inside <r> and checks whether the iterator's first child
// lands on it: comments and text made only of ASCII blanks (space, tab, newline, carriage return)
// are skipped, while a non-breaking space, a processing instruction and even a blank CDATA section
// are visited.
TEST(ContentIteratorTest, SkipsOnlyCommentsAndTextOfAsciiBlanks) {
  const struct {
    const char* name;
    const char* content;  // the only content of the root element
    bool visited;
  } rows[] = {{"non-breaking space", "&#160;", true},
              {"word between blanks", " \t a \n", true},
              {"blanks only", " \t\n ", false},
              {"carriage returns", "&#13;&#13; ", false},
              {"comment", "<!-- note -->", false},
              {"element", "<e/>", true},
              {"processing instruction", "<?pi x?>", true},
              {"blank CDATA section", "<![CDATA[ ]]>", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<Document> doc = Parse(std::string("<r>") + row.content + "</r>");
    // GetChild moves to the first child that is not skipped, so AtEnd being false means something
    // was visited.
    EXPECT_EQ(row.visited, !ContentIterator(NodeView::Of(doc->GetRootElement())).GetChild().AtEnd());
  }
  // The empty text node is appended straight into the tree, and the check below confirms it is
  // there before showing that the iterator skips it as blank.
  Ref<Document> doc = Parse("<r/>");
  Tamber::Xml::AppendNewText(doc->GetRootElement(), "");
  ASSERT_NE(nullptr, doc->GetRootElement()->GetFirstChild());
  EXPECT_TRUE(ContentIterator(NodeView::Of(doc->GetRootElement())).GetChild().AtEnd());
}

// Root content in order is blank text, comment, blank text, <a/>, non-blank text, <b/>, blanks,
// comment, blanks, so the first child of <r> is a blank text node.
const char kWalk[] =
    "<r>\n"
    "  <!-- leading -->\n"
    "  <a/>\n"
    "  text\n"
    "  <b/>  <!-- trailing --> \n"
    "</r>";

// Gives the local name of the element the iterator stands on, or empty text when it stands on a
// non-element or at the end.
std::string LocalName(const ContentIterator& it) {
  const NodeView element = it.GetElement();
  return element.IsNull() ? std::string() : element.GetLocalName();
}

// Walking the visited children is every reader's work: SamlAssertionParserTest's accepted shapes and
// the indented and commented token vectors.
TEST(ContentIteratorTest, StartNodeIsNotSkipped) {
  Ref<Document> doc = Parse(kWalk);
  Node* blank = doc->GetRootElement()->GetFirstChild();
  ASSERT_EQ(Node::TEXT, blank->GetKind());
  // Construction does not skip; only moves do, so the iterator stays on this blank text node and
  // GetElement is null because the node is not an element.
  ContentIterator it(NodeView::Of(blank));
  EXPECT_TRUE(NodeView::Of(blank) == it.GetNode());
  EXPECT_TRUE(it.GetElement().IsNull());
  // MoveToSibling skips the comment and the blank text after it and stops at <a/>.
  EXPECT_EQ("a", LocalName(it.MoveToSibling()));
}

TEST(ContentIteratorTest, MovesAtEndStayAtEnd) {
  // A null start leaves the iterator at the end; every move and GetChild must keep it there rather
  // than fail.
  ContentIterator it(NodeView(nullptr));
  EXPECT_TRUE(it.MoveToSibling().AtEnd());
  EXPECT_TRUE(it.MoveToChild().AtEnd());
  EXPECT_TRUE(it.GetChild().AtEnd());
  EXPECT_TRUE(it.GetElement().IsNull());
}

TEST(ParseXMLTest, ReplacesTheDocumentOnlyWhenParsingSucceeds) {
  Ref<Document> doc = Parse("<kept/>");
  Document* before = doc.get();
  // An unclosed element, empty input and a document whose DTD declares an entity all fail; each
  // must leave the reference on the earlier document.
  for (const char* text : {"<a>", "", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>"}) {
    SCOPED_TRACE(text);
    // RaisedBy yields the raised exception's text; position 0 means it begins with the parse
    // exception's type name.
    EXPECT_EQ(0u, TamberTest::RaisedBy([&] { ParseXML(text, doc); }).find("Tamber::Xml::XMLParseException: "));
    EXPECT_EQ(before, doc.get());
  }
  // A successful parse does replace the document, as the new root's namespace shows.
  ParseXML("<second xmlns='urn:x'/>", doc);
  EXPECT_EQ("urn:x", doc->GetRootElement()->GetNamespaceURI());
}

// GetTextNode and GetText are ResponseHandlerImplTest's rows: a faultcode or status code after an
// element, an absent TokenType, a reason kept untrimmed.
const char kScopes[] =
    "<r xmlns='urn:default' xmlns:xs='urn:xs'>\n"
    "  <a xmlns:own='urn:own'>\n"
    "    <b xmlns:self='urn:self'/>\n"
    "  </a>\n"
    "</r>";

// Returns <b>, the innermost element of kScopes, where the default namespace and the xs, own and
// self prefixes are all in scope.
ElementNode* FindB(const Ref<Document>& doc) {
  return doc->GetRootElement()->FindChildElementByLocalName("a")->FindChildElementByLocalName("b");
}

// Prefixes are looked up from <b> outward through its ancestors, so xs (declared on r), own (on a)
// and self (on b) all resolve; only the first colon splits the name, so xs:a:b gives local name
// a:b.
TEST(ResolveQNameTest, TakesThePrefixInScopeAndTheCallersNamespaceForNoPrefix) {
  const struct {
    const char* name;
    const char* defaultNamespace;
    QName expected;
  } rows[] = {// Unprefixed names take the namespace the caller gives, not the in-scope default.
              {"ID", "", QName("", "ID")},
              {"string", "urn:given", QName("urn:given", "string")},
              {"xs:string", "", QName("urn:xs", "string")},
              {"own:thing", "urn:given", QName("urn:own", "thing")},
              {"self:x", "", QName("urn:self", "x")},
              {"xs:a:b", "", QName("urn:xs", "a:b")}};
  Ref<Document> doc = Parse(kScopes);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QName result;
    ResolveQName(NodeView::Of(FindB(doc)), row.name, row.defaultNamespace, result);
    EXPECT_EQ(row.expected, result);
  }
}

TEST(ResolveQNameTest, AnUndefinedPrefixIsRefusedNamingElementPositionAndPrefix) {
  Ref<Document> doc = Parse(kScopes);
  ElementNode* b = FindB(doc);
  // kScopes puts <b> on its third line; the column is read from the node rather than fixed in the
  // test.
  ASSERT_EQ(3, b->GetLine());
  // An empty prefix is no way to name the default namespace.
  for (const std::string prefix : {"zz", "XS", ""}) {
    // The result is preset so the test can show that a refused name leaves it untouched.
    QName result("urn:kept", "kept");
    // Prefixes match case-sensitively, so XS is undefined although xs is declared; the message
    // gives the element, its line and column, and the prefix in quotes.
    EXPECT_EQ("Element bat 3," + std::to_string(b->GetColumn()) + " uses undefined prefix: `" + prefix + "'",
              TamberTest::MessageOf<ParseException>(
                  [&] { ResolveQName(NodeView::Of(b), prefix + ":string", "urn:default", result); }));
    EXPECT_EQ(QName("urn:kept", "kept"), result);
  }
}

using Tamber::System::DateTime;

// The writer gives UTC with three fraction digits and a Z: extra digits are cut, not rounded
// (.004999 gives .004), a missing fraction becomes .000, a +01:00 offset moves 08:08 back to
// 07:08, and years below 1000 keep four digits.
TEST(DateTimeFormatterTest, WritesMessageForm) {
  const std::pair<const char*, const char*> rows[] = {{"2009-03-05T07:08:09.004Z", "2009-03-05T07:08:09.004Z"},
                                                      {"2009-03-05T07:08:09.004999Z", "2009-03-05T07:08:09.004Z"},
                                                      {"2024-12-31T23:59:59Z", "2024-12-31T23:59:59.000Z"},
                                                      {"2009-03-05T08:08:09+01:00", "2009-03-05T07:08:09.000Z"},
                                                      {"0999-01-02T03:04:05.5Z", "0999-01-02T03:04:05.500Z"},
                                                      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    EXPECT_EQ(row.second, DateTimeFormatter(DateTime(row.first)));
  }
}

// Calendar arithmetic is the core layer's DateTime; this shows the shift in whole minutes, done
// in 64 bits, and the refusal of a date out of range.
TEST(AddMinutesToDateTest, ShiftsByWholeMinutesWithoutOverflow) {
  const DateTime date("2009-03-05T07:08:09.004Z");
  EXPECT_EQ(DateTime("2009-03-05T07:18:09.004Z"), AddMinutesToDate(date, 10));
  EXPECT_EQ(DateTime("2009-03-05T06:58:09.004Z"), AddMinutesToDate(date, -10));
  // The expectations below imply GetUtcTime counts microseconds from 1970, so one minute is
  // 60,000,000 of them.
  const int64_t minuteMicros = 60000000;
  const DateTime epoch("1970-01-01T00:00:00Z");
  // INT_MAX minutes is about 1.29e17 microseconds, roughly 4,083 years, which fits in 64 bits and
  // stays in range; the same product formed in int would overflow.
  EXPECT_EQ(int64_t{INT_MAX} * minuteMicros, AddMinutesToDate(epoch, INT_MAX).GetUtcTime());
  const DateTime late("9999-12-31T23:59:59Z");
  // Going back INT_MIN minutes from the last second of 9999 lands near the year 5916, still in
  // range.
  EXPECT_EQ(late.GetUtcTime() + int64_t{INT_MIN} * minuteMicros, AddMinutesToDate(late, INT_MIN).GetUtcTime());
  // The same shift back from 1970 lands thousands of years before year 1 and is refused, as is
  // even one minute past the end of 9999.
  EXPECT_THROW(AddMinutesToDate(epoch, INT_MIN), Tamber::InvalidArgumentException);
  EXPECT_THROW(AddMinutesToDate(late, 1), Tamber::InvalidArgumentException);
}

}  // namespace
}  // namespace SsoClient
