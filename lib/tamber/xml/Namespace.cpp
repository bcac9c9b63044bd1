/*
 * Reads and binds the names of elements and attributes in trees where a name may still wait for
 * its declaration, stored as "p:local" with a null ns. The readers split such a name at its first
 * colon and leave the node unchanged. BindUnboundNames and RebindPrefix walk a subtree, look each
 * prefix up from the element that holds it through FindDeclaration, and rewrite ns and the name in
 * place. Once BindPending has run on a node, its name no longer holds the prefix, so later passes
 * treat it as an ordinary bound name.
 */
#include "tamber/xml/Namespace.h"

#include <cstring>

#include "tamber/xml/LibXml.h"
#include "tamber/xml/TreeWalk.h"

namespace Tamber {
namespace Xml {

namespace {

// The colon of an unbound "p:local" name, or null.
const xmlChar* PendingColon(xmlNodePtr node) {
  // A node with a namespace stores only its local name, so a colon counts only when ns is null:
  // "ds:Signature" with a null ns yields the colon after "ds".
  if (node->ns != nullptr || node->name == nullptr) return nullptr;
  return xmlStrchr(node->name, ':');
}

// Two null prefixes both stand for the default namespace and so count as the same.
bool SamePrefix(const xmlChar* a, const xmlChar* b) { return a == b || (a && b && xmlStrEqual(a, b)); }

// Binds an unbound "p:local" node to `ns`: the name becomes "local".
void BindPending(xmlNodePtr node, const xmlChar* colon, xmlNsPtr ns) {
  node->ns = ns;
  // The name becomes the text after the colon: "ds:Signature" becomes "Signature".
  xmlNodeSetName(node, colon + 1);
}

// Binds a node whose prefix is `prefix` anew (see RebindPrefix).
void Rebind(xmlNodePtr node, const xmlChar* prefix, xmlNodePtr scope) {
  const xmlChar* colon = PendingColon(node);
  // A pending name is bound only when its own prefix equals the rebound one. Rebinding the default
  // namespace (prefix null) never touches pending names, since they all carry a prefix.
  if (colon != nullptr) {
    const std::string pending(AsChars(node->name), colon - node->name);
    if (prefix == nullptr || pending != AsChars(prefix)) return;
    xmlNsPtr ns = FindDeclaration(scope, prefix);
    if (ns != nullptr) BindPending(node, colon, ns);
    return;
  }
  const xmlChar* current = node->ns != nullptr ? node->ns->prefix : nullptr;
  // A bound name moves to the nearest declaration of its prefix. That may be null when an xmlns=""
  // is now nearest, and unprefixed elements then lose their namespace.
  if (!SamePrefix(current, prefix)) return;
  // Unprefixed attributes never take the default namespace.
  if (prefix == nullptr && node->type == XML_ATTRIBUTE_NODE) return;
  node->ns = FindDeclaration(scope, prefix);
}

}  // namespace

xmlNsPtr FindDeclaration(xmlNodePtr element, const xmlChar* prefix) {
  xmlNsPtr ns = xmlSearchNs(element->doc, element, prefix);
  // An xmlns="" found nearest means no default namespace, so null is returned. A prefixed
  // declaration is returned as found.
  if (ns != nullptr && ns->prefix == nullptr && (ns->href == nullptr || ns->href[0] == 0)) return nullptr;
  return ns;
}

// Walked by hand: xmlSearchNs may add the "xml" declaration to the document, and this is a reading
// call.
const xmlChar* BoundNamespace(xmlNodePtr element, const xmlChar* prefix) {
  // The "xml" prefix is bound without any declaration.
  if (xmlStrEqual(prefix, BAD_CAST "xml")) return XML_XML_NAMESPACE;
  // Only element ancestors are walked, and the nearest declaration of the prefix decides. An empty
  // one yields null and ends the search.
  for (; element != nullptr && element->type == XML_ELEMENT_NODE; element = element->parent) {
    for (xmlNsPtr ns = element->nsDef; ns != nullptr; ns = ns->next) {
      // An empty prefix asks for the default namespace, which matches a declaration whose prefix
      // is null.
      const bool samePrefix = ns->prefix == nullptr ? *prefix == 0 : xmlStrEqual(prefix, ns->prefix);
      if (!samePrefix) continue;
      return ns->href == nullptr || ns->href[0] == 0 ? nullptr : ns->href;
    }
  }
  return nullptr;
}

std::string PrefixOf(xmlNodePtr node) {
  // A bound node takes its prefix from the declaration; a pending one takes the text before its
  // colon.
  if (node->ns != nullptr) return node->ns->prefix ? AsChars(node->ns->prefix) : "";
  const xmlChar* colon = PendingColon(node);
  return colon ? std::string(AsChars(node->name), colon - node->name) : std::string();
}

std::string LocalNameOf(xmlNodePtr node) {
  const xmlChar* colon = PendingColon(node);
  // Pending "p:x" gives "x"; a bound node already stores only its local name.
  return AsChars(colon ? colon + 1 : node->name);
}

std::string NamespaceOf(xmlNodePtr node) {
  return node->ns != nullptr && node->ns->href != nullptr ? AsChars(node->ns->href) : "";
}

bool IsUnbound(xmlNodePtr node) { return PendingColon(node) != nullptr; }

std::string QualifiedNameOf(xmlNodePtr node) {
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    // An unbound name is returned as stored, and so keeps its prefix.
    return std::string(AsChars(node->ns->prefix)) + ":" + AsChars(node->name);
  }
  return AsChars(node->name);
}

void RebindPrefix(xmlNodePtr root, const xmlChar* prefix) {
  ForEachInSubtree(root, [prefix](xmlNodePtr node) {
    if (node->type != XML_ELEMENT_NODE) return;
    // An element is looked up from itself, and its attributes from the element that holds them.
    Rebind(node, prefix, node);
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
      Rebind(reinterpret_cast<xmlNodePtr>(attribute), prefix, node);
    }
  });
}

void BindUnboundNames(xmlNodePtr root) {
  ForEachInSubtree(root, [](xmlNodePtr node) {
    if (node->type != XML_ELEMENT_NODE) return;
    // Only elements without a namespace are examined; an element already bound is left as it is.
    if (node->ns == nullptr) {
      const xmlChar* colon = PendingColon(node);
      if (colon == nullptr) {
        // Written only when something changes: parsed trees are read by several threads at once.
        if (xmlNsPtr ns = FindDeclaration(node, nullptr)) node->ns = ns;
      } else {
        const std::string prefix(AsChars(node->name), colon - node->name);
        xmlNsPtr ns = FindDeclaration(node, reinterpret_cast<const xmlChar*>(prefix.c_str()));
        if (ns != nullptr) BindPending(node, colon, ns);
      }
    }
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
      auto* attributeNode = reinterpret_cast<xmlNodePtr>(attribute);
      const xmlChar* colon = PendingColon(attributeNode);
      // Unprefixed attributes are skipped, since they never take the default namespace.
      if (colon == nullptr) continue;
      const std::string prefix(AsChars(attribute->name), colon - attribute->name);
      xmlNsPtr ns = FindDeclaration(node, reinterpret_cast<const xmlChar*>(prefix.c_str()));
      if (ns != nullptr) BindPending(attributeNode, colon, ns);
    }
  });
}

}  // namespace Xml
}  // namespace Tamber
