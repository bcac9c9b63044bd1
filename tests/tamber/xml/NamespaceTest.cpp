/*
 * Tests how elements built in code, rather than parsed, resolve prefixes to namespaces. A prefix
 * is looked up through the element's own declarations and then its ancestors' each time it is
 * queried, so a declaration added after a child was appended still binds that child. The tests
 * build trees with the XmlTest helpers and query them through FindChildElement, AttributeOf,
 * LookupNamespace and HasName. They also compare Serialize output, which writes an element's
 * declarations before its other attributes. A parameterised suite checks that SetAttribute refuses
 * bad names and declarations with InvalidArgumentException and leaves the element without
 * attributes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tamber/TableSupport.h"
#include "tamber/xml/Dom.h"
#include "tamber/xml/Namespace.h"
#include "tamber/xml/XmlTestSupport.h"

namespace Tamber::Xml {
namespace {

using TamberTest::operator<<;
using XmlTest::AttributeOf;
using XmlTest::Element;
using XmlTest::Parse;
using XmlTest::Serialize;

// The serialized expectations below spell these values out literally, so changing a constant means
// changing those strings too.
const std::string kWsse = "urn:test:wsse";
const std::string kWsu = "urn:test:wsu";

// The namespace `prefix` resolves to at `element`, or "(unbound)".
std::string Lookup(const ElementNode* element, const std::string& prefix) {
  // Prefilled so that an unbound prefix yields the sentinel: the return value of LookupNamespace
  // is ignored, and the tests rely on it leaving `uri` unchanged when nothing matches.
  std::string uri = "(unbound)";
  element->LookupNamespace(prefix, uri);
  return uri;
}

TEST(BuiltNamespaces, ChildrenBindToDeclarationsOnAncestorsMadeBeforeOrAfterTheyWereAppended) {
  Ref<ElementNode> envelope = Element("soapenv", "Envelope");
  Ref<ElementNode> security = Element("wsse", "Security");
  Ref<ElementNode> timestamp = Element("wsu", "Timestamp");
  timestamp->SetAttribute("wsu:Id", "t");
  AppendNewText(AppendNewElement(timestamp.get(), "wsu", "Created"), "2009-03-05T07:08:09.004Z");
  security->SetAttribute("xmlns:wsse", kWsse);
  security->AppendChild(timestamp.get());
  envelope->AppendChild(security.get());
  // Before any wsu declaration exists the Timestamp's prefix is unbound. So neither the element
  // nor its wsu:Id attribute matches kWsu, and the attribute is not found under its raw qualified
  // name in the empty namespace either.
  EXPECT_EQ(nullptr, security->FindChildElement(QName(kWsu, "Timestamp")));
  EXPECT_EQ("(absent)", AttributeOf(timestamp.get(), QName(kWsu, "Id")));
  EXPECT_EQ("(absent)", AttributeOf(timestamp.get(), QName("", "wsu:Id")));

  // The declaration goes on the root after the subtree was assembled; since resolution is not
  // fixed at append time, the grandchild and its attribute now match kWsu.
  envelope->SetAttribute("xmlns:wsu", kWsu);
  envelope->SetAttribute("xmlns:soapenv", "urn:test:soap");
  EXPECT_EQ("urn:test:soap", envelope->GetNamespaceURI());
  EXPECT_EQ(timestamp.get(), security->FindChildElement(QName(kWsu, "Timestamp")));
  EXPECT_NE(nullptr, timestamp->FindChildElement(QName(kWsu, "Created")));
  EXPECT_EQ("t", AttributeOf(timestamp.get(), QName(kWsu, "Id")));
  // Declarations are written on the element where they were set, not moved to the elements that
  // use them: xmlns:wsu stays on Envelope although only Timestamp uses it.
  EXPECT_EQ(
      "<soapenv:Envelope xmlns:wsu=\"urn:test:wsu\" xmlns:soapenv=\"urn:test:soap\"><wsse:Security "
      "xmlns:wsse=\"urn:test:wsse\"><wsu:Timestamp wsu:Id=\"t\"><wsu:Created>2009-03-05T07:08:09.004Z</wsu:Created>"
      "</wsu:Timestamp></wsse:Security></soapenv:Envelope>",
      Serialize(envelope.get()));

  // An element appended after the declarations exist binds just as well, through the xmlns:wsse on
  // its new parent.
  Ref<ElementNode> late = Element("wsse", "Late");
  security->AppendChild(late.get());
  EXPECT_EQ(late.get(), security->FindChildElement(QName(kWsse, "Late")));
  ElementNode* made = AppendNewElement(security.get(), "wsu", "Made");  // made in the tree: bound at once
  EXPECT_EQ(kWsu, made->GetNamespaceURI());
}

// A declaration on an element rebinds it, its subtree and their attributes; set again, it is
// replaced in place.
TEST(BuiltNamespaces, InnerDeclarationRebindsTheSubtree) {
  Ref<ElementNode> outer = Element("p", "outer");
  outer->SetAttribute("xmlns:p", "urn:outer");
  ElementNode* inner = AppendNewElement(outer.get(), "p", "inner");
  Ref<ElementNode> leaf = Element("p", "leaf");
  leaf->SetAttribute("p:a", "1");
  inner->AppendChild(leaf.get());
  EXPECT_EQ("urn:outer", leaf->GetNamespaceURI());
  // Setting the same declaration twice replaces its value in place rather than adding a second
  // xmlns:p, as the single entry from GetAttributeNames below confirms.
  inner->SetAttribute("xmlns:p", "urn:one");
  inner->SetAttribute("xmlns:p", "urn:inner");
  // The rebinding is scoped: outer keeps urn:outer, while inner and the leaf under it resolve to
  // urn:inner.
  EXPECT_EQ("urn:outer", outer->GetNamespaceURI());
  EXPECT_EQ("urn:inner", inner->GetNamespaceURI());
  EXPECT_EQ("urn:inner", leaf->GetNamespaceURI());
  EXPECT_EQ("urn:inner", AttributeOf(inner, "xmlns:p"));
  EXPECT_EQ("(absent)", AttributeOf(inner, "xmlns"));
  EXPECT_EQ(std::vector<std::string>{"xmlns:p"}, inner->GetAttributeNames());
  // The prefixed attribute follows its element's nearest declaration, so it now matches urn:inner
  // and no longer urn:outer.
  EXPECT_EQ("1", AttributeOf(leaf.get(), QName("urn:inner", "a")));
  EXPECT_EQ("(absent)", AttributeOf(leaf.get(), QName("urn:outer", "a")));
  EXPECT_EQ("<p:outer xmlns:p=\"urn:outer\"><p:inner xmlns:p=\"urn:inner\"><p:leaf p:a=\"1\"/></p:inner></p:outer>",
            Serialize(outer.get()));
}

TEST(BuiltNamespaces, AttributesAndDeclarationsSerialiseWhereAndAsSet) {
  Ref<ElementNode> timestamp = Element("wsu", "Timestamp");
  // Plain and prefixed attributes are set before any declaration, yet the declarations set later
  // must still be written ahead of them.
  for (const char* name : {"wsu:Id", "OK", "Allow"}) timestamp->SetAttribute(name, "1");
  timestamp->SetAttribute("xmlns:wsu", kWsu);
  timestamp->SetAttribute("xmlns", "urn:d");
  timestamp->SetAttribute("wsu:Id", "2");  // replaced in place
  // GetAttributeNames keeps insertion order with declarations mixed in, while Serialize lists the
  // declarations first and then the other attributes in that same order.
  EXPECT_EQ((std::vector<std::string>{"wsu:Id", "OK", "Allow", "xmlns:wsu", "xmlns"}), timestamp->GetAttributeNames());
  EXPECT_EQ("<wsu:Timestamp xmlns:wsu=\"urn:test:wsu\" xmlns=\"urn:d\" wsu:Id=\"2\" OK=\"1\" Allow=\"1\"/>",
            Serialize(timestamp.get()));
  EXPECT_EQ("2", AttributeOf(timestamp.get(), QName(kWsu, "Id")));
  // wsu:Id is found only under its bound namespace, not as an unprefixed Id.
  EXPECT_EQ("(absent)", AttributeOf(timestamp.get(), QName("", "Id")));
}

TEST(BuiltNamespaces, DefaultDeclarationBindsUnprefixedElementsButNotAttributesUntilUndeclared) {
  Ref<ElementNode> root = Element("", "Root");
  Ref<ElementNode> child = Element("", "Child");
  child->SetAttribute("a", "1");
  root->AppendChild(child.get());
  EXPECT_EQ(child.get(), root->FindChildElement(QName("", "Child")));
  // A default declaration added after appending moves the unprefixed child into urn:default, but
  // its unprefixed attribute stays in no namespace, as the XML namespaces rules require.
  root->SetAttribute("xmlns", "urn:default");
  EXPECT_EQ("urn:default", child->GetNamespaceURI());
  EXPECT_EQ(child.get(), root->FindChildElement(QName("urn:default", "Child")));
  EXPECT_EQ("1", AttributeOf(child.get(), QName("", "a")));
  Ref<ElementNode> late = Element("", "Late");
  root->AppendChild(late.get());
  EXPECT_EQ("urn:default", late->GetNamespaceURI());
  Ref<ElementNode> plain = Element("", "Plain");
  // An empty default declaration undeclares the inherited default: Plain is in no namespace, and
  // the empty prefix looks up as unbound although Root declares a default.
  plain->SetAttribute("xmlns", "");
  root->AppendChild(plain.get());
  EXPECT_EQ("", plain->GetNamespaceURI());
  EXPECT_EQ("(unbound)", Lookup(plain.get(), ""));
  EXPECT_EQ("<Root xmlns=\"urn:default\"><Child a=\"1\"/><Late/><Plain xmlns=\"\"/></Root>", Serialize(root.get()));
}

TEST(BuiltNamespaces, UnboundPrefixIsWrittenAsGivenAndNeverMatched) {
  Ref<ElementNode> root = Element("", "root");
  ElementNode* unbound = AppendNewElement(root.get(), "x", "e");
  unbound->SetAttribute("y:a", "1");
  EXPECT_EQ("", unbound->GetNamespaceURI());
  // Prefix x is never declared, so the element has the empty namespace yet matches no QName,
  // neither with its local name nor with its raw qualified name; only the local-name search finds
  // it.
  EXPECT_EQ(nullptr, root->FindChildElement(QName("", "e")));
  EXPECT_EQ(nullptr, root->FindChildElement(QName("", "x:e")));
  EXPECT_EQ(unbound, root->FindChildElementByLocalName("e"));
  EXPECT_EQ("(absent)", AttributeOf(unbound, QName("", "a")));
  EXPECT_EQ("1", AttributeOf(unbound, "y:a"));
  // An unbound prefix is written as given, with no declaration made up for it.
  EXPECT_EQ("<root><x:e y:a=\"1\"/></root>", Serialize(root.get()));
}

TEST(BuiltNamespaces, LookupNamespaceAndHasNameWalkOwnAndAncestorDeclarations) {
  Ref<ElementNode> root = Element("", "root");
  root->SetAttribute("xmlns:a", "urn:a");
  root->SetAttribute("xmlns", "urn:d");
  Ref<ElementNode> child = Element("", "child");
  child->SetAttribute("xmlns:b", "urn:b");
  root->AppendChild(child.get());
  EXPECT_EQ("urn:a", Lookup(child.get(), "a"));
  EXPECT_EQ("urn:b", Lookup(child.get(), "b"));
  EXPECT_EQ("urn:d", Lookup(child.get(), ""));
  // The xml prefix resolves without any declaration.
  EXPECT_EQ("http://www.w3.org/XML/1998/namespace", Lookup(child.get(), "xml"));
  EXPECT_EQ("(unbound)", Lookup(root.get(), "b"));
  EXPECT_EQ("(unbound)", Lookup(child.get(), "c"));
  // Names with a NUL inside name nothing, not what precedes the NUL.
  EXPECT_EQ("(unbound)", Lookup(child.get(), std::string("a\0x", 3)));
  // The same NUL rule holds for attribute names, looked up by qualified name or by QName.
  std::string value;
  root->SetAttribute("ID", "1");
  EXPECT_FALSE(root->GetAttribute(std::string("ID\0x", 4), value));
  EXPECT_FALSE(root->GetAttribute(QName("", std::string("ID\0x", 4)), value));

  ElementNode* prefixed = AppendNewElement(child.get(), "a", "e");
  Ref<ElementNode> pending = Element("c", "e");
  child->AppendChild(pending.get());
  // HasName compares the resolved namespace and the local name, so a wrong namespace or a
  // qualified name in the local part fails.
  EXPECT_TRUE(child->HasName("urn:d", "child"));
  EXPECT_TRUE(prefixed->HasName("urn:a", "e"));
  EXPECT_FALSE(prefixed->HasName("urn:b", "e"));
  EXPECT_FALSE(prefixed->HasName("urn:a", "a:e"));
  // Prefix c stays unbound until child declares it, so pending first fails to match even the empty
  // namespace and then matches urn:c.
  EXPECT_FALSE(pending->HasName("", "e"));
  child->SetAttribute("xmlns:c", "urn:c");
  EXPECT_TRUE(pending->HasName("urn:c", "e"));
}

// A root carries its own declarations (DomTest); a subtree moved out also takes those of its ancestors.
TEST(BuiltNamespaces, AParsedSubtreeMovedIntoABuiltTreeCarriesTheDeclarationsItUses) {
  Ref<Document> document = Parse("<r xmlns:p=\"urn:p\"><p:a><p:b/></p:a></r>");
  ElementNode* a = document->GetRootElement()->FindChildElement(QName("urn:p", "a"));
  Ref<ElementNode> other = Element("", "other");
  other->AppendChild(a);
  // Releasing the document must not break a's binding: the declaration that came from r now
  // travels with a.
  document.reset();
  EXPECT_EQ("urn:p", a->GetNamespaceURI());
  // xmlns:p is written on p:a, the topmost moved element using it, and not repeated on p:b.
  EXPECT_EQ("<other><p:a xmlns:p=\"urn:p\"><p:b/></p:a></other>", Serialize(other.get()));
}

// One refused SetAttribute call: the name and value passed, and the message expected after the
// "Invalid argument : " prefix.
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
            TamberTest::MessageOf<InvalidArgumentException>(
                [&] { element->SetAttribute(GetParam().name, GetParam().value); }));
  // A refused call leaves no partial attribute behind.
  EXPECT_TRUE(element->GetAttributeNames().empty());
}

// The reserved prefixes and an empty prefix can't be declared, and a non-empty prefix can't be
// bound to the empty namespace (only the default can, as the default-declaration test shows).
// Names with a space, an empty prefix or local part, or two colons are rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAttributeTest,
    testing::Values(BadAttribute{"xmlns:", "urn:x", "'xmlns:' is not a namespace declaration that can be made"},
                    BadAttribute{"xmlns:xml", "urn:x", "'xmlns:xml' is not a namespace declaration that can be made"},
                    BadAttribute{"xmlns:xmlns", "urn:x",
                                 "'xmlns:xmlns' is not a namespace declaration that can be made"},
                    BadAttribute{"xmlns:p", "", "the prefix 'p' cannot be bound to an empty namespace"},
                    BadAttribute{"a b", "v", "'a b' is not a valid attribute name"},
                    BadAttribute{":a", "v", "':a' is not a valid attribute name"},
                    BadAttribute{"a:", "v", "'a:' is not a valid attribute name"},
                    BadAttribute{"a:b:c", "v", "'a:b:c' is not a valid attribute name"}));

}  // namespace
}  // namespace Tamber::Xml
