/*
 * Turns builder trees into DOM elements. build makes a detached element that the caller holds
 * through a Ref, while buildInto makes it as the last child of a given parent. Composites build
 * only their root one way and each child through buildInto, so every node below the root is
 * created inside the tree. The base buildInto falls back to build followed by AppendChild.
 * SerializeToXML drives a whole tree through its top builder's build and then writes the result
 * out.
 */
#include "ssoClient/xmlCommonBuilders.h"

#include <boost/make_shared.hpp>

#include "ssoClient/Verify.h"
#include "ssoClient/XmlUtils.h"
#include "tamber/xml/XmlWriter.h"

namespace SsoClient {

using Tamber::Ref;
using Tamber::Xml::ElementNode;

// Used by builders that cannot create in place, such as the pre-built element. The local Ref is
// released on return, and the appended node then lives on in the parent's tree.
ElementNode* XMLBaseBuilder::buildInto(ElementNode* parent) const {
  Ref<ElementNode> element;
  build(element);
  parent->AppendChild(element.get());
  return element.get();
}

ElementBuilderImpl::ElementBuilderImpl(std::string prefix, std::string localName, AttributeMap attributes)
    : _prefix(std::move(prefix)), _localName(std::move(localName)), _attributes(std::move(attributes)) {}

void ElementBuilderImpl::build(Ref<ElementNode>& out) const {
  Tamber::Xml::CreateElementNode(_prefix, _localName, out);
  SetAttributes(out.get());
}

ElementNode* ElementBuilderImpl::buildInto(ElementNode* parent) const {
  ElementNode* element = Tamber::Xml::AppendNewElement(parent, _prefix, _localName);
  SetAttributes(element);
  return element;
}

// Attributes are set in the map's key order (sorted names), not in the order the caller listed
// them.
void ElementBuilderImpl::SetAttributes(ElementNode* element) const {
  for (const auto& attribute : _attributes) {
    ElementDefineAttribute(element, attribute);
  }
}

TextElementBuilderImpl::TextElementBuilderImpl(std::string prefix, std::string localName, AttributeMap attributes,
                                               std::string text)
    : _element(std::move(prefix), std::move(localName), std::move(attributes)), _text(std::move(text)) {}

// The text node is appended right after creation, so it is the element's only child.
void TextElementBuilderImpl::build(Ref<ElementNode>& out) const {
  _element.build(out);
  Ref<Tamber::Xml::TextNode> text;
  Tamber::Xml::CreateTextNode(_text, text);
  out->AppendChild(text.get());
}

ElementNode* TextElementBuilderImpl::buildInto(ElementNode* parent) const {
  ElementNode* element = _element.buildInto(parent);
  Tamber::Xml::AppendNewText(element, _text);
  return element;
}

PreBuiltElementImpl::PreBuiltElementImpl(const Ref<ElementNode>& element) : _element(element) {}

// Only an element parent counts as placed. A node with no parent or a document parent may still be
// handed out, and a null _element passes, leaving `out` null.
void PreBuiltElementImpl::build(Ref<ElementNode>& out) const {
  const Tamber::Xml::Node* parent = _element ? _element->GetParent() : nullptr;
  if (parent != nullptr && parent->GetKind() != Tamber::Xml::Node::DOCUMENT) {
    throw Tamber::InvalidStateException("The pre-built element <" + _element->GetPrefix() + ":" +
                                        _element->GetLocalName() +
                                        "> already stands in a built tree and cannot be placed twice");
  }
  // Shares the node itself rather than a copy, which is why a second placement must be refused.
  out = _element;
}

XMLCompositeBuilder::XMLCompositeBuilder(BuilderPtr rootBuilder) {
  // Checked here so that build and buildInto can dereference the root builder without a test.
  SSOCLIENT_VERIFY_NOT_NULL(rootBuilder);
  _rootBuilder = std::move(rootBuilder);
}

void XMLCompositeBuilder::Reserve(size_t count) { _children.reserve(count); }

XMLCompositeBuilder& XMLCompositeBuilder::Add(BuilderPtr child) {
  if (child) {
    _children.push_back(std::move(child));
  }
  return *this;
}

void XMLCompositeBuilder::build(Ref<ElementNode>& out) const {
  _rootBuilder->build(out);
  BuildChildrenInto(out.get());
}

ElementNode* XMLCompositeBuilder::buildInto(ElementNode* parent) const {
  ElementNode* root = _rootBuilder->buildInto(parent);
  BuildChildrenInto(root);
  return root;
}

// Children are built in the order added, each appended after the previous one.
void XMLCompositeBuilder::BuildChildrenInto(ElementNode* root) const {
  for (const BuilderPtr& child : _children) {
    child->buildInto(root);
  }
}

BuilderPtr ElementBuilder(std::string prefix, std::string localName, AttributeMap attributes) {
  return boost::make_shared<ElementBuilderImpl>(std::move(prefix), std::move(localName), std::move(attributes));
}

BuilderPtr ElementBuilder(std::string prefix, std::string localName) {
  return ElementBuilder(std::move(prefix), std::move(localName), AttributeMap());
}

BuilderPtr TextElementBuilder(std::string prefix, std::string localName, AttributeMap attributes, std::string text) {
  return boost::make_shared<TextElementBuilderImpl>(std::move(prefix), std::move(localName), std::move(attributes),
                                                    std::move(text));
}

BuilderPtr TextElementBuilder(std::string prefix, std::string localName, std::string text) {
  return TextElementBuilder(std::move(prefix), std::move(localName), AttributeMap(), std::move(text));
}

boost::shared_ptr<XMLCompositeBuilder> CompositeBuilder(BuilderPtr root, std::initializer_list<BuilderPtr> children) {
  auto composite = boost::make_shared<XMLCompositeBuilder>(std::move(root));
  // Reserves for every listed child, though Add later drops the null ones.
  composite->Reserve(children.size());
  for (const BuilderPtr& child : children) {
    composite->Add(child);
  }
  return composite;
}

BuilderPtr InsertSamlTokenBuilder(const SamlToken& token) {
  Ref<Tamber::Xml::Document> document;
  ParseXML(token.ToXml(), document);
  // A token text without a root element leaves `assertion` null, and the builder then builds null.
  Ref<ElementNode> assertion(document->GetRootElement());
  if (assertion) {
    // Removing it from the parsed document clears its parent, so its first build passes the
    // placement check.
    document->RemoveChild(assertion.get());
  }
  return BuilderPtr(new PreBuiltElementImpl(assertion));
}

std::string SerializeToXML(const BuilderPtr& builder) {
  // Room for a signed request, which is then written without growing the text again and again.
  constexpr size_t kRequestSize = 8 * 1024;
  Ref<ElementNode> element;
  builder->build(element);
  std::string xml;
  xml.reserve(kRequestSize);
  Tamber::Xml::AppendSerialized(element.get(), xml);
  return xml;
}

void BuildAndAppendChildTo(ElementNode* parent, BuilderPtr child) { child->buildInto(parent); }

void ElementDefineAttribute(ElementNode* element, const std::pair<const std::string, std::string>& attribute) {
  element->SetAttribute(attribute.first, attribute.second);
}

}  // namespace SsoClient
