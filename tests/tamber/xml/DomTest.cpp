/*
 * Tests the DOM layer over libxml2 trees, covering which Refs keep a tree alive and what happens
 * to a root removed from its document or an element moved into another tree. The navigation
 * methods hand out raw pointers, and Ref holds nodes. The tests release Refs in varied orders and
 * then serialize, so a node freed too early or kept too long shows up under the sanitizers named
 * below. Each refusal is checked by its exact InvalidArgumentException message, and most checks
 * then confirm the tree is unchanged. Parsed node kinds, source positions and wrapper identity
 * across threads are also checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <thread>
#include <vector>

#include "tamber/TableSupport.h"
#include "tamber/xml/Dom.h"
#include "tamber/xml/XmlTestSupport.h"

namespace Tamber::Xml {
namespace {

using TamberTest::MessageOf;
using TamberTest::operator<<;
using XmlTest::Element;
using XmlTest::NameOf;
using XmlTest::Parse;
using XmlTest::Serialize;
using XmlTest::Text;
using XmlTest::TextOf;

// A small namespaced SAML assertion. Serialize output is compared directly against this text, so
// any change in how the tree is written out shows.
const std::string kAssertion =
    "<saml:Assertion xmlns:saml=\"urn:oasis:names:tc:SAML:2.0:assertion\" ID=\"_a1\">"
    "<saml:Issuer>sts</saml:Issuer><saml:Subject><saml:NameID>alice</saml:NameID></saml:Subject></saml:Assertion>";

// Ownership: any Ref on any node keeps the whole tree alive (LeakSanitizer and AddressSanitizer
// see the rest).
TEST(DomOwnership, AnyRefKeepsTheWholeTreeAndWrappersKeepTheirIdentity) {
  Ref<Document> document = Parse(kAssertion);
  Ref<ElementNode> root(document->GetRootElement());
  // Asking twice for the same child returns the same wrapper pointer, so nodes can be compared by
  // address throughout these tests.
  EXPECT_EQ(root->GetFirstChild(), root->GetFirstChild());
  EXPECT_EQ(root.get(), root->GetFirstChild()->GetParent());
  // The root's parent is the document itself, which is also its owner document.
  EXPECT_EQ(document.get(), root->GetParent());
  EXPECT_EQ(document.get(), root->GetOwnerDocument());
  Ref<Node> nameId(root->FindChildElementByLocalName("Subject")->GetFirstChild());
  // Dropping the root's Ref leaves every node usable, because the document Ref still holds the
  // tree.
  root.reset();
  EXPECT_EQ(kAssertion, Serialize(document->GetRootElement()));
  root = document->GetRootElement();
  // From here only root and nameId hold Refs, yet the whole tree must stay reachable through
  // either of them.
  document.reset();
  EXPECT_EQ(kAssertion, Serialize(root.get()));
  root.reset();
  // nameId alone now keeps the tree: its text child and its grandparent, the root, are both still
  // reachable.
  EXPECT_EQ("alice", TextOf(nameId->GetFirstChild()));
  EXPECT_EQ("Assertion", NameOf(nameId->GetParent()->GetParent()));
}

class RemoveRootTest : public testing::TestWithParam<bool> {};  // whether the root is released first

// The removed root, taken by a Ref only after its removal, gets a document of its own and survives
// either order of release.
TEST_P(RemoveRootTest, DetachedRootGetsADocumentOfItsOwn) {
  Ref<Document> document = Parse(kAssertion);
  ElementNode* removed = document->GetRootElement();
  // No Ref is held on the root at the moment of removal; it is taken only afterwards, which is the
  // case this test covers.
  document->RemoveChild(removed);
  Ref<ElementNode> root(removed);
  EXPECT_EQ(nullptr, document->GetFirstChild());
  // The detached root now belongs to a new document, of which it is both the root element and the
  // child.
  Document* own = root->GetOwnerDocument();
  EXPECT_NE(document.get(), own);
  EXPECT_EQ(root.get(), own->GetRootElement());
  EXPECT_EQ(own, root->GetParent());
  // When true, releasing the root must free its new document and leave the old one empty. When
  // false, releasing the old document first must leave the detached tree intact.
  if (GetParam()) {
    root.reset();
    EXPECT_EQ(nullptr, document->GetRootElement());
  } else {
    document.reset();
    EXPECT_EQ(kAssertion, Serialize(root.get()));
  }
}

TEST_P(RemoveRootTest, DetachedRootIsAppendedElsewhere) {
  Ref<Document> document = Parse(kAssertion);
  Ref<ElementNode> root(document->GetRootElement());
  // Here the root is already held by a Ref before its removal, unlike in the previous test.
  document->RemoveChild(root.get());
  Ref<ElementNode> envelope = Element("", "Envelope");
  envelope->AppendChild(root.get());
  // When true, the root's Ref goes before the document; otherwise root.reset below drops it after.
  // In both orders the envelope must still hold the whole assertion.
  if (GetParam()) root.reset();
  document.reset();
  root.reset();
  EXPECT_EQ("<Envelope>" + kAssertion + "</Envelope>", Serialize(envelope.get()));
}

INSTANTIATE_TEST_SUITE_P(ReleaseOrders, RemoveRootTest, testing::Bool());

TEST(DomOwnership, RemoveChildRefusesANodeThatIsNotAChildOfTheDocument) {
  Ref<Document> document = Parse(kAssertion);
  ElementNode* issuer = document->GetRootElement()->FindChildElementByLocalName("Issuer");
  // Issuer is in the same tree but is a grandchild of the document, not a direct child, so removal
  // is refused.
  EXPECT_EQ("Invalid argument : the node to remove is not a child of the document",
            MessageOf<InvalidArgumentException>([&] { document->RemoveChild(issuer); }));
  EXPECT_THROW(document->RemoveChild(nullptr), InvalidArgumentException);
}

TEST(DomOwnership, ParsedRootsAppendedElsewhereOutliveTheirSources) {
  Ref<ElementNode> envelope = Element("", "Envelope");
  Ref<ElementNode> first;
  {
    Ref<Document> document = Parse(kAssertion);
    first = document->GetRootElement();
    // Appending moves the root out of its parsed document, which is left with no root. The
    // document may then be released while the root lives on.
    envelope->AppendChild(first.get());  // without removing it first
    EXPECT_EQ(nullptr, document->GetRootElement());
  }
  Ref<Document> again = Parse(kAssertion);  // the same text parsed and appended twice
  // This root is appended straight from a raw pointer with no Ref on it; after again.reset, only
  // the envelope's tree owns it.
  envelope->AppendChild(again->GetRootElement());
  again.reset();
  EXPECT_EQ("<Envelope>" + kAssertion + kAssertion + "</Envelope>", Serialize(envelope.get()));
  // Both appended roots now share the envelope's owner document.
  EXPECT_EQ(envelope->GetOwnerDocument(), first->GetOwnerDocument());
  envelope.reset();
  EXPECT_EQ("Envelope", NameOf(first->GetParent()));  // the first assertion keeps the envelope alive
}

// The order in which a caller releases the Refs it holds on a lone element's tree (the element,
// its text, its own document) after appending the element elsewhere.
class LoneElementTest : public testing::TestWithParam<std::array<int, 3>> {};

// Appending moves both the element and its text into parent's document, leaving the element's own
// document with no root. Each permutation then releases the three Refs one by one and checks the
// serialization after every release.
TEST_P(LoneElementTest, AppendedUnderAnotherTreeThenReleasedInAnyOrder) {
  Ref<ElementNode> parent = Element("", "Parent");
  Ref<ElementNode> element = Element("", "Child");
  Ref<TextNode> text = Text("value");
  element->AppendChild(text.get());
  Ref<Document> ownDocument(element->GetOwnerDocument());
  parent->AppendChild(element.get());
  EXPECT_EQ(parent->GetOwnerDocument(), element->GetOwnerDocument());
  EXPECT_EQ(parent->GetOwnerDocument(), text->GetOwnerDocument());
  EXPECT_EQ(nullptr, ownDocument->GetRootElement());
  const std::function<void()> release[] = {[&] { element.reset(); }, [&] { text.reset(); },
                                           [&] { ownDocument.reset(); }};
  for (int held : GetParam()) {
    release[held]();
    EXPECT_EQ("<Parent><Child>value</Child></Parent>", Serialize(parent.get()));
  }
}

// Collects all six permutations of {0, 1, 2}. Starting from the sorted order, next_permutation
// yields the other five and returns false after {2, 1, 0}.
std::vector<std::array<int, 3>> AllReleaseOrders() {
  std::array<int, 3> order{0, 1, 2};
  std::vector<std::array<int, 3>> orders{order};
  while (std::next_permutation(order.begin(), order.end())) orders.push_back(order);
  return orders;
}

INSTANTIATE_TEST_SUITE_P(ReleaseOrders, LoneElementTest, testing::ValuesIn(AllReleaseOrders()));

TEST(DomOwnership, AChildKeepsItsReleasedParentAndATextNodeBelongsToNoTreeUntilAppended) {
  Ref<ElementNode> element = Element("", "Child");
  // The temporary parent's only Ref dies at the end of this statement, yet the element, still
  // held, keeps it alive as its parent.
  Element("", "Parent")->AppendChild(element.get());
  EXPECT_EQ("Parent", NameOf(element->GetParent()));
  // Serializing the child gives only its own subtree, without the parent.
  EXPECT_EQ("<Child/>", Serialize(element.get()));

  Ref<TextNode> text = Text("loose");
  EXPECT_EQ(nullptr, text->GetParent());
  // A text node made on its own already has an owner document, though it has no parent.
  EXPECT_NE(nullptr, text->GetOwnerDocument());
  element->AppendChild(text.get());
  EXPECT_EQ(element.get(), text->GetParent());
  text.reset();
  EXPECT_EQ("<Child>loose</Child>", Serialize(element.get()));
  EXPECT_EQ("never appended", Text("never appended")->GetText());  // freed with its Ref
}

TEST(DomStructure, AdjacentTextNodesStayDistinctAndAChildMovesWithinItsTree) {
  Ref<ElementNode> element = Element("", "e");
  Ref<TextNode> first = Text("plain");
  first->SetText("a<");  // escaped, though made plain
  element->AppendChild(first.get());
  element->AppendChild(Text("b\r").get());  // a carriage return alone needs escaping too
  // The two texts are not merged on append: the first stays the first child and the second follows
  // it as a node of its own.
  EXPECT_EQ(first.get(), element->GetFirstChild());
  EXPECT_EQ("b\r", TextOf(first->GetNextSibling()));
  EXPECT_EQ("<e>a&lt;b&#13;</e>", Serialize(element.get()));

  Ref<Document> document = Parse("<r><a><x/></a><b/></r>");
  ElementNode* root = document->GetRootElement();
  ElementNode* x = root->FindChildElementByLocalName("a")->FindChildElementByLocalName("x");
  // x is already in this tree, so appending it to b moves it and leaves a empty.
  root->FindChildElementByLocalName("b")->AppendChild(x);
  EXPECT_EQ("<r><a/><b><x/></b></r>", Serialize(root));
  EXPECT_EQ(x, root->FindChildElementByLocalName("b")->GetFirstChild());
}

TEST(DomStructure, RefusesAppendsThatWouldBreakTheTree) {
  Ref<Document> document = Parse("<r><a><b/></a></r>");
  ElementNode* root = document->GetRootElement();
  ElementNode* a = root->FindChildElementByLocalName("a");
  ElementNode* b = a->FindChildElementByLocalName("b");
  const std::string cycle = "Invalid argument : an element cannot be appended to itself or its descendants";
  // Appending a to itself and appending the root to its own grandchild b are both cycles, and they
  // share one message.
  EXPECT_EQ(cycle, MessageOf<InvalidArgumentException>([&] { a->AppendChild(a); }));
  EXPECT_EQ(cycle, MessageOf<InvalidArgumentException>([&] { b->AppendChild(root); }));
  EXPECT_EQ("Invalid argument : only elements, text, comments and processing instructions can be appended",
            MessageOf<InvalidArgumentException>([&] { b->AppendChild(document.get()); }));
  EXPECT_EQ("Invalid argument : the child to append is not a node of a tree",
            MessageOf<InvalidArgumentException>([&] { b->AppendChild(nullptr); }));
  // None of the refused appends changed the tree.
  EXPECT_EQ("<r><a><b/></a></r>", Serialize(root));
}

TEST(DomStructure, NodeKindsOfAParsedDocument) {
  Ref<Document> document = Parse("<r>t<!--c--><![CDATA[<d>]]><?pi data?><e/></r>");
  // The document's own kind comes first, followed by the kind of each child of the root in
  // document order.
  std::vector<int> kinds{document->GetKind()};
  for (Node* node = document->GetRootElement()->GetFirstChild(); node != nullptr; node = node->GetNextSibling()) {
    kinds.push_back(node->GetKind());
  }
  EXPECT_EQ((std::vector<int>{Node::DOCUMENT, Node::TEXT, Node::COMMENT, Node::CDATA_SECTION,
                              Node::PROCESSING_INSTRUCTION, Node::ELEMENT}),
            kinds);
  Node* comment = document->GetRootElement()->GetFirstChild()->GetNextSibling();
  // The comment is not a TextNode, while the CDATA section after it reads back as the literal
  // '<d>', unescaped.
  EXPECT_EQ(nullptr, dynamic_cast<TextNode*>(comment));
  EXPECT_EQ("<d>", TextOf(comment->GetNextSibling()));
}

struct BadText {
  const char* name;
  std::string text;
};

class BadTextTest : public testing::TestWithParam<BadText> {};

TEST_P(BadTextTest, IsRefusedForTextAndAttributes) {
  const std::string refusal = "Invalid argument : the text is not UTF-8 text made of characters that XML allows";
  // Each bad text is tried three ways: as a lone text node, as new text appended to an element,
  // and as an attribute value, whose message also names the attribute.
  EXPECT_EQ(refusal, MessageOf<InvalidArgumentException>([] { Text(GetParam().text); }));
  Ref<ElementNode> element = Element("", "e");
  EXPECT_EQ(refusal, MessageOf<InvalidArgumentException>([&] { AppendNewText(element.get(), GetParam().text); }));
  EXPECT_EQ("Invalid argument : the value of attribute 'a' is not UTF-8 text made of characters that XML allows",
            MessageOf<InvalidArgumentException>([&] { element->SetAttribute("a", GetParam().text); }));
  // After all three refusals, the element has gained neither a child nor an attribute.
  EXPECT_EQ("<e/>", Serialize(element.get()));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadTextTest,
                         testing::Values(BadText{"nul", std::string("a\0b", 3)}, BadText{"control", "a\x01"},
                                         BadText{"truncated", "\xC3"}, BadText{"overlong", "\xC0\xBC"},
                                         BadText{"surrogate", "\xED\xA0\x80"}, BadText{"fffe", "\xEF\xBF\xBE"},
                                         BadText{"stray continuation", "\x80"}, BadText{"no continuation", "\xC3("},
                                         // Within the first eight bytes, which are checked as one word.
                                         BadText{"control amid ascii", "abcd\x01fghijk"},
                                         BadText{"truncated amid ascii", "abcdefg\xC3"}),
                         TamberTest::RowName());

TEST(DomStructure, BadElementNamesAreRefused) {
  Ref<ElementNode> element;
  Ref<ElementNode> parent = Element("", "parent");
  for (const auto& name : std::vector<std::pair<std::string, std::string>>{
           {"", "a b"}, {"", ""}, {"p:q", "a"}, {"xmlns", "a"}, {"", "1a"}, {"", "-a"}, {"", "\xC3\xA9 t"}}) {
    // Each pair is a prefix and a local name, and the message joins them with a colon only when
    // the prefix is non-empty. For example, {"p:q", "a"} is reported as 'p:q:a', and {"", "1a"} as
    // '1a'.
    const std::string message = "Invalid argument : '" + (name.first.empty() ? "" : name.first + ":") + name.second +
                                "' is not a valid element name";
    // The same name check guards both CreateElementNode and AppendNewElement.
    EXPECT_EQ(message,
              MessageOf<InvalidArgumentException>([&] { CreateElementNode(name.first, name.second, element); }));
    EXPECT_EQ(message,
              MessageOf<InvalidArgumentException>([&] { AppendNewElement(parent.get(), name.first, name.second); }));
  }
  // libxml2 would read the name only up to the NUL.
  EXPECT_THROW(CreateElementNode("", std::string("\xC3\xA9\0t", 4), element), InvalidArgumentException);
  // Every refused creation left the out-parameter Ref empty.
  EXPECT_EQ(nullptr, element.get());
  // AppendNewElement added nothing to parent for any of the refused names.
  EXPECT_EQ("<parent/>", Serialize(parent.get()));
  EXPECT_EQ("Invalid argument : the parent is not an element of a tree",
            MessageOf<InvalidArgumentException>([] { AppendNewElement(nullptr, "", "a"); }));
}

TEST(DomStructure, ParsedElementsKnowWhereTheirStartTagEndsEvenWhenMovedAndBuiltOnesDoNot) {
  Ref<Document> document = Parse("<?xml version=\"1.0\"?>\n<r>\n  <a x=\"1\"/>\n</r>");
  ElementNode* root = document->GetRootElement();
  EXPECT_EQ((std::pair<int, int>(2, 3)), std::make_pair(root->GetLine(), root->GetColumn()));
  ElementNode* a = root->FindChildElementByLocalName("a");
  Ref<ElementNode> other = Element("", "other");
  other->AppendChild(a);
  // The position recorded at parse time survives the move into a tree that was built rather than
  // parsed.
  EXPECT_EQ((std::pair<int, int>(3, 11)), std::make_pair(a->GetLine(), a->GetColumn()));
  // A built element has no source position and reports 0, 0.
  EXPECT_EQ((std::pair<int, int>(0, 0)), std::make_pair(other->GetLine(), other->GetColumn()));
}

TEST(DomStructure, ReadersOnSeveralThreadsSeeTheSameWrappers) {
  std::string text = "<r>";
  for (int i = 0; i < 200; ++i) text += "<c>" + std::to_string(i) + "</c>";
  Ref<Document> document = Parse(text + "</r>");
  std::vector<std::vector<Node*>> seen(4);
  std::vector<std::thread> threads;
  for (auto& nodes : seen) {
    // Four threads walk the same 200 children at once, each holding every node by a Ref and
    // recording the wrapper of its text child. All four lists must be equal, so a wrapper made on
    // first use by one thread is the one the others see.
    threads.emplace_back([&document, &nodes] {
      for (Node* node = document->GetRootElement()->GetFirstChild(); node; node = node->GetNextSibling()) {
        Ref<Node> held(node);
        nodes.push_back(node->GetFirstChild());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& nodes : seen) EXPECT_EQ(seen[0], nodes);
}

}  // namespace
}  // namespace Tamber::Xml
