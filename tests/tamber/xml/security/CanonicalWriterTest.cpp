// The layer's canonical writer against libxml2's C14N on the same subtrees, in all four forms:
// namespaces inherited, redeclared, undeclared and listed as inclusive, xml:* attributes, attribute
// order, escaping, comments, an excluded subtree; and what it refuses.

#include <gtest/gtest.h>

#include <string>

#include "support/LibXml2Canonicalization.h"
#include "tamber/TableSupport.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/XmlTestSupport.h"
#include "tamber/xml/security/Algorithms.h"
#include "tamber/xml/security/Signature.h"
#include "tamber/xml/security/SubtreeCanonicalization.h"

namespace Tamber::Xml::Security {
namespace {

using TamberTest::operator<<;

xmlNodePtr FindElement(xmlNodePtr node, const char* localName) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (xmlStrEqual(node->name, BAD_CAST localName)) return node;
    if (xmlNodePtr found = FindElement(node->children, localName)) return found;
  }
  return nullptr;
}

struct Case {
  const char* name;
  const char* root;               // local name of the canonicalised element
  const char* excluded;           // local name of the element left out, or null
  const char* inclusivePrefixes;  // of the exclusive forms
  std::string document;
};

class CanonicalWriterTest : public testing::TestWithParam<Case> {};

TEST_P(CanonicalWriterTest, WritesWhatLibXml2Writes) {
  const Case& row = GetParam();
  Ref<Document> document = XmlTest::Parse(row.document);
  xmlNodePtr top = ToXmlNode(document->GetRootElement());
  xmlNodePtr root = FindElement(top, row.root);
  ASSERT_NE(nullptr, root);
  xmlNodePtr excluded = row.excluded != nullptr ? FindElement(top, row.excluded) : nullptr;
  for (const Canonicalization& form :
       {Canonicalization{kExclusiveC14N, false, row.inclusivePrefixes},
        Canonicalization{kExclusiveC14NWithComments, true, row.inclusivePrefixes},
        Canonicalization{kInclusiveC14N, false, ""}, Canonicalization{kInclusiveC14NWithComments, true, ""}}) {
    SCOPED_TRACE(std::string(form.algorithm->exclusive ? "exclusive" : "inclusive") +
                 (form.keepComments ? " with comments" : ""));
    EXPECT_EQ(TestSupport::CanonicalizeWithLibXml2(root, excluded, form), CanonicalizeSubtree(root, excluded, form));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanonicalWriterTest,
    testing::Values(
        Case{"prefixes used below the root are declared where used, unused ones never", "Body", nullptr, "",
             "<e:Envelope xmlns:e='urn:e' xmlns:u='urn:unused' xmlns:w='urn:w'><e:Body w:Id='b'>"
             "<a:Item xmlns:a='urn:a' xmlns:z='urn:z'><a:Leaf/></a:Item></e:Body></e:Envelope>"},
        Case{"a default namespace inherited, then undeclared and declared again", "Part", nullptr, "",
             "<Root xmlns='urn:default'><Part><Inner xmlns=''><Deep xmlns='urn:default'/></Inner></Part></Root>"},
        Case{"an unqualified root under a default namespace declares nothing", "Plain", nullptr, "",
             "<Root xmlns='urn:default'><p:Part xmlns:p='urn:p'><Plain xmlns=''/></p:Part></Root>"},
        Case{"a prefix redeclared with another URI below, and the first again further down", "Top", nullptr, "",
             "<a:Top xmlns:a='urn:one'><a:Mid xmlns:a='urn:two'><a:Low xmlns:a='urn:one'/><a:Same/></a:Mid></a:Top>"},
        Case{"attributes ordered by namespace URI then local name, unqualified first; xml:* kept as written", "r",
             nullptr, "", "<r xmlns:z='urn:a' xmlns:a='urn:z' a:b='1' z:c='2' d='3' xml:lang='en' c='4' z:a='5'/>"},
        Case{"escaping, non-ASCII text, CDATA as text and empty elements as start and end tags", "r", nullptr, "",
             "<r v='a&amp;b&lt;c&gt;d&quot;e&#9;f&#10;g&#13;h'>1 &amp; 2 &lt; 3 &gt; 0 \"q\" "
             "'a'&#13;&#9;\nJ\xC3\xBCrgen "
             "<![CDATA[<not markup> & more]]><a/><b></b><c x='1'/></r>"},
        Case{"comments and processing instructions", "r", nullptr, "",
             "<r><!-- c --><a>x<!--also--></a><?pi data?><?bare?></r>"},
        Case{"an excluded subtree and the whitespace around it", "A", "Signature", "",
             "<s:A xmlns:s='urn:s' xmlns:ds='urn:ds' ID='_1'>\n  <s:B>b</s:B>\n  <ds:Signature><ds:V>v</ds:V>"
             "</ds:Signature>\n  <s:C/>\n</s:A>"},
        Case{"inclusive prefixes declared from above the root, once, and again where redeclared", "B", nullptr,
             "xsi  x\tmissing",
             "<s:A xmlns:s='urn:s' xmlns:xsi='urn:xsi' xmlns:x='urn:x'><s:B t='xsi:type'><s:C xmlns:xsi='urn:other'>"
             "<s:D/></s:C></s:B></s:A>"},
        Case{"an inclusive prefix the subtree also uses", "B", nullptr, "s",
             "<s:A xmlns:s='urn:s'><s:B><s:C/></s:B></s:A>"},
        Case{"the default namespace listed as inclusive, undeclared below", "c", nullptr, "#default",
             "<r xmlns='urn:d'><p:c xmlns:p='urn:p'><p:e xmlns=''/></p:c></r>"},
        Case{"the default namespace listed as inclusive where none is in scope", "r", nullptr, "#default p",
             "<p:r xmlns:p='urn:p'><p:c/></p:r>"},
        Case{"xml:* attributes of ancestors, the nearest of each name, unless the root has its own", "c", nullptr, "",
             "<r xmlns:x='urn:x' xml:lang='de' xml:space='preserve'><m xml:lang='fr'><c t='x:v' xml:space='default'>"
             "<d/></c></m></r>"}),
    TamberTest::RowName());

struct Refused {
  const char* name;
  const char* document;
  const char* uri;  // as the message quotes it
};

class RefusedTest : public testing::TestWithParam<Refused> {};

// libxml2 refuses relative URIs and what is no URI, and writes some characters of the rest
// unescaped: only absolute URIs of plain printable ASCII are canonicalised, in both forms.
TEST_P(RefusedTest, NamespaceUriThatIsNotPlainAndAbsolute) {
  Ref<Document> document = XmlTest::Parse(GetParam().document);
  xmlNodePtr root = ToXmlNode(document->GetRootElement());
  for (Transform algorithm : {kExclusiveC14N, kInclusiveC14N}) {
    EXPECT_EQ("Canonicalization failed: namespace URI \"" + std::string(GetParam().uri) +
                  "\" is not an absolute URI of plain printable ASCII",
              TamberTest::MessageOf<XmlSecurityException>([&] {
                CanonicalizeSubtree(root, nullptr, {algorithm, false, ""});
              }));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedTest,
    testing::Values(Refused{"a character to escape", "<p:r xmlns:p='urn:a&amp;b'/>", "urn:a&#38;b"},
                    Refused{"a relative URI", "<p:r xmlns:p='relative/path'/>", "relative/path"},
                    Refused{"a declaration the subtree does not use", "<r xmlns:p='relative'><c/></r>", "relative"},
                    // After a plain URI that starts like it: each URI is checked in full.
                    Refused{"an apostrophe", "<p:r xmlns:p=\"urn:a\" xmlns:q=\"urn:a'b\"><q:c/></p:r>", "urn:a'b"}),
    TamberTest::RowName());

// Built trees can hold an unqualified element below a default namespace declaration that its
// serialisation puts it under; once bound, the canonical form must follow the serialisation.
TEST(CanonicalWriterBuiltTreeTest, UnqualifiedBuiltElementFollowsItsSerialisation) {
  Ref<Document> document = XmlTest::Parse("<r xmlns='urn:d'><c/></r>");
  xmlNodePtr root = ToXmlNode(document->GetRootElement());
  xmlNodePtr plain = xmlNewDocNode(root->doc, nullptr, BAD_CAST "plain", nullptr);
  xmlAddChild(root->children, plain);  // no namespace of its own
  NotifySubtreeAdded(plain);
  EXPECT_EQ("<r xmlns=\"urn:d\"><c><plain></plain></c></r>",
            CanonicalizeSubtree(root, nullptr, {kExclusiveC14N, false, ""}));
}

}  // namespace
}  // namespace Tamber::Xml::Security
