/*
 * Produces a reference canonical form of one subtree with libxml2's xmlC14NExecute run over the
 * whole document. A visibility callback admits the root's subtree and leaves out an optional
 * excluded subtree. The mode, comment handling and inclusive prefixes come from the
 * Canonicalization form, and the output is gathered into a string through a custom output buffer.
 */
#include "support/LibXml2Canonicalization.h"

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>

#include <vector>

#include "tamber/xml/LibXml.h"
#include "tamber/xml/security/Algorithms.h"
#include "tamber/xml/security/Signature.h"

namespace TestSupport {

namespace {

using namespace Tamber::Xml::Security;

// root bounds the node set; excluded, when not null, is a subtree cut out of it.
struct NodeSet {
  xmlNodePtr root;
  xmlNodePtr excluded;
};

// Walks the parent chain, so a node counts as part of its own subtree.
bool IsInSubtree(xmlNodePtr node, xmlNodePtr root) {
  for (; node != nullptr; node = node->parent) {
    if (node == root) return true;
  }
  return false;
}

// An invisible ancestor's declarations still reach the root (inclusive form), as its namespace
// nodes: attributes and namespace nodes belong where their element does.
int IsVisible(void* set, xmlNodePtr node, xmlNodePtr parent) {
  const auto* nodes = static_cast<const NodeSet*>(set);
  // libxml2 passes the owning element separately for namespace and attribute nodes, since a
  // namespace declaration node has no parent link, so those nodes are judged by that element.
  xmlNodePtr owner = node->type == XML_NAMESPACE_DECL || node->type == XML_ATTRIBUTE_NODE ? parent : node;
  if (!IsInSubtree(owner, nodes->root)) return 0;
  return nodes->excluded == nullptr || !IsInSubtree(owner, nodes->excluded) ? 1 : 0;
}

// Returning the full length tells libxml2 every byte was taken; a shorter count would signal a
// write error.
int AppendToString(void* context, const char* buffer, int length) {
  static_cast<std::string*>(context)->append(buffer, static_cast<size_t>(length));
  return length;
}

}  // namespace

std::string CanonicalizeWithLibXml2(xmlNodePtr root, xmlNodePtr excluded, const Canonicalization& form) {
  NodeSet nodes{root, excluded};
  const bool exclusive = form.algorithm->exclusive;
  const int mode = exclusive ? XML_C14N_EXCLUSIVE_1_0 : XML_C14N_1_0;
  // Comments are kept only when the form asks for them and the algorithm is a with-comments
  // variant.
  const int withComments = form.keepComments && form.algorithm->withComments ? 1 : 0;
  std::vector<std::string> prefixes;
  // Inclusive prefixes apply only to exclusive C14N. The list points into prefixes' strings, which
  // must outlive the call, and is null-terminated.
  if (exclusive) prefixes = SplitPrefixList(form.inclusivePrefixes);
  std::vector<xmlChar*> prefixList;
  for (std::string& prefix : prefixes) prefixList.push_back(BAD_CAST & prefix[0]);
  prefixList.push_back(nullptr);
  std::string text;
  Tamber::Xml::ScopedXmlErrorCapture errors;
  xmlOutputBufferPtr output = xmlOutputBufferCreateIO(&AppendToString, nullptr, &text, nullptr);
  if (output == nullptr) throw XmlSecurityException("Canonicalization failed: out of memory");
  // When the list holds only its terminator, null is passed, meaning no inclusive prefixes.
  int result = xmlC14NExecute(root->doc, &IsVisible, &nodes, mode, prefixList.size() > 1 ? prefixList.data() : nullptr,
                              withComments, output);
  // Closing first flushes the last output into text and frees the buffer even when
  // canonicalization failed.
  int closed = xmlOutputBufferClose(output);
  if (result < 0 || closed < 0) {
    throw XmlSecurityException("Canonicalization failed: " +
                               (errors.HasError() ? errors.GetFirstError() : std::string("unknown error")));
  }
  return text;
}

}  // namespace TestSupport
