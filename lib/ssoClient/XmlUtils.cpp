#include "ssoClient/XmlUtils.h"

#include "ssoClient/Exceptions.h"
#include "tamber/Exception.h"
#include "tamber/xml/Parser.h"

namespace SsoClient {

using Tamber::Xml::ElementNode;
using Tamber::Xml::Node;
using Tamber::Xml::TextNode;

namespace {

const char kXmlWhitespace[] = "\t\n\r ";
const int64_t kMicrosecondsPerMinute = 60 * 1000 * 1000;

}  // namespace

bool SkipWsAndCommentsFilter::Accept(Node* node) const {
  switch (node->GetKind()) {
    case Node::TEXT:
      return Tamber::DynamicCast<TextNode>(node)->GetText().find_first_not_of(kXmlWhitespace) != std::string::npos;
    case Node::COMMENT:
      return false;
    default:
      return true;
  }
}

// Both moves stay at the end once there: a reader that runs past the last child then finds
// nothing instead of dereferencing null.
NodeFilterIterator& NodeFilterIterator::MoveToSibling() {
  if (_node == nullptr) return *this;
  do {
    _node = _node->GetNextSibling();
  } while (_node != nullptr && !_filter->Accept(_node));
  return *this;
}

NodeFilterIterator& NodeFilterIterator::MoveToChild() {
  if (_node == nullptr) return *this;
  _node = _node->GetFirstChild();
  if (_node != nullptr && !_filter->Accept(_node)) MoveToSibling();
  return *this;
}

NodeFilterIterator NodeFilterIterator::GetChild() const {
  NodeFilterIterator child(*this);
  child.MoveToChild();
  return child;
}

ElementNode* IteratorToElement(const NodeFilterIterator& it) {
  Node* node = it.GetNode();
  if (node == nullptr || node->GetKind() != Node::ELEMENT) return nullptr;
  return Tamber::DynamicCast<ElementNode>(node);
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
  Tamber::Ref<Tamber::Reader> reader;
  Tamber::CreateStringReader(text, reader);
  ParseXML(reader.get(), doc);
}

TextNode* GetTextNode(const Node* node) {
  if (node == nullptr) return nullptr;
  Node* child = node->GetFirstChild();
  if (child == nullptr || child->GetKind() != Node::TEXT) return nullptr;
  return Tamber::DynamicCast<TextNode>(child);
}

std::string GetText(const TextNode* node) { return node == nullptr ? std::string() : node->GetText(); }

std::string GetJoinedText(const Node* element) {
  const Node* first = element->GetFirstChild();
  // The usual content, one text node: its text as it is, without a copy to join.
  if (first != nullptr && first->GetKind() == Node::TEXT && first->GetNextSibling() == nullptr) {
    return Tamber::DynamicCast<const TextNode>(first)->GetText();
  }
  std::string text;
  for (const Node* child = first; child != nullptr; child = child->GetNextSibling()) {
    if (child->GetKind() == Node::TEXT) text += Tamber::DynamicCast<const TextNode>(child)->GetText();
  }
  return text;
}

void ResolveQName(const ElementNode* element, const std::string& name, const std::string& defaultNamespace,
                  Tamber::Xml::QName& result) {
  const std::string::size_type colon = name.find(':');
  if (colon == std::string::npos) {
    result = Tamber::Xml::QName(defaultNamespace, name);
    return;
  }

  const std::string prefix = name.substr(0, colon);
  std::string namespaceUri;
  // An empty prefix (":name") is not a qualified name; the core lookup would answer the default
  // namespace for it, so it is refused here like any unbound prefix.
  if (prefix.empty() || !element->LookupNamespace(prefix, namespaceUri)) {
    throw ParseException("Element " + element->GetLocalName() + "at " + std::to_string(element->GetLine()) + "," +
                         std::to_string(element->GetColumn()) + " uses undefined prefix: `" + prefix + "'");
  }
  result = Tamber::Xml::QName(namespaceUri, name.substr(colon + 1));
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
