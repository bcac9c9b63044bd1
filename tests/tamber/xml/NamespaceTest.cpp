#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tamber/TableSupport.h"
#include "tamber/xml/Dom.h"
#include "tamber/xml/Namespace.h"
#include "tamber/xml/XmlTestSupport.h"

namespace Tamber::Xml {
namespace {

using XmlTest::AttributeOf;
using XmlTest::Element;
using XmlTest::Parse;
using XmlTest::Serialize;
using XmlTest::Text;
using TamberTest::operator<<;

const std::string kWsse = "urn:test:wsse";
const std::string kWsu = "urn:test:wsu";
const std::string kSoap = "urn:test:soap";

// The namespace `prefix` resolves to at `element`, or "(unbound)".
std::string Lookup(const ElementNode* element, const std::string& prefix) {
  std::string uri = "(unbound)";
  element->LookupNamespace(prefix, uri);
  return uri;
}

TEST(BuiltNamespaces, ChildrenBindToDeclarationsOnAncestorsMadeBeforeOrAfterTheyWereAppended) {
  Ref<ElementNode> envelope = Element("soapenv", "Envelope");
  Ref<ElementNode> security = Element("wsse", "Security");
  Ref<ElementNode> timestamp = Element("wsu", "Timestamp");
  Ref<ElementNode> created = Element("wsu", "Created");
  created->AppendChild(Text("2009-03-05T07:08:09.004Z").get());
  timestamp->AppendChild(created.get());
  security->SetAttribute("xmlns:wsse", kWsse);
  security->AppendChild(timestamp.get());
  envelope->AppendChild(security.get());
  EXPECT_EQ(nullptr, security->FindChildElement(QName(kWsu, "Timestamp")));

  envelope->SetAttribute("xmlns:wsu", kWsu);
  envelope->SetAttribute("xmlns:soapenv", kSoap);
  EXPECT_EQ(kWsu, created->GetNamespaceURI());
  EXPECT_EQ("soapenv", envelope->GetPrefix());
  EXPECT_EQ(kSoap, envelope->GetNamespaceURI());
  EXPECT_EQ(timestamp.get(), security->FindChildElement(QName(kWsu, "Timestamp")));
  EXPECT_EQ(created.get(), timestamp->FindChildElement(QName(kWsu, "Created")));
  EXPECT_EQ(
      "<soapenv:Envelope xmlns:wsu=\"urn:test:wsu\" xmlns:soapenv=\"urn:test:soap\">"
      "<wsse:Security xmlns:wsse=\"urn:test:wsse\"><wsu:Timestamp><wsu:Created>2009-03-05T07:08:09.004Z"
      "</wsu:Created></wsu:Timestamp></wsse:Security></soapenv:Envelope>",
      Serialize(envelope.get()));

  Ref<ElementNode> late = Element("wsse", "Late");
  security->AppendChild(late.get());
  EXPECT_EQ(kWsse, late->GetNamespaceURI());
  EXPECT_EQ(late.get(), security->FindChildElement(QName(kWsse, "Late")));
}

TEST(BuiltNamespaces, ElementsMadeInTheTreeBindLikeAppendedOnes) {
  Ref<ElementNode> security = Element("wsse", "Security");
  security->SetAttribute("xmlns:wsse", kWsse);
  ElementNode* timestamp = AppendNewElement(security.get(), "wsu", "Timestamp");
  ElementNode* created = AppendNewElement(timestamp, "wsu", "Created");
  AppendNewText(created, "2009-03-05T07:08:09.004Z");
  ElementNode* token = AppendNewElement(security.get(), "wsse", "UsernameToken");
  EXPECT_EQ(kWsse, token->GetNamespaceURI());
  EXPECT_EQ("", created->GetNamespaceURI());

  timestamp->SetAttribute("xmlns:wsu", kWsu);
  token->SetAttribute("xmlns:wsse", "urn:test:other");
  EXPECT_EQ(created, timestamp->FindChildElement(QName(kWsu, "Created")));
  EXPECT_EQ(token, security->FindChildElement(QName("urn:test:other", "UsernameToken")));
  EXPECT_EQ(
      "<wsse:Security xmlns:wsse=\"urn:test:wsse\"><wsu:Timestamp xmlns:wsu=\"urn:test:wsu\">"
      "<wsu:Created>2009-03-05T07:08:09.004Z</wsu:Created></wsu:Timestamp>"
      "<wsse:UsernameToken xmlns:wsse=\"urn:test:other\"/></wsse:Security>",
      Serialize(security.get()));
  EXPECT_EQ("Invalid argument : the text is not UTF-8 text made of characters that XML allows",
            TamberTest::MessageOf<InvalidArgumentException>([&] { AppendNewText(created, "a\x01"); }));
}

TEST(BuiltNamespaces, AttributesAndDeclarationsSerialiseWhereAndAsSet) {
  Ref<ElementNode> timestamp = Element("wsu", "Timestamp");
  for (const char* name : {"wsu:Id", "OK", "Allow"}) timestamp->SetAttribute(name, "1");
  timestamp->SetAttribute("xmlns:wsu", kWsu);
  timestamp->SetAttribute("xmlns", kSoap);
  EXPECT_EQ((std::vector<std::string>{"wsu:Id", "OK", "Allow", "xmlns:wsu", "xmlns"}), timestamp->GetAttributeNames());
  EXPECT_EQ("<wsu:Timestamp xmlns:wsu=\"urn:test:wsu\" xmlns=\"urn:test:soap\" wsu:Id=\"1\" OK=\"1\" Allow=\"1\"/>",
            Serialize(timestamp.get()));
}

TEST(BuiltNamespaces, PrefixedAttributeIsFoundByQNameOnceDeclaredOnItOrAbove) {
  Ref<ElementNode> body = Element("soapenv", "Body");
  body->SetAttribute("wsu:Id", "body-1");
  EXPECT_EQ("body-1", AttributeOf(body.get(), "wsu:Id"));
  EXPECT_EQ("(absent)", AttributeOf(body.get(), QName(kWsu, "Id")));
  EXPECT_EQ("(absent)", AttributeOf(body.get(), QName("", "wsu:Id")));
  body->SetAttribute("xmlns:wsu", kWsu);
  EXPECT_EQ("body-1", AttributeOf(body.get(), QName(kWsu, "Id")));
  EXPECT_EQ("(absent)", AttributeOf(body.get(), QName("", "Id")));
  body->SetAttribute("wsu:Id", "body-2");  // replaced in place
  EXPECT_EQ((std::vector<std::string>{"wsu:Id", "xmlns:wsu"}), body->GetAttributeNames());
  EXPECT_EQ("body-2", AttributeOf(body.get(), QName(kWsu, "Id")));

  Ref<ElementNode> envelope = Element("soapenv", "Envelope");
  Ref<ElementNode> header = Element("soapenv", "Header");
  header->SetAttribute("wsu:Id", "h");
  envelope->AppendChild(header.get());
  envelope->SetAttribute("xmlns:wsu", kWsu);
  EXPECT_EQ("h", AttributeOf(header.get(), QName(kWsu, "Id")));
}

TEST(BuiltNamespaces, DeclarationValueIsReadLikeAnAttributeAndReplacedInPlace) {
  Ref<ElementNode> element = Element("p", "e");
  element->SetAttribute("xmlns:p", "urn:one");
  element->SetAttribute("xmlns:p", "urn:two");
  EXPECT_EQ("urn:two", AttributeOf(element.get(), "xmlns:p"));
  EXPECT_EQ("(absent)", AttributeOf(element.get(), "xmlns"));
  EXPECT_EQ((std::vector<std::string>{"xmlns:p"}), element->GetAttributeNames());
  EXPECT_EQ("urn:two", element->GetNamespaceURI());
  EXPECT_EQ("<p:e xmlns:p=\"urn:two\"/>", Serialize(element.get()));
}

TEST(BuiltNamespaces, InnerDeclarationRebindsTheSubtree) {
  Ref<ElementNode> outer = Element("p", "outer");
  outer->SetAttribute("xmlns:p", "urn:outer");
  Ref<ElementNode> inner = Element("p", "inner");
  Ref<ElementNode> leaf = Element("p", "leaf");
  leaf->SetAttribute("p:a", "1");
  inner->AppendChild(leaf.get());
  outer->AppendChild(inner.get());
  EXPECT_EQ("urn:outer", leaf->GetNamespaceURI());
  inner->SetAttribute("xmlns:p", "urn:inner");
  EXPECT_EQ("urn:outer", outer->GetNamespaceURI());
  EXPECT_EQ("urn:inner", inner->GetNamespaceURI());
  EXPECT_EQ("urn:inner", leaf->GetNamespaceURI());
  EXPECT_EQ("1", AttributeOf(leaf.get(), QName("urn:inner", "a")));
  EXPECT_EQ("(absent)", AttributeOf(leaf.get(), QName("urn:outer", "a")));
}

TEST(BuiltNamespaces, DefaultDeclarationBindsUnprefixedElementsButNotAttributesUntilUndeclared) {
  Ref<ElementNode> root = Element("", "Root");
  Ref<ElementNode> child = Element("", "Child");
  child->SetAttribute("a", "1");
  root->AppendChild(child.get());
  EXPECT_EQ(child.get(), root->FindChildElement(QName("", "Child")));
  root->SetAttribute("xmlns", "urn:default");
  EXPECT_EQ("urn:default", root->GetNamespaceURI());
  EXPECT_EQ("urn:default", child->GetNamespaceURI());
  EXPECT_EQ("", child->GetPrefix());
  EXPECT_EQ(child.get(), root->FindChildElement(QName("urn:default", "Child")));
  EXPECT_EQ("1", AttributeOf(child.get(), QName("", "a")));
  Ref<ElementNode> late = Element("", "Late");
  root->AppendChild(late.get());
  EXPECT_EQ("urn:default", late->GetNamespaceURI());
  Ref<ElementNode> plain = Element("", "Plain");
  plain->SetAttribute("xmlns", "");
  root->AppendChild(plain.get());
  EXPECT_EQ("", plain->GetNamespaceURI());
  EXPECT_EQ("(unbound)", Lookup(plain.get(), ""));
  EXPECT_EQ("<Root xmlns=\"urn:default\"><Child a=\"1\"/><Late/><Plain xmlns=\"\"/></Root>", Serialize(root.get()));
}

TEST(BuiltNamespaces, UnboundPrefixIsWrittenAsGivenAndNeverMatched) {
  Ref<ElementNode> root = Element("", "root");
  Ref<ElementNode> unbound = Element("x", "e");
  unbound->SetAttribute("y:a", "1");
  root->AppendChild(unbound.get());
  EXPECT_EQ("x", unbound->GetPrefix());
  EXPECT_EQ("", unbound->GetNamespaceURI());
  EXPECT_EQ(nullptr, root->FindChildElement(QName("", "e")));
  EXPECT_EQ(nullptr, root->FindChildElement(QName("", "x:e")));
  EXPECT_EQ(unbound.get(), root->FindChildElementByLocalName("e"));
  EXPECT_EQ("(absent)", AttributeOf(unbound.get(), QName("", "a")));
  EXPECT_EQ("1", AttributeOf(unbound.get(), "y:a"));
  EXPECT_EQ("<root><x:e y:a=\"1\"/></root>", Serialize(root.get()));
}

TEST(BuiltNamespaces, LookupNamespaceWalksOwnAndAncestorDeclarations) {
  Ref<ElementNode> root = Element("", "root");
  root->SetAttribute("xmlns:a", "urn:a");
  root->SetAttribute("xmlns", "urn:d");
  Ref<ElementNode> child = Element("", "child");
  child->SetAttribute("xmlns:b", "urn:b");
  root->AppendChild(child.get());
  EXPECT_EQ("urn:a", Lookup(child.get(), "a"));
  EXPECT_EQ("urn:b", Lookup(child.get(), "b"));
  EXPECT_EQ("urn:d", Lookup(child.get(), ""));
  EXPECT_EQ("http://www.w3.org/XML/1998/namespace", Lookup(child.get(), "xml"));
  EXPECT_EQ("(unbound)", Lookup(root.get(), "b"));
  EXPECT_EQ("(unbound)", Lookup(child.get(), "c"));

  // HasName answers what LookupNamespace(GetPrefix()) and GetLocalName() would.
  Ref<ElementNode> prefixed = Element("a", "e");
  Ref<ElementNode> pending = Element("c", "e");
  child->AppendChild(prefixed.get());
  child->AppendChild(pending.get());
  EXPECT_TRUE(child->HasName("urn:d", "child"));
  EXPECT_TRUE(prefixed->HasName("urn:a", "e"));
  EXPECT_FALSE(prefixed->HasName("urn:b", "e"));
  EXPECT_FALSE(prefixed->HasName("urn:a", "a:e"));
  EXPECT_FALSE(pending->HasName("", "e"));
  child->SetAttribute("xmlns:c", "urn:c");
  EXPECT_TRUE(pending->HasName("urn:c", "e"));
}

// A root carries its own declarations (DomTest); a subtree moved out also takes those of its ancestors.
TEST(BuiltNamespaces, AParsedSubtreeMovedIntoABuiltTreeCarriesTheDeclarationsItUses) {
  Ref<Document> document = Parse("<r xmlns:p=\"urn:p\"><p:a><p:b/></p:a></r>");
  ElementNode* a = document->GetRootElement()->FindChildElement(QName("urn:p", "a"));
  ASSERT_NE(nullptr, a);
  Ref<ElementNode> other = Element("", "other");
  other->AppendChild(a);
  document.reset();
  EXPECT_EQ("urn:p", a->GetNamespaceURI());
  EXPECT_EQ("<other><p:a xmlns:p=\"urn:p\"><p:b/></p:a></other>", Serialize(other.get()));
}

TEST(BuiltNamespaces, MarkupIsEscapedNonAsciiWrittenAsUtf8AndAllReadsBackUnchanged) {
  const std::string text = "a<b & c>d ]]> e\r\n\"q\" 'a' \xE2\x82\xAC";
  const std::string attribute = "x\"y'<&>\t\n\rz \xC3\xA9";
  Ref<ElementNode> element = Element("", "e");
  element->SetAttribute("a", attribute);
  Ref<TextNode> node = Text("replaced");
  node->SetText(text);
  element->AppendChild(node.get());
  const std::string xml = Serialize(element.get());
  EXPECT_EQ(
      "<e a=\"x&quot;y'&lt;&amp;&gt;&#9;&#10;&#13;z \xC3\xA9\">a&lt;b &amp; c&gt;d ]]&gt; e&#13;\n\"q\" 'a' "
      "\xE2\x82\xAC</e>",
      xml);
  Ref<Document> reparsed = Parse(xml);
  EXPECT_EQ(attribute, AttributeOf(reparsed->GetRootElement(), "a"));
  EXPECT_EQ(text, XmlTest::TextOf(reparsed->GetRootElement()->GetFirstChild()));
}

struct BadAttribute {
  const char* name;
  const char* value;
  const char* message;
};

class BadAttributeTest : public testing::TestWithParam<BadAttribute> {};

TEST_P(BadAttributeTest, IsRefused) {
  SCOPED_TRACE(GetParam().name);
  Ref<ElementNode> element = Element("", "e");
  EXPECT_EQ(std::string("Invalid argument : ") + GetParam().message,
            TamberTest::MessageOf<Tamber::InvalidArgumentException>(
                [&] { element->SetAttribute(GetParam().name, GetParam().value); }));
  EXPECT_TRUE(element->GetAttributeNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadAttributeTest,
    testing::Values(BadAttribute{"xmlns:", "urn:x", "'xmlns:' is not a namespace declaration that can be made"},
                    BadAttribute{"xmlns:xml", "urn:x", "'xmlns:xml' is not a namespace declaration that can be made"},
                    BadAttribute{"xmlns:xmlns", "urn:x",
                                 "'xmlns:xmlns' is not a namespace declaration that can be made"},
                    BadAttribute{"xmlns:p", "", "the prefix 'p' cannot be bound to an empty namespace"},
                    BadAttribute{"", "v", "'' is not a valid attribute name"},
                    BadAttribute{"a b", "v", "'a b' is not a valid attribute name"},
                    BadAttribute{":a", "v", "':a' is not a valid attribute name"},
                    BadAttribute{"a:", "v", "'a:' is not a valid attribute name"},
                    BadAttribute{"a:b:c", "v", "'a:b:c' is not a valid attribute name"}));

}  // namespace
}  // namespace Tamber::Xml
