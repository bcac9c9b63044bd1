/*
 * Tests the element builders that requests are assembled from: plain, text and composite builders,
 * and the builder that places an already built SAML assertion. Output is compared as serialized
 * text, through SerializeToXML or Build followed by Serialize. A composite takes a root builder
 * and appends its children's elements after whatever the root builds. The plain and composite
 * builders are shown to yield an independent tree on every build, while the assertion builder
 * hands back one element and refuses a second placement.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "ssoClient/BuiltTreeSupport.h"
#include "ssoClient/XmlUtils.h"
#include "ssoClient/xmlCommonBuilders.h"
#include "support/TestTokens.h"
#include "tamber/Exception.h"
#include "tamber/TableSupport.h"

namespace SsoClient {
namespace {

using BuiltTree::Build;
using BuiltTree::Serialize;
using Tamber::Ref;
using Tamber::Xml::ElementNode;

// Makes the composite type itself rather than a BuilderPtr, so tests can call Add on it.
boost::shared_ptr<XMLCompositeBuilder> Composite(const BuilderPtr& root) {
  return boost::make_shared<XMLCompositeBuilder>(root);
}

TEST(BuildersTest, SerializeAsExpected) {
  // inner serves two rows: one extends it, and the last shows that extending it did not add
  // children to it.
  const BuilderPtr inner = CompositeBuilder(ElementBuilder("p", "r"), {ElementBuilder("p", "first")});
  const BuilderPtr textRoot = TextElementBuilder("p", "t", {{"xmlns:p", "urn:p"}, {"a", "1"}}, "x");
  // Namespace declarations are written first, then ordinary attributes in ascending name order, so
  // Allow precedes OK although given after it; a root's own text comes before the composite's
  // children.
  const struct {
    const char* name;
    BuilderPtr builder;
    const char* expected;
  } rows[] = {{"attributes in ascending name order, whatever the order given",
               ElementBuilder("p", "e", {{"OK", "1"}, {"Allow", "2"}, {"xmlns:p", "urn:p"}}),
               "<p:e xmlns:p=\"urn:p\" Allow=\"2\" OK=\"1\"/>"},
              {"composite without children builds what its root builds", Composite(textRoot),
               "<p:t xmlns:p=\"urn:p\" a=\"1\">x</p:t>"},
              {"children follow the root's own content in the order added",
               CompositeBuilder(TextElementBuilder("p", "r", {{"xmlns:p", "urn:p"}}, "text"),
                                {ElementBuilder("p", "b"), ElementBuilder("p", "a")}),
               "<p:r xmlns:p=\"urn:p\">text<p:b/><p:a/></p:r>"},
              {"an outer composite extends the inner one's element",
               CompositeBuilder(inner, {ElementBuilder("p", "second"), ElementBuilder("p", "third")}),
               "<p:r><p:first/><p:second/><p:third/></p:r>"},
              {"the inner composite is unchanged by being extended", inner, "<p:r><p:first/></p:r>"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.expected, SerializeToXML(row.builder));
  }
}

TEST(BuildersTest, AddOfNullIsIgnoredAndAChainedAddStillAppends) {
  const boost::shared_ptr<XMLCompositeBuilder> composite = Composite(ElementBuilder("p", "r"));
  // Add returns the composite itself, so calls chain; the null builder adds nothing, and the later
  // element becomes the only child.
  XMLCompositeBuilder& returned = composite->Add(BuilderPtr()).Add(ElementBuilder("p", "c"));
  EXPECT_EQ(composite.get(), &returned);
  EXPECT_EQ("<p:r><p:c/></p:r>", SerializeToXML(composite));
}

TEST(BuildersTest, EachBuildMakesAnIndependentTree) {
  // Each builder is built twice; changing the first tree's attributes and children must leave the
  // second's serialization as it was, so the two builds share no nodes.
  const BuilderPtr builders[] = {
      ElementBuilder("p", "e", {{"xmlns:p", "urn:p"}}),
      CompositeBuilder(ElementBuilder("p", "e", {{"xmlns:p", "urn:p"}}), {TextElementBuilder("p", "a", "1")})};
  for (const BuilderPtr& builder : builders) {
    const Ref<ElementNode> first = Build(builder);
    const Ref<ElementNode> second = Build(builder);
    const std::string text = Serialize(second.get());
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(Serialize(first.get()), text);
    first->SetAttribute("changed", "yes");
    BuildAndAppendChildTo(first.get(), ElementBuilder("p", "extra"));
    EXPECT_EQ(text, Serialize(second.get()));
  }
}

TEST(TextElementBuilderTest, HoldsItsTextEvenEmptyAsTheOnlyChild) {
  // Even empty text yields a text node as the element's only child, so GetTextNode is not null for
  // an element built with empty text.
  for (const char* text : {"hello", ""}) {
    SCOPED_TRACE(text);
    const Ref<ElementNode> element = Build(TextElementBuilder("p", "t", text));
    ASSERT_NE(nullptr, GetTextNode(element.get()));
    EXPECT_EQ(text, GetText(GetTextNode(element.get())));
    EXPECT_EQ(nullptr, element->GetFirstChild()->GetNextSibling());
  }
}

TEST(TextElementBuilderTest, MarkupInTextAndAttributesIsEscapedAndComesBackIntact) {
  // The string holds angle brackets, an ampersand, a CDATA end, both quotes and a fake closing tag
  // with a child; used as both text and attribute, it must not come out as markup, and parsing the
  // output must give it back unchanged.
  const std::string hostile = "a<b>&c]]>\"'</p:t><x/>";
  const std::string text =
      SerializeToXML(TextElementBuilder("p", "t", {{"xmlns:p", "urn:p"}, {"Name", hostile}}, hostile));
  // Neither an injected element nor a raw CDATA terminator appears in the output.
  EXPECT_EQ(std::string::npos, text.find("<x/>"));
  EXPECT_EQ(std::string::npos, text.find("]]>"));

  Ref<Tamber::Xml::Document> document;
  ParseXML(text, document);
  ElementNode* root = document->GetRootElement();
  EXPECT_EQ(hostile, GetText(GetTextNode(root)));
  EXPECT_EQ(nullptr, root->GetFirstChild()->GetNextSibling());
  std::string attribute;
  ASSERT_TRUE(root->GetAttribute("Name", attribute));
  EXPECT_EQ(hostile, attribute);
}

TEST(XMLCompositeBuilderDeathTest, ANullRootEndsTheProcessNamingTheInvariant) {
  // Constructing a composite with a null root aborts through the not-null verification, whose
  // message carries the checked expression.
  EXPECT_DEATH(XMLCompositeBuilder{BuilderPtr()}, "rootBuilder != __null");
}

// The assertion a builder yields is pinned inside the renew and exchange golden requests.
TEST(InsertSamlTokenBuilderTest, APlacedAssertionIsNeverMovedOutOfItsTree) {
  // The builder holds one already built assertion element: while it stands in no tree, each Build
  // hands back that same element, unlike the builders above.
  const BuilderPtr assertion = InsertSamlTokenBuilder(*TestSupport::TrustedToken(TestSupport::HolderOfKeyRecord()));
  EXPECT_EQ(Build(assertion).get(), Build(assertion).get());  // unplaced, it may be built again

  const Ref<ElementNode> tree = Build(CompositeBuilder(ElementBuilder("p", "r"), {assertion}));
  const std::string before = Serialize(tree.get());
  // Placing it in a second tree is refused with InvalidStateException, and the first tree
  // serializes exactly as before the attempt.
  EXPECT_EQ("The pre-built element <saml2:Assertion> already stands in a built tree and cannot be placed twice",
            TamberTest::MessageOf<Tamber::InvalidStateException>(
                [&] { Build(CompositeBuilder(ElementBuilder("p", "other"), {assertion})); }));
  EXPECT_EQ(before, Serialize(tree.get()));
}

}  // namespace
}  // namespace SsoClient
