#ifndef TESTS_TAMBER_XML_XMLTESTSUPPORT_H
#define TESTS_TAMBER_XML_XMLTESTSUPPORT_H

// Small helpers shared by the DOM, namespace and parser suites.

#include <string>

#include "tamber/Exception.h"
#include "tamber/Ref.h"
#include "tamber/Stream.h"
#include "tamber/xml/Dom.h"
#include "tamber/xml/Parser.h"

namespace XmlTest {

// A parser that builds documents.
inline Tamber::Ref<Tamber::Xml::XMLParser> DocumentParser() {
  Tamber::Ref<Tamber::Xml::DocumentHandler> handler;
  Tamber::Xml::CreateXMLDocumentHandler(handler);
  Tamber::Ref<Tamber::Xml::XMLParser> parser;
  Tamber::Xml::CreateXMLParser(handler.get(), parser);
  return parser;
}

inline Tamber::Ref<Tamber::Xml::Document> ParseReader(Tamber::Reader* reader) {
  Tamber::Ref<Tamber::Object> result;
  DocumentParser()->Parse(reader, result);
  return Tamber::Ref<Tamber::Xml::Document>(Tamber::DynamicCast<Tamber::Xml::Document>(result.get()));
}

inline Tamber::Ref<Tamber::Xml::Document> Parse(const std::string& text) {
  Tamber::Ref<Tamber::Reader> reader;
  Tamber::CreateStringReader(text, reader);
  return ParseReader(reader.get());
}

inline std::string Serialize(const Tamber::Xml::ElementNode* element) {
  Tamber::Ref<Tamber::StringWriter> writer;
  Tamber::CreateStringWriter(writer);
  element->Serialize(writer.get());
  return writer->GetString();
}

inline Tamber::Ref<Tamber::Xml::ElementNode> Element(const std::string& prefix, const std::string& localName) {
  Tamber::Ref<Tamber::Xml::ElementNode> element;
  Tamber::Xml::CreateElementNode(prefix, localName, element);
  return element;
}

inline Tamber::Ref<Tamber::Xml::TextNode> Text(const std::string& text) {
  Tamber::Ref<Tamber::Xml::TextNode> node;
  Tamber::Xml::CreateTextNode(text, node);
  return node;
}

// The text of a text (or CDATA) node.
inline std::string TextOf(Tamber::Xml::Node* node) {
  return Tamber::DynamicCast<Tamber::Xml::TextNode>(node)->GetText();
}

// The local name of an element node.
inline std::string NameOf(Tamber::Xml::Node* node) {
  return Tamber::DynamicCast<Tamber::Xml::ElementNode>(node)->GetLocalName();
}

// The value of an attribute (by qualified name or QName), or "(absent)".
template <class Name>
std::string AttributeOf(const Tamber::Xml::ElementNode* element, const Name& name) {
  std::string value;
  return element->GetAttribute(name, value) ? value : "(absent)";
}

}  // namespace XmlTest

#endif
