/*
 * Implements wrapper reference counting, the methods shared by all node wrappers, the document
 * holder, and moves of subtrees between trees. Each Wrapper counts its own Refs and adds each one
 * to its tree's count in DocumentImpl. The holder deletes itself when that count reaches zero; its
 * destructor deletes the wrappers, loose nodes and xmlDoc it holds, then releases the detached
 * trees it kept alive. An element's parsed line and column are packed into psvi as line<<32 |
 * column. MoveSubtree restores them after libxml2's adoption and moves the Ref counts of the moved
 * wrappers from the source tree to the destination.
 */
#include "tamber/xml/NodeImpl.h"

#include <algorithm>
#include <cstdint>

#include "tamber/Panic.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/TreeWalk.h"
#include "tamber/xml/XmlText.h"

namespace Tamber {
namespace Xml {

namespace {

// The position packs two 32-bit halves into psvi, which needs pointers of at least 64 bits.
static_assert(sizeof(void*) >= sizeof(std::uint64_t), "the parsed position is packed into a pointer");

Wrapper* ExistingWrapperOf(xmlNodePtr node) {
  return static_cast<Wrapper*>(__atomic_load_n(&node->_private, __ATOMIC_ACQUIRE));
}

std::uint64_t ParsedPositionOf(xmlNodePtr node) {
  // Only elements carry a packed position; 0 means none was recorded.
  return node->type == XML_ELEMENT_NODE ? reinterpret_cast<std::uintptr_t>(node->psvi) : 0;
}

// Deletes the wrappers of `root`'s subtree, leaving the nodes to libxml2.
void DeleteWrappers(xmlNodePtr root, const Wrapper* keep) {
  ForEachInSubtree(root, [keep](xmlNodePtr node) {
    Wrapper* wrapper = ExistingWrapperOf(node);
    // `keep` lets the holder's destructor delete every wrapper of the tree except the holder
    // itself.
    if (wrapper == nullptr || wrapper == keep) return;
    node->_private = nullptr;
    delete wrapper;
  });
}

}  // namespace

// --- Wrapper -----------------------------------------------------------------------------------

DocumentImpl* TreeOf(xmlNodePtr node) {
  // Every tree's xmlDoc stores its DocumentImpl in `_private`, so the holder is reached from any
  // of its nodes.
  Wrapper* holder = ExistingWrapperOf(reinterpret_cast<xmlNodePtr>(node->doc));
  TAMBER_VERIFY(holder != nullptr);
  return static_cast<DocumentImpl*>(holder);
}

void Wrapper::AddTreeRef() const {
  // Increments need no ordering; only the decrement that may delete the tree uses acq_rel.
  _refs.fetch_add(1, std::memory_order_relaxed);
  TreeOf(_node)->AddTreeRefs(1);
}

void Wrapper::ReleaseTreeRef() const {
  // The tree is found before the count drops, because the release below may delete both this
  // wrapper and its tree.
  DocumentImpl* tree = TreeOf(_node);
  const long previous = _refs.fetch_sub(1, std::memory_order_acq_rel);
  TAMBER_VERIFY(previous > 0);
  // May free this wrapper with its tree.
  tree->ReleaseTreeRefs(1);
}

// --- NodeImpl ----------------------------------------------------------------------------------

template <class Interface>
int NodeImpl<Interface>::GetKind() const {
  // Attribute, namespace and every type not listed come out as OTHER.
  switch (_node->type) {
    case XML_TEXT_NODE:
      return Node::TEXT;
    case XML_ELEMENT_NODE:
      return Node::ELEMENT;
    case XML_COMMENT_NODE:
      return Node::COMMENT;
    case XML_CDATA_SECTION_NODE:
      return Node::CDATA_SECTION;
    case XML_PI_NODE:
      return Node::PROCESSING_INSTRUCTION;
    case XML_DOCUMENT_NODE:
      return Node::DOCUMENT;
    default:
      return Node::OTHER;
  }
}

template <class Interface>
Document* NodeImpl<Interface>::GetOwnerDocument() const {
  return TreeOf(_node);
}

template <class Interface>
int NodeImpl<Interface>::GetLine() const {
  const std::uint64_t position = ParsedPositionOf(_node);
  return position != 0 ? static_cast<int>(position >> 32) : _node->line;
}

template <class Interface>
int NodeImpl<Interface>::GetColumn() const {
  // The column is 0 when no position was recorded.
  return static_cast<int>(ParsedPositionOf(_node) & 0xFFFFFFFFu);
}

template <class Interface>
Node* NodeImpl<Interface>::WrapXmlNodeChecked(xmlNodePtr node) {
  return WrapXmlNode(node);
}

// The member definitions exist only in this file, so each instantiation that is used is emitted
// here.
template class NodeImpl<Node>;
template class NodeImpl<TextNode>;
template class NodeImpl<ElementNode>;
template class NodeImpl<Document>;

void SetParsedPosition(xmlNodePtr element, unsigned line, unsigned column) {
  const std::uint64_t position = (static_cast<std::uint64_t>(line) << 32) | column;
  element->psvi = reinterpret_cast<void*>(static_cast<std::uintptr_t>(position));
}

// --- TextNodeImpl ------------------------------------------------------------------------------

std::string TextNodeImpl::GetText() const {
  return _node->content != nullptr ? reinterpret_cast<const char*>(_node->content) : "";
}

void TextNodeImpl::SetText(const std::string& text) {
  RequireXmlText(text, "the text");
  xmlNodeSetContent(_node, reinterpret_cast<const xmlChar*>(text.c_str()));
  MarkEscaping(_node);
}

// --- DocumentImpl ------------------------------------------------------------------------------

DocumentImpl::DocumentImpl(xmlDocPtr doc) : NodeImpl(reinterpret_cast<xmlNodePtr>(doc)) {
  // The old encoding string is freed before being replaced, so it is not leaked.
  if (doc->encoding != nullptr) xmlFree(const_cast<xmlChar*>(doc->encoding));
  // The tree's text is UTF-8 whatever the source was; the serialiser then writes non-ASCII
  // characters of attribute values as they are rather than as character references.
  doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
  // Registering itself in `_private` is what lets TreeOf find the holder from any node of the
  // tree.
  doc->_private = static_cast<Wrapper*>(this);
}

DocumentImpl::~DocumentImpl() {
  xmlDocPtr doc = GetXmlDoc();
  // Loose nodes are not linked into the document, so xmlFreeDoc would not free them.
  for (xmlNodePtr node : _looseNodes) {
    DeleteWrappers(node, nullptr);
    xmlFreeNode(node);
  }
  DeleteWrappers(_node, this);
  // `_private` is cleared before the document itself is freed.
  doc->_private = nullptr;
  xmlFreeDoc(doc);
  // The detached trees are released only after this tree is gone; each release may delete that
  // tree.
  for (DocumentImpl* detached : _detachedTrees) detached->ReleaseTreeRefs(1);
}

void DocumentImpl::AddTreeRefs(long count) { _treeRefs.fetch_add(count, std::memory_order_relaxed); }

void DocumentImpl::ReleaseTreeRefs(long count) {
  if (count == 0) return;
  const long previous = _treeRefs.fetch_sub(count, std::memory_order_acq_rel);
  TAMBER_VERIFY(previous >= count);
  // `previous` equal to `count` means the count has just reached zero.
  if (previous == count) delete this;
}

ElementNode* DocumentImpl::GetRootElement() const { return WrapXmlElement(xmlDocGetRootElement(GetXmlDoc())); }

void DocumentImpl::RemoveChild(Node* child) {
  xmlNodePtr node = ToXmlNode(child);
  // Only direct children of the document node may be removed.
  if (node == nullptr || node->parent != _node) {
    throw InvalidArgumentException("the node to remove is not a child of the document");
  }
  xmlUnlinkNode(node);
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  TAMBER_VERIFY(doc != nullptr);
  // Sharing the dictionary spares copying every name of the subtree.
  if (GetXmlDoc()->dict != nullptr) {
    doc->dict = GetXmlDoc()->dict;
    // xmlDictReference adds a reference, so each document's xmlFreeDoc drops one and the shared
    // dictionary outlives both.
    xmlDictReference(doc->dict);
  }
  auto* tree = new DocumentImpl(doc);
  // This document keeps the detached tree alive while it lives, so that a caller holding only a
  // plain pointer to the detached node may still take a Ref to it.
  tree->AddTreeRefs(1);
  _detachedTrees.push_back(tree);
  // With a null parent, the node is linked as a child of the new document.
  MoveSubtree(node, tree, nullptr);
}

void DocumentImpl::AddLooseNode(xmlNodePtr node) { _looseNodes.push_back(node); }

bool DocumentImpl::TakeLooseNode(xmlNodePtr node) {
  // A linear search over the loose nodes; a node not found leaves the list unchanged.
  auto found = std::find(_looseNodes.begin(), _looseNodes.end(), node);
  if (found == _looseNodes.end()) return false;
  _looseNodes.erase(found);
  return true;
}

// --- Moves -------------------------------------------------------------------------------------

void LinkAsLastChild(xmlNodePtr parent, xmlNodePtr child) {
  // The child must already be unlinked. Only its sibling and parent links are set here; its doc
  // field is left as it is.
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last;
  if (parent->last != nullptr) {
    parent->last->next = child;
  } else {
    parent->children = child;
  }
  parent->last = child;
}

void MoveSubtree(xmlNodePtr node, DocumentImpl* destination, xmlNodePtr parent) {
  DocumentImpl* source = TreeOf(node);
  xmlNodePtr linkTo = parent != nullptr ? parent : reinterpret_cast<xmlNodePtr>(destination->GetXmlDoc());
  // Within one tree no adoption is needed and the Ref counts stay where they are.
  if (source == destination) {
    LinkAsLastChild(linkTo, node);
    return;
  }
  // Adoption clears what it takes for schema or XPath data; the parsed positions live there.
  struct Position {
    xmlNodePtr element;
    void* position;
    unsigned short line;
  };
  std::vector<Position> positions;
  long movedRefs = 0;
  // The Refs of existing wrappers in the subtree move with it, so their sum is taken before
  // adoption.
  ForEachInSubtree(node, [&](xmlNodePtr current) {
    if (Wrapper* wrapper = ExistingWrapperOf(current)) movedRefs += wrapper->GetRefCount();
    if (ParsedPositionOf(current) != 0) positions.push_back({current, current->psvi, current->line});
  });
  // xmlDOMWrapAdoptNode moves the subtree into the destination document and returns 0 on success.
  const int adopted = xmlDOMWrapAdoptNode(nullptr, source->GetXmlDoc(), node, destination->GetXmlDoc(), parent, 0);
  TAMBER_VERIFY(adopted == 0);
  for (const Position& saved : positions) {
    // Each saved element gets back its psvi position and its line.
    saved.element->psvi = saved.position;
    saved.element->line = saved.line;
  }
  LinkAsLastChild(linkTo, node);
  // The destination gains the Refs before the source loses them, so the moved wrappers are always
  // counted by some tree.
  destination->AddTreeRefs(movedRefs);
  // May free the source tree, which no longer holds the subtree.
  source->ReleaseTreeRefs(movedRefs);
}

}  // namespace Xml
}  // namespace Tamber
