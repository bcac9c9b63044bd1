#include <openssl/evp.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "tamber/Panic.h"
#include "tamber/StringUtil.h"
#include "tamber/crypto/OpenSsl.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/NodeImpl.h"
#include "tamber/xml/XmlText.h"
#include "tamber/xml/security/Algorithms.h"
#include "tamber/xml/security/DsigNames.h"
#include "tamber/xml/security/Ids.h"
#include "tamber/xml/security/ReferenceDigest.h"
#include "tamber/xml/security/Signature.h"
#include "tamber/xml/security/SignatureSyntax.h"
#include "tamber/xml/security/SignatureTemplate.h"
#include "tamber/xml/security/SignatureValue.h"
#include "tamber/xml/security/SubtreeCanonicalization.h"

namespace Tamber {
namespace Xml {
namespace Security {

namespace {

// The PrefixList of the InclusiveNamespaces child that a caller may have added to a
// canonicalisation element; empty when there is none.
std::string InclusivePrefixesOf(xmlNodePtr method) {
  for (xmlNodePtr child = method->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || child->ns == nullptr ||
        !xmlStrEqual(child->name, kNodeInclusiveNamespaces) ||
        !(xmlStrEqual(child->ns->href, kExcC14NNs) || xmlStrEqual(child->ns->href, kExcC14NWithCommentsNs))) {
      continue;
    }
    xmlChar* list = xmlGetNoNsProp(child, kAttrPrefixList);
    std::string prefixes = list != nullptr ? reinterpret_cast<const char*>(list) : "";
    xmlFree(list);
    return prefixes;
  }
  return "";
}

// Base64 in lines of 64 characters, as XML signatures are commonly written, as the only content
// of `element`. Encoded a line at a time straight into the text node's own buffer.
void SetBase64Content(xmlNodePtr element, const std::vector<unsigned char>& bytes) {
  constexpr size_t kLineBytes = 48;
  const size_t lines = (bytes.size() + kLineBytes - 1) / kLineBytes;
  const size_t length = Base64_EncodedLength(bytes.size()) + (lines > 0 ? lines - 1 : 0);
  xmlNodePtr content = xmlNewDocText(element->doc, nullptr);
  if (content == nullptr) throw std::bad_alloc();
  content->content = static_cast<xmlChar*>(xmlMalloc(length + 1));
  if (content->content == nullptr) {
    xmlFreeNode(content);
    throw std::bad_alloc();
  }
  char* out = reinterpret_cast<char*>(content->content);
  for (size_t at = 0; at < bytes.size(); at += kLineBytes) {
    if (at > 0) *out++ = '\n';
    const size_t line = std::min(kLineBytes, bytes.size() - at);
    out += Base64_Encode(&bytes[at], line, out, Base64_EncodedLength(line));
  }
  *out = '\0';
  MarkEscaping(content);
  while (element->children != nullptr) FreeXmlSubtree(element->children);
  LinkAsLastChild(element, content);
}

// Room for the canonical form of a request's SignedInfo (two references, under a kilobyte), which
// is then written without regrowing its string.
constexpr size_t kSignedInfoRoom = 1000;

class BuiltReference final : public Reference {
 public:
  BuiltReference(xmlNodePtr node, const std::string& uri, const EVP_MD* digest)
      : _node(node), _uri(uri), _digest(digest) {}

  const std::string& GetURI() const override { return _uri; }

  void AddTransform(const std::string& algorithmUri) override {
    Transform transform = FindReferenceTransform(algorithmUri);
    if (transform == nullptr) {
      throw InvalidArgumentException("Unsupported transform \"" + algorithmUri + "\"");
    }
    // Canonicalisation turns the node set into octets: nothing can be taken out of it afterwards.
    if (!_transforms.empty() && _transforms.back() != kEnvelopedSignature) {
      throw InvalidArgumentException("Transform \"" + algorithmUri +
                                     "\" cannot follow a canonicalization; expected it to be the last transform");
    }
    xmlNodePtr node = AddTemplateTransform(_node, transform->uri);
    _transforms.push_back(transform);
    if (transform != kEnvelopedSignature) _canonicalizationNode = node;
  }

  // Writes the digest of `referenced` into ds:DigestValue.
  void WriteDigest(xmlNodePtr referenced, xmlNodePtr signature) const {
    const std::string prefixes = _canonicalizationNode != nullptr ? InclusivePrefixesOf(_canonicalizationNode) : "";
    SetBase64Content(TemplateChild(_node, kNodeDigestValue),
                     ComputeReferenceDigest(referenced, signature, _transforms, prefixes, _digest, _uri));
  }

 private:
  xmlNodePtr const _node;  // the ds:Reference, owned by the signature's element
  const std::string _uri;
  const EVP_MD* const _digest;
  std::vector<Transform> _transforms;          // in order, a canonicalisation only last
  xmlNodePtr _canonicalizationNode = nullptr;  // its ds:Transform, which may name inclusive prefixes
};

// Links the signature's element, while it is in no tree, as the last child of the context for the
// time of signing (ds:SignedInfo is canonicalised with the namespaces in scope there, and an
// enveloped reference to the context leaves it out), and takes it out again afterwards.
class TemporaryPlacement {
 public:
  TemporaryPlacement(xmlNodePtr signature, xmlNodePtr context) : _signature(signature) {
    if (!TreeOf(signature)->TakeLooseNode(signature)) return;  // the caller has placed it already
    LinkAsLastChild(context, signature);
    _placed = true;
  }
  ~TemporaryPlacement() {
    if (!_placed) return;
    xmlUnlinkNode(_signature);
    TreeOf(_signature)->AddLooseNode(_signature);
  }
  TemporaryPlacement(const TemporaryPlacement&) = delete;
  TemporaryPlacement& operator=(const TemporaryPlacement&) = delete;

 private:
  xmlNodePtr const _signature;
  bool _placed = false;
};

// A signature being built: a template in the context's document, outside its tree until the
// caller appends GetElement() where it belongs.
class BlankSignature final : public Signature {
 public:
  BlankSignature(ElementNode* context, xmlNodePtr element, Transform canonicalization, SignatureMethod method)
      : _context(context), _element(element), _canonicalization(canonicalization), _method(method) {}

  const std::vector<Ref<Reference>>& GetReferences() const override { return _references; }

  bool Verify(const KeyInfoResolver*, std::vector<ElementNode*>&) const override { ThrowNotRead(); }
  bool SignsPrefixBinding(const ElementNode*, const std::string&) const override { ThrowNotRead(); }

  Reference* AddReference(const std::string& uri, const std::string& digestUri) override {
    if (uri.empty() || !IsSameDocumentUri(uri)) {
      throw InvalidArgumentException("Reference URI \"" + uri + "\" is not \"#\" followed by an id");
    }
    const EVP_MD* digest = FindDigestMethod(digestUri);
    if (digest == nullptr) throw InvalidArgumentException("Unsupported digest method \"" + digestUri + "\"");
    xmlNodePtr node = AddTemplateReference(_element, uri, digestUri.c_str());
    Ref<BuiltReference> reference(new BuiltReference(node, uri, digest));
    _references.push_back(reference);
    return reference.get();
  }

  void SetKeyInfo(ElementNode* content) override {
    if (content == nullptr) throw InvalidArgumentException("The key information is null");
    xmlNodePtr keyInfo = EnsureTemplateKeyInfo(_element);
    while (keyInfo->children != nullptr) FreeXmlSubtree(keyInfo->children);
    WrapXmlElement(keyInfo)->AppendChild(content);
  }

  void Sign(const Crypto::PrivateKey* key) override {
    if (key == nullptr) throw InvalidArgumentException("The signing key is null");
    if (_references.empty()) throw InvalidStateException("A signature needs a reference before it is signed");
    EVP_PKEY* pkey = Crypto::GetEvpPkey(*key);
    if (EVP_PKEY_get_base_id(pkey) != _method.keyType) {
      throw InvalidArgumentException("Signature method \"" + std::string(_method.uri) + "\" cannot sign with an " +
                                     key->GetAlgorithm() + " key");
    }
    ResolvePendingNamespaces(_context.get());
    xmlNodePtr context = ToXmlNode(_context.get());
    std::vector<xmlNodePtr> referenced;
    referenced.reserve(_references.size());
    for (const Ref<Reference>& reference : _references) {
      referenced.push_back(FindReferencedAttribute(context, reference->GetURI())->parent);
    }
    TemporaryPlacement placement(_element, context);
    ResolvePendingNamespaces(_element);
    for (size_t i = 0; i < _references.size(); ++i) Built(_references[i])->WriteDigest(referenced[i], _element);
    // Canonicalised in its temporary place; the exclusive form, which requests use, comes out the
    // same wherever the caller puts the signature afterwards.
    xmlNodePtr signedInfo = TemplateChild(_element, kNodeSignedInfo);
    const Canonicalization form{_canonicalization, true,
                                InclusivePrefixesOf(TemplateChild(signedInfo, kNodeCanonicalizationMethod))};
    std::string octets;
    octets.reserve(kSignedInfoRoom);
    CanonicalizeSubtree(signedInfo, nullptr, form, octets);
    SetBase64Content(TemplateChild(_element, kNodeSignatureValue), ComputeSignatureValue(*key, _method.digest, octets));
  }

  ElementNode* GetElement() const override { return WrapXmlElement(_element); }

 private:
  [[noreturn]] static void ThrowNotRead() {
    throw InvalidStateException("A signature being built cannot be verified; read it from the signed document");
  }

  static BuiltReference* Built(const Ref<Reference>& reference) {
    return static_cast<BuiltReference*>(reference.get());
  }

  // The one ID attribute within the context that "#id" names.
  static xmlAttrPtr FindReferencedAttribute(xmlNodePtr context, const std::string& uri) {
    std::string id = uri.substr(1);
    std::vector<xmlAttrPtr> found = FindIdAttributes(context, id);
    if (found.empty()) throw XmlSecurityException("Reference URI \"" + uri + "\" names no element of the context");
    if (found.size() > 1) throw XmlSecurityException("ID \"" + id + "\" is not unique in the context");
    return found.front();
  }

  const Ref<ElementNode> _context;
  xmlNodePtr const _element;
  const Transform _canonicalization;
  const SignatureMethod _method;
  std::vector<Ref<Reference>> _references;  // each a BuiltReference
};

}  // namespace

void CreateBlankSignature(ElementNode* context, const std::string& canonicalizationUri,
                          const std::string& signatureMethodUri, const std::string& prefix, Ref<Signature>& signature) {
  if (context == nullptr) throw InvalidArgumentException("The signature context is null");
  Transform canonicalization = FindCanonicalizationMethod(canonicalizationUri);
  if (canonicalization == nullptr) {
    throw InvalidArgumentException("Unsupported canonicalization algorithm \"" + canonicalizationUri + "\"");
  }
  SignatureMethod method = FindSignatureMethod(signatureMethodUri);
  if (method.uri == nullptr) {
    throw InvalidArgumentException("Unsupported signature method \"" + signatureMethodUri + "\"");
  }
  xmlNodePtr contextNode = ToXmlNode(context);
  xmlNodePtr element = NewSignatureTemplate(contextNode->doc, canonicalization->uri, method.uri, prefix);
  // Owned by the document until the caller appends it: freed with it if never placed.
  TreeOf(contextNode)->AddLooseNode(element);
  signature = new BlankSignature(context, element, canonicalization, method);
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
