/*
 * Tests the bridge between the DOM wrappers and the libxml2 nodes beneath them, and the capture
 * and wording of libxml2 errors. Nodes that libxml2 calls link in directly are announced with
 * NotifySubtreeAdded and get a wrapper on first use. ToXmlNode and WrapXmlNode convert in both
 * directions, mapping null to null. Freeing a subtree drops its wrappers, while forgetting a
 * wrapper still held by a Ref ends the process.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>

#include "tamber/xml/LibXml.h"
#include "tamber/xml/XmlTestSupport.h"

namespace Tamber::Xml {
namespace {

using XmlTest::Element;
using XmlTest::NameOf;
using XmlTest::Parse;
using XmlTest::Serialize;

// libxml2 takes names as xmlChar strings; this casts literal text for those calls.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

xmlDocPtr ReadWithLibXml2(const std::string& text, int options) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
}

TEST(LibXmlBridge, NodesAddedByLibXml2CallsAreWrappedOnFirstUse) {
  Ref<ElementNode> parent = Element("p", "parent");
  parent->SetAttribute("xmlns:p", "urn:p");
  xmlNodePtr raw = ToXmlNode(parent.get());
  // As xmlsec does: a node named with a prefix, linked by libxml2.
  xmlNodePtr added = xmlNewDocNode(raw->doc, nullptr, X("p:child"), nullptr);
  xmlAddChild(raw, added);
  // Tells the DOM layer about a node that libxml2 linked in directly, before any wrapper is asked
  // for it.
  NotifySubtreeAdded(added);

  Node* wrapped = WrapXmlNode(added);
  EXPECT_EQ(parent->GetFirstChild(), wrapped);
  EXPECT_EQ(added, ToXmlNode(wrapped));
  // The child's prefix resolves to urn:p through the xmlns:p attribute set on the parent, so a
  // lookup by qualified name finds it.
  EXPECT_EQ(parent->FindChildElement(QName("urn:p", "child")), wrapped);
  EXPECT_EQ("<p:parent xmlns:p=\"urn:p\"><p:child/></p:parent>", Serialize(parent.get()));
  Ref<Node> held(wrapped);
  parent.reset();
  // The wrapper made on first use keeps the tree alive like any other, even after parent's Ref is
  // gone.
  EXPECT_EQ("child", NameOf(held.get()));
  EXPECT_EQ(nullptr, WrapXmlNode(nullptr));
  EXPECT_EQ(nullptr, ToXmlNode(nullptr));
}

TEST(LibXmlBridge, ForeignNodesHaveNoLibXml2NodeAndCannotBeAppended) {
  class ForeignNode : public Node {
   public:
    int GetKind() const override { return TEXT; }
    Node* GetFirstChild() const override { return nullptr; }
    Node* GetNextSibling() const override { return nullptr; }
    Node* GetParent() const override { return nullptr; }
    Document* GetOwnerDocument() const override { return nullptr; }
    int GetLine() const override { return 0; }
    int GetColumn() const override { return 0; }
  };
  Ref<Node> foreign(new ForeignNode());
  EXPECT_EQ(nullptr, ToXmlNode(foreign.get()));
  // A node not backed by libxml2 has no xmlNode, so appending it is refused.
  EXPECT_THROW(Element("", "e")->AppendChild(foreign.get()), Tamber::InvalidArgumentException);
}

TEST(LibXmlBridge, FreeXmlSubtreeDropsTheWrappersOfTheFreedNodes) {
  Ref<Document> document = Parse("<r><a><b/></a><c/></r>");
  ElementNode* root = document->GetRootElement();
  Node* a = root->GetFirstChild();
  a->GetFirstChild();  // wraps b
  // Both a and its already-wrapped child b are freed, leaving c as the root's first child.
  FreeXmlSubtree(ToXmlNode(a));
  EXPECT_EQ("c", NameOf(root->GetFirstChild()));
  EXPECT_EQ("<r><c/></r>", Serialize(root));
}

TEST(LibXmlBridgeDeathTest, ForgettingAReferencedWrapperEndsTheProcess) {
  Ref<Document> document = Parse("<r><a/></r>");
  Ref<Node> a(document->GetRootElement()->GetFirstChild());
  // a is held by a Ref, so forgetting its wrapper fails this check and ends the process.
  EXPECT_DEATH(ForgetWrappers(ToXmlNode(a.get())),
               "Verify failed: ForgetWrappers: a node to be freed is still referenced");
}

int g_outerHandlerCalls = 0;
void OuterHandler(void*, xmlErrorPtr) { ++g_outerHandlerCalls; }

TEST(LibXmlErrors, CaptureKeepsErrorsFromStderrAndRestoresTheHandler) {
  EnsureLibXmlInitialized();
  // An outer structured handler is installed first, so the test can show that the capture hides
  // errors from it and then hands it back.
  xmlSetStructuredErrorFunc(nullptr, &OuterHandler);
  g_outerHandlerCalls = 0;
  const std::string bad = "<r>\n<a></r>";
  testing::internal::CaptureStderr();
  {
    ScopedXmlErrorCapture capture;
    xmlFreeDoc(ReadWithLibXml2(bad, 0));
    EXPECT_TRUE(capture.HasError());
    // The description starts with the line and column that libxml2 reports for the mismatched end
    // tag.
    EXPECT_EQ("line 2, column 8: Opening and ending tag mismatch: a line 2 and r", capture.GetFirstError());
  }
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(0, g_outerHandlerCalls);
  // Outside the capture's scope the outer handler is called again, showing that the capture
  // restored it on leaving.
  xmlFreeDoc(ReadWithLibXml2(bad, 0));
  EXPECT_LT(0, g_outerHandlerCalls);
  // Cleared so that later tests do not call OuterHandler.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(LibXmlErrors, DescribeLeavesOutWhatIsUnknown) {
  xmlError error{};
  char message[] = "Something failed\nBytes: 0x00\n";
  error.message = message;
  // Newlines become spaces and the trailing one is dropped; with line and int2 still zero, no
  // position is printed.
  EXPECT_EQ("Something failed Bytes: 0x00", DescribeXmlError(error));
  error.line = 4;
  EXPECT_EQ("line 4: Something failed Bytes: 0x00", DescribeXmlError(error));
  // int2 holds the column, which is printed only once set, as here with 12.
  error.int2 = 12;
  EXPECT_EQ("line 4, column 12: Something failed Bytes: 0x00", DescribeXmlError(error));
}

}  // namespace
}  // namespace Tamber::Xml
