/*
 * Checks that the layer's XML writer, AppendXml, writes each table row's element exactly as
 * libxml2 serialises it, and that it declines the subtrees it leaves to libxml2. Each WriterRow
 * builds a fresh tree through its make function. The test takes libxml2's output as the reference,
 * appends the writer's output to a string that already holds "before", and compares the two.
 * Parsed rows cover the ordinary markup. Rows built with the layer's builders or raw libxml2 calls
 * cover late declarations, unescaped values, entity reference children and deep nesting, which
 * parsing would not produce. In rows marked false, AppendXml must return false and add nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/LibXml2Serialization.h"
#include "tamber/TableSupport.h"
#include "tamber/xml/Dom.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/XmlTestSupport.h"
#include "tamber/xml/XmlWriter.h"

namespace Tamber::Xml {
namespace {

using TamberTest::operator<<;

// One table row: whether AppendXml is expected to write the tree itself, the row's name, and a
// factory that is called once per run so each run gets a tree of its own.
struct WriterRow {
  bool ownWriter;  // false: the subtree holds what only libxml2 writes
  std::string name;
  std::function<Ref<ElementNode>()> make;
};

// Captures the text by value, so the factory can outlive its argument; each call parses the text
// again and hands back the root element.
std::function<Ref<ElementNode>()> ParsedRoot(const std::string& text) {
  return [text] { return Ref<ElementNode>(XmlTest::Parse(text)->GetRootElement()); };
}

// The static_cast relies on the first child being an element. In the one row that uses this, the
// parsed text has no whitespace between tags, so the first child is a:c.
Ref<ElementNode> FirstChildOf(const Ref<ElementNode>& element) {
  return Ref<ElementNode>(static_cast<ElementNode*>(element->GetFirstChild()));
}

Ref<ElementNode> BuiltRequestLikeTree() {
  // Prefixed names made before their declaration, as builders make them.
  Ref<ElementNode> root = XmlTest::Element("s", "Envelope");
  ElementNode* header = AppendNewElement(root.get(), "s", "Header");
  root->SetAttribute("xmlns:s", "urn:s");
  // The w prefix is declared on the Token element itself, after that element was created, while s
  // is declared on the root after Header was already made under it.
  ElementNode* token = AppendNewElement(header, "w", "Token");
  token->SetAttribute("xmlns:w", "urn:w");
  token->SetAttribute("w:Id", "t-1");
  // Text with '+', '/', '=' and a newline, none of which needs escaping in text.
  AppendNewText(token, "MIIB+/AbC=\nMIIB");
  AppendNewElement(root.get(), "s", "Body");
  return root;
}

Ref<ElementNode> BuiltValuesWithMarkup() {
  Ref<ElementNode> root = XmlTest::Element("", "r");
  // Holds each character that must be escaped in an attribute value, the tab, newline and carriage
  // return that libxml2 writes as character references in attributes, and non-ASCII bytes.
  root->SetAttribute("v", "<a> & \"b\" 'c'\t\n\r\xC3\xA9");
  // The same characters as text, plus "]]>", whose '>' the parsed row shows written as "&gt;".
  AppendNewText(root.get(), "<a> & \"b\" 'c'\t\n\r\xC3\xA9 ]]>");
  return root;
}

// Quoted as libxml2 quotes them: with apostrophes when only those are free.
Ref<ElementNode> DeclaredUrisWithQuotes() {
  Ref<ElementNode> root = XmlTest::Element("", "r");
  root->SetAttribute("xmlns:q", "urn:\"q\"");
  // This value holds both kinds of quote, so neither delimiter is free of it; the other two values
  // each hold only one kind.
  root->SetAttribute("xmlns:z", "urn:\"'z");
  root->SetAttribute("xmlns:y", "urn:'y");
  return root;
}

Ref<ElementNode> EntityReferenceInAttribute() {
  Ref<ElementNode> root = XmlTest::Element("", "r");
  // Reaches below the layer to libxml2, because an attribute with a reference child can only be
  // made there; the row expects AppendXml to refuse it.
  xmlNodePtr node = ToXmlNode(root.get());
  xmlAttrPtr attribute = xmlNewProp(node, AsXml("v"), AsXml("a"));
  xmlAddChild(reinterpret_cast<xmlNodePtr>(attribute), xmlNewCharRef(node->doc, AsXml("&#38;")));
  return root;
}

Ref<ElementNode> DeepTree() {
  Ref<ElementNode> root = XmlTest::Element("", "r");
  ElementNode* element = root.get();
  // Nests 5000 d elements under the root, so the text leaf sits 5001 elements deep.
  for (int depth = 0; depth < 5000; ++depth) element = AppendNewElement(element, "", "d");
  AppendNewText(element, "leaf");
  return root;
}

class XmlWriterTest : public testing::TestWithParam<WriterRow> {};

// Every element comes out byte for byte as libxml2 writes it, whether the layer's writer or
// libxml2 writes it; a subtree the writer leaves to libxml2 leaves nothing of its own behind.
TEST_P(XmlWriterTest, WritesWhatLibXml2Writes) {
  const WriterRow& row = GetParam();
  const Ref<ElementNode> element = row.make();
  // The reference is taken before AppendXml runs, so the last check also shows that AppendXml
  // changed nothing that libxml2 would serialise.
  const std::string reference = TestSupport::SerializeWithLibXml2(ToXmlNode(element.get()));
  // Starting from a non-empty string shows that AppendXml appends rather than replaces, and that a
  // refusal adds nothing at all.
  std::string written = "before";
  EXPECT_EQ(row.ownWriter, AppendXml(ToXmlNode(element.get()), written));
  EXPECT_EQ(row.ownWriter ? "before" + reference : "before", written);
  // Whichever writer handled the tree, the layer's Serialize must give libxml2's bytes.
  EXPECT_EQ(reference, XmlTest::Serialize(element.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, XmlWriterTest,
    testing::Values(
        WriterRow{true, "names, declarations and attributes",
                  ParsedRoot("<a:r xmlns:a=\"urn:a\" xmlns=\"urn:d\" a:k=\"v\" k=\"w\" xml:lang=\"en\">"
                             "<a:c/><c xmlns=\"\"><d/>text</c></a:r>")},
        WriterRow{true, "parsed text escapes", ParsedRoot("<r>&lt;a&gt; &amp; \"q\" 'a' &#9;&#10;&#13;x ]]&gt;</r>")},
        WriterRow{true, "parsed attribute escapes",
                  ParsedRoot("<r v=\"&lt;&gt;&amp;&quot;'&#9;&#10;&#13; x\" w='\"'/>")},
        WriterRow{true, "non-ASCII text and values",
                  ParsedRoot("<r v=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</r>")},
        WriterRow{true, "declared URIs with quotes", DeclaredUrisWithQuotes},
        WriterRow{true, "empty elements and blank text", ParsedRoot("<r><e></e><f/><g> </g></r>")},
        WriterRow{true, "inner element without its ancestors' declarations",
                  [] {
                    // The a prefix is declared only on the parsed root, so the writer must declare
                    // it on a:c, which is written on its own.
                    return FirstChildOf(
                        XmlTest::Parse("<a:r xmlns:a=\"urn:a\"><a:c a:k=\"v\"><a:d/></a:c></a:r>")->GetRootElement());
                  }},
        WriterRow{true, "built tree with late declarations", BuiltRequestLikeTree},
        WriterRow{true, "built values with markup", BuiltValuesWithMarkup}, WriterRow{true, "deep tree", DeepTree},
        WriterRow{false, "comments, processing instructions and CDATA",
                  ParsedRoot("<r><!--c--><?p d?><![CDATA[<x>]]></r>")},
        WriterRow{false, "entity reference in an attribute value", EntityReferenceInAttribute}),
    TamberTest::RowName());

}  // namespace
}  // namespace Tamber::Xml
