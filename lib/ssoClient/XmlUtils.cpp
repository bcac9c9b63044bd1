#include "ssoClient/XmlUtils.h"

#include <cstring>
#include <utility>

#include "ssoClient/Exceptions.h"
#include "tamber/Exception.h"
#include "tamber/xml/Parser.h"
#include "tamber/xml/SafeParse.h"

namespace SsoClient {

using Tamber::Xml::Node;
using Tamber::Xml::NodeView;
using Tamber::Xml::TextNode;

namespace {

const char kXmlWhitespace[] = "\t\n\r ";
const int64_t kMicrosecondsPerMinute = 60 * 1000 * 1000;

// Blank text may run for megabytes and is passed over more than once: strspn looks at it sixteen
// characters at a time, where a look-up per character took most of the reading of such a token.
bool IsSkipped(NodeView node) {
  if (node.IsComment()) return true;
  if (!node.IsText()) return false;
  const char* text = node.GetText();
  return text[std::strspn(text, kXmlWhitespace)] == 0;
}

}  // namespace

// Both moves stay at the end once there: a reader that runs past the last child then finds
// nothing instead of dereferencing null.
ContentIterator& ContentIterator::MoveToSibling() {
  if (_node.IsNull()) return *this;
  do {
    _node = _node.GetNextSibling();
  } while (!_node.IsNull() && IsSkipped(_node));
  return *this;
}

ContentIterator& ContentIterator::MoveToChild() {
  if (_node.IsNull()) return *this;
  _node = _node.GetFirstChild();
  if (!_node.IsNull() && IsSkipped(_node)) MoveToSibling();
  return *this;
}

ContentIterator ContentIterator::GetChild() const {
  ContentIterator child(*this);
  child.MoveToChild();
  return child;
}

void ParseXML(Tamber::Reader* reader, Tamber::Ref<Tamber::Xml::Document>& doc) {
  Tamber::Ref<Tamber::Xml::DocumentHandler> handler;
  Tamber::Xml::CreateXMLDocumentHandler(handler);
  Tamber::Ref<Tamber::Xml::XMLParser> parser;
  Tamber::Xml::CreateXMLParser(handler.get(), parser);

  Tamber::Ref<Tamber::Object> result;
  parser->Parse(reader, result);
  // Cast before storing, so that `doc` is untouched when the parser yields something else.
  Tamber::Ref<Tamber::Xml::Document> parsed(Tamber::DynamicCast<Tamber::Xml::Document>(result.get()));
  doc.swap(parsed);
}

void ParseXML(const std::string& text, Tamber::Ref<Tamber::Xml::Document>& doc) {
  Tamber::Ref<Tamber::Xml::Document> parsed;
  Tamber::Xml::ParseUntrustedXml(text.data(), text.size(), parsed);
  doc.swap(parsed);
}

TextNode* GetTextNode(const Node* node) {
  if (node == nullptr) return nullptr;
  Node* child = node->GetFirstChild();
  if (child == nullptr || child->GetKind() != Node::TEXT) return nullptr;
  return Tamber::DynamicCast<TextNode>(child);
}

std::string GetText(const TextNode* node) { return node == nullptr ? std::string() : node->GetText(); }

std::string GetJoinedText(NodeView element) {
  std::string text;
  for (NodeView child = element.GetFirstChild(); !child.IsNull(); child = child.GetNextSibling()) {
    if (child.IsText()) text += child.GetText();
  }
  return text;
}

void ResolveQName(NodeView element, const std::string& name, const std::string& defaultNamespace,
                  Tamber::Xml::QName& result) {
  const char* namespaceUri;
  const char* localName;
  ResolveQNameInPlace(element, name.c_str(), defaultNamespace.c_str(), namespaceUri, localName);
  result = Tamber::Xml::QName(namespaceUri, localName);
}

void ResolveQNameInPlace(NodeView element, const char* name, const char* defaultNamespace, const char*& namespaceUri,
                         const char*& localName) {
  const char* colon = std::strchr(name, ':');
  if (colon == nullptr) {
    namespaceUri = defaultNamespace;
    localName = name;
    return;
  }
  const std::string prefix(name, colon);
  // An empty prefix (":name") is not a qualified name; the core lookup would answer the default
  // namespace for it, so it is refused here like any unbound prefix.
  const char* bound = prefix.empty() ? nullptr : element.FindNamespace(prefix.c_str());
  if (bound == nullptr) {
    throw ParseException("Element " + element.GetLocalName() + "at " + std::to_string(element.GetLine()) + "," +
                         std::to_string(element.GetColumn()) + " uses undefined prefix: `" + prefix + "'");
  }
  namespaceUri = bound;
  localName = colon + 1;
}

std::string DateTimeFormatter(Tamber::System::DateTime date) {
  // Every DateTime lies in the years 0001 to 9999, so each field has its fixed width.
  char text[] = "YYYY-MM-DDThh:mm:ss.mmmZ";
  const auto put = [&text](size_t at, size_t width, int value) {
    for (size_t i = at + width; i > at; value /= 10) text[--i] = static_cast<char>('0' + value % 10);
  };
  put(0, 4, date.GetYear());
  put(5, 2, date.GetMonth());
  put(8, 2, date.GetDay());
  put(11, 2, date.GetHour());
  put(14, 2, date.GetMinute());
  put(17, 2, date.GetSecond());
  put(20, 3, date.GetMillisecond());
  return std::string(text, sizeof text - 1);
}

Tamber::System::DateTime AddMinutesToDate(Tamber::System::DateTime date, int minutes) {
  // 64-bit product: even INT_MIN or INT_MAX minutes stay far inside int64_t.
  const int64_t shift = static_cast<int64_t>(minutes) * kMicrosecondsPerMinute;
  return Tamber::System::DateTimeFromUtc(date.GetUtcTime() + shift, false);
}

}  // namespace SsoClient
