#include "tamber/xml/security/CanonicalWriter.h"

#include <algorithm>
#include <array>
#include <boost/container/small_vector.hpp>
#include <cstring>
#include <vector>

#include "tamber/xml/LibXml.h"
#include "tamber/xml/ScopedBindings.h"
#include "tamber/xml/XmlText.h"
#include "tamber/xml/security/Signature.h"

namespace Tamber {
namespace Xml {
namespace Security {

namespace {

const xmlChar kEmpty[] = "";

const xmlChar* OrEmpty(const xmlChar* text) { return text != nullptr ? text : kEmpty; }

void Append(ChunkedOutput& out, const xmlChar* text) { out += AsChars(OrEmpty(text)); }

void AppendQName(ChunkedOutput& out, xmlNsPtr ns, const xmlChar* name) {
  if (ns != nullptr && ns->prefix != nullptr) {
    Append(out, ns->prefix);
    out += ':';
  }
  Append(out, name);
}

// The escape of a character in canonical text (`attribute` false) or attribute values, or null
// when it stands for itself: text escapes &, <, > and carriage returns; attribute values &, <, ",
// tab, line feed and carriage return.
constexpr const char* EscapeOf(xmlChar c, bool attribute) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return attribute ? nullptr : "&gt;";
    case '"':
      return attribute ? "&quot;" : nullptr;
    case '\t':
      return attribute ? "&#x9;" : nullptr;
    case '\n':
      return attribute ? "&#xA;" : nullptr;
    case '\r':
      return "&#xD;";
    default:
      return nullptr;
  }
}

// The characters EscapeOf escapes in text and in attribute values, as strcspn takes them: glibc
// looks for them sixteen characters at a time.
constexpr char kTextEscapes[] = "&<>\r";
constexpr char kAttributeEscapes[] = "&<\"\t\n\r";

void AppendEscaped(ChunkedOutput& out, const xmlChar* text, bool attribute) {
  AppendWithEscapes(out, AsChars(OrEmpty(text)), attribute ? kAttributeEscapes : kTextEscapes,
                    [attribute](char c) { return EscapeOf(static_cast<xmlChar>(c), attribute); });
}

bool IsAsciiLetter(xmlChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Canonical XML refuses relative namespace URIs, and libxml2 refuses what is no URI and writes
// some characters unescaped where an attribute value would escape them. Namespace URIs are
// therefore accepted only when absolute and made of printable ASCII that needs no escaping: the
// form every signer writes the same way.
bool IsPlainAbsoluteUri(const xmlChar* uri) {
  if (uri == nullptr || *uri == 0) return true;  // no namespace
  if (!IsAsciiLetter(*uri)) return false;
  const xmlChar* c = uri + 1;
  while (IsAsciiLetter(*c) || (*c >= '0' && *c <= '9') || *c == '+' || *c == '-' || *c == '.') ++c;
  if (*c != ':') return false;
  for (; *c != 0; ++c) {
    if (*c <= 0x20 || *c >= 0x7F || *c == '"' || *c == '&' || *c == '<' || *c == '>' || *c == '\'') return false;
  }
  return true;
}

void RequirePlainAbsoluteUri(const xmlChar* uri) {
  if (!IsPlainAbsoluteUri(uri)) {
    throw XmlSecurityException("Canonicalization failed: namespace URI \"" +
                               std::string(reinterpret_cast<const char*>(uri)) +
                               "\" is not an absolute URI of plain printable ASCII");
  }
}

bool IsXmlNamespace(xmlNsPtr ns) { return ns->href != nullptr && SameText(ns->href, XML_XML_NAMESPACE); }

bool IsXmlAttribute(xmlAttrPtr attribute) { return attribute->ns != nullptr && IsXmlNamespace(attribute->ns); }

struct NamespaceNode {
  const xmlChar* prefix;  // "" for the default namespace
  const xmlChar* uri;     // "" for no namespace
};

// Compares texts as the canonical form sorts them, by their bytes, null (no namespace) first:
// negative, zero or positive. Inline, with the first byte looked at before strcmp: it decides most
// orders of the few prefixes a token uses, and the writer asks for them several times per element.
inline int CompareText(const xmlChar* a, const xmlChar* b) {
  if (a == b) return 0;
  if (a == nullptr || b == nullptr) return a == nullptr ? -1 : 1;
  if (*a != *b) return *a < *b ? -1 : 1;
  return std::strcmp(AsChars(a), AsChars(b));
}

// Orders prefixes and names as the canonical form sorts them.
struct TextOrder {
  bool operator()(const xmlChar* a, const xmlChar* b) const { return CompareText(a, b) < 0; }
};

NamespaceNode NodeOf(xmlNsPtr ns) {
  return {ns != nullptr ? OrEmpty(ns->prefix) : kEmpty, ns != nullptr ? OrEmpty(ns->href) : kEmpty};
}

// Keeps the first item of each name of `items`, given nearest first, in name order: a stable sort
// followed by unique, so that thousands of items cost no more than sorting them.
template <class Item, class NameOf>
void KeepNearestOfEachName(std::vector<Item>& items, NameOf nameOf) {
  std::stable_sort(items.begin(), items.end(), [&nameOf](Item a, Item b) { return TextOrder()(nameOf(a), nameOf(b)); });
  items.erase(
      std::unique(items.begin(), items.end(), [&nameOf](Item a, Item b) { return xmlStrEqual(nameOf(a), nameOf(b)); }),
      items.end());
}

// The declarations in scope at `element` from its ancestors and itself, the nearest of each prefix.
std::vector<xmlNsPtr> DeclarationsInScope(xmlNodePtr element) {
  std::vector<xmlNsPtr> declarations;
  for (xmlNodePtr node = element; node != nullptr && node->type == XML_ELEMENT_NODE; node = node->parent) {
    for (xmlNsPtr declared = node->nsDef; declared != nullptr; declared = declared->next) {
      declarations.push_back(declared);
    }
  }
  KeepNearestOfEachName(declarations, [](xmlNsPtr ns) { return OrEmpty(ns->prefix); });
  return declarations;
}

// The namespaces of the exclusive form's inclusive prefixes in scope at the element being written,
// kept up to date on the way down, so that no element looks them up among its ancestors.
class InclusivePrefixScope {
 public:
  InclusivePrefixScope(xmlNodePtr root, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes) {
      const bool isDefault = prefix == "#default";
      _prefixes.push_back(isDefault ? kEmpty : BAD_CAST prefix.c_str());
      _inScope.push_back(xmlSearchNs(root->doc, root, isDefault ? nullptr : BAD_CAST prefix.c_str()));
    }
  }

  // Takes the element's declarations into account; returns the size to restore on leaving it.
  size_t Enter(xmlNodePtr element) {
    const size_t mark = _saved.size();
    for (xmlNsPtr declared = element->nsDef; declared != nullptr; declared = declared->next) {
      for (size_t i = 0; i < _prefixes.size(); ++i) {
        if (!SameText(_prefixes[i], OrEmpty(declared->prefix))) continue;
        _saved.push_back({i, _inScope[i]});
        _inScope[i] = declared;
      }
    }
    return mark;
  }

  void Leave(size_t mark) {
    while (_saved.size() > mark) {
      _inScope[_saved.back().index] = _saved.back().ns;
      _saved.pop_back();
    }
  }

  const boost::container::small_vector_base<xmlNsPtr>& InScope() const { return _inScope; }

 private:
  struct Saved {
    size_t index;
    xmlNsPtr ns;
  };

  // Room inline for the few prefixes issuers list: a canonicalisation allocates nothing here.
  boost::container::small_vector<const xmlChar*, 4> _prefixes;  // "" for "#default"
  boost::container::small_vector<xmlNsPtr, 4> _inScope;         // null where nothing is declared
  boost::container::small_vector<Saved, 8> _saved;
};

constexpr size_t kRememberedPlainUris = 16;

class SubtreeWriter {
 public:
  SubtreeWriter(xmlNodePtr root, xmlNodePtr excluded, const CanonicalForm& form, std::string& out)
      : _root(root), _excluded(excluded), _form(form), _inclusive(root, form.inclusivePrefixes), _out(out) {}

  void Write() {
    WriteElement(_root);
    _out.Flush();
  }

 private:
  void WriteElement(xmlNodePtr element) {
    for (xmlNsPtr declared = element->nsDef; declared != nullptr; declared = declared->next) {
      RequirePlainUri(declared->href);
    }
    const size_t outerScope = _inEffect.Mark();
    const size_t inclusiveMark = element == _root ? 0 : _inclusive.Enter(element);
    _out += '<';
    AppendQName(_out, element->ns, element->name);
    WriteNamespaces(element);
    WriteAttributes(element);
    _out += '>';
    for (xmlNodePtr child = element->children; child != nullptr; child = child->next) WriteChild(child);
    _out += "</";
    AppendQName(_out, element->ns, element->name);
    _out += '>';
    _inclusive.Leave(inclusiveMark);
    _inEffect.UndoTo(outerScope);
  }

  void WriteChild(xmlNodePtr node) {
    switch (node->type) {
      case XML_ELEMENT_NODE:
        if (node != _excluded) WriteElement(node);
        return;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        AppendEscaped(_out, node->content, false);
        return;
      case XML_COMMENT_NODE:
        if (_form.withComments) {
          _out += "<!--";
          Append(_out, node->content);
          _out += "-->";
        }
        return;
      case XML_PI_NODE:
        _out += "<?";
        Append(_out, node->name);
        if (node->content != nullptr && *node->content != 0) {
          _out += ' ';
          Append(_out, node->content);
        }
        _out += "?>";
        return;
      default:
        throw XmlSecurityException("Canonicalization failed: a node of type " + std::to_string(node->type) +
                                   " cannot be canonicalised");
    }
  }

  // RequirePlainAbsoluteUri, remembering the first URIs that passed: tokens declare the same few
  // namespaces on many elements. The memory is bounded so that a document with thousands of
  // distinct URIs does not make every check a long search.
  void RequirePlainUri(const xmlChar* uri) {
    if (uri == nullptr) return;
    for (size_t i = 0; i < _plainUriCount; ++i) {
      if (SameText(_plainUris[i], uri)) return;
    }
    RequirePlainAbsoluteUri(uri);
    if (_plainUriCount < _plainUris.size()) _plainUris[_plainUriCount++] = uri;
  }

  // A namespace to be in effect at the element is declared unless an output ancestor declared it
  // already; xmlns="" only undoes a default namespace an output ancestor declared. The xml prefix
  // is never declared.
  void Utilize(xmlNsPtr ns) {
    const NamespaceNode node = NodeOf(ns);
    for (const NamespaceNode& declared : _declarations) {
      if (SameText(declared.prefix, node.prefix)) return;
    }
    const xmlChar* inEffect = _inEffect.Find(node.prefix);
    if (inEffect == nullptr ? *node.uri == 0 : SameText(inEffect, node.uri)) return;
    // Looked at last: most namespaces are in effect already, and every URI starts like this one.
    if (ns != nullptr && IsXmlNamespace(ns)) return;
    _declarations.push_back(node);
  }

  // Exclusive form: the namespaces the element and its attributes use, and those of the inclusive
  // prefixes. Inclusive form: every declaration in scope at the root, then each element's own.
  void WriteNamespaces(xmlNodePtr element) {
    _declarations.clear();
    if (_form.exclusive) {
      Utilize(element->ns);
      for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->ns != nullptr) Utilize(attribute->ns);
      }
      for (xmlNsPtr inScope : _inclusive.InScope()) {
        if (inScope != nullptr) Utilize(inScope);
      }
    } else if (element == _root) {
      for (xmlNsPtr declared : DeclarationsInScope(element)) Utilize(declared);
    } else {
      for (xmlNsPtr declared = element->nsDef; declared != nullptr; declared = declared->next) Utilize(declared);
    }
    std::sort(_declarations.begin(), _declarations.end(),
              [](const NamespaceNode& a, const NamespaceNode& b) { return TextOrder()(a.prefix, b.prefix); });
    for (const NamespaceNode& declaration : _declarations) {
      RequirePlainUri(declaration.uri);
      _out += " xmlns";
      if (*declaration.prefix != 0) {
        _out += ':';
        Append(_out, declaration.prefix);
      }
      _out += "=\"";
      Append(_out, declaration.uri);
      _out += '"';
      _inEffect.Bind(declaration.prefix, declaration.uri);
    }
  }

  // The inclusive form's root also carries the xml:* attributes of its ancestors, the nearest of
  // each name, unless it has its own. Ancestors may hold thousands of them.
  void AddInheritedXmlAttributes(xmlNodePtr element) {
    std::vector<xmlAttrPtr> inherited;
    for (xmlNodePtr node = element; node != nullptr && node->type == XML_ELEMENT_NODE; node = node->parent) {
      for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        if (IsXmlAttribute(attribute)) inherited.push_back(attribute);
      }
    }
    KeepNearestOfEachName(inherited, [](xmlAttrPtr attribute) { return attribute->name; });
    for (xmlAttrPtr attribute : inherited) {
      if (attribute->parent != element) _attributes.push_back(attribute);
    }
  }

  // Sorted by namespace URI (unqualified first), then by local name.
  void WriteAttributes(xmlNodePtr element) {
    _attributes.clear();
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
      _attributes.push_back(attribute);
    }
    if (!_form.exclusive && element == _root) AddInheritedXmlAttributes(element);
    std::sort(_attributes.begin(), _attributes.end(), [](xmlAttrPtr a, xmlAttrPtr b) {
      int byNamespace = CompareText(a->ns != nullptr ? a->ns->href : nullptr, b->ns != nullptr ? b->ns->href : nullptr);
      return byNamespace != 0 ? byNamespace < 0 : CompareText(a->name, b->name) < 0;
    });
    for (xmlAttrPtr attribute : _attributes) {
      _out += ' ';
      AppendQName(_out, attribute->ns, attribute->name);
      _out += "=\"";
      std::string joined;
      AppendEscaped(_out, AsXml(AttributeText(attribute, joined)), true);
      _out += '"';
    }
  }

  xmlNodePtr const _root;
  xmlNodePtr const _excluded;
  const CanonicalForm& _form;
  InclusivePrefixScope _inclusive;
  ChunkedOutput _out;
  // The URIs the output ancestors declared for their prefixes, the nearest of each.
  ScopedBindings<const xmlChar*, const xmlChar*, TextOrder> _inEffect;
  // Scratch space of the element being written, reused (its children are written afterwards), with
  // room inline for the usual element.
  boost::container::small_vector<NamespaceNode, 8> _declarations;
  boost::container::small_vector<xmlAttrPtr, 16> _attributes;
  // URIs that passed RequirePlainAbsoluteUri, in place: no allocation per canonicalisation.
  std::array<const xmlChar*, kRememberedPlainUris> _plainUris{};
  size_t _plainUriCount = 0;
};

}  // namespace

void WriteCanonicalForm(xmlNodePtr root, xmlNodePtr excluded, const CanonicalForm& form, std::string& out) {
  if (root == excluded) return;
  SubtreeWriter writer(root, excluded, form, out);
  writer.Write();
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
