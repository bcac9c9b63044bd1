#include "tamber/xml/SafeParse.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>

#include "tamber/Panic.h"
#include "tamber/xml/LibXml.h"
#include "tamber/xml/NodeImpl.h"
#include "tamber/xml/ScopedBindings.h"

namespace Tamber {
namespace Xml {

namespace {

// No entity substitution, no DTD loading or attribute defaults, no network, no XInclude; blanks
// and CDATA sections stay as they are. Errors arrive through the context's own handler only.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// Bytes handed to libxml2 per read. The limits are looked at between reads, so this bounds how far
// a start tag can run past them before the parse stops.
constexpr int kReadChunk = 4000;

// libxml2 grows its attribute table of a start tag to 10 * n + 10 entries when it stores the
// (n + 1)th attribute, and checks the attributes for duplicates pairwise only once the whole tag
// is read. A table above this size shows a tag with more than kMaxAttributes attributes before
// that quadratic check runs.
constexpr int kMaxAttributeTable = 10 * kMaxAttributes;

// libxml2's tree builder finds the namespace of an element or a prefixed attribute by walking up
// the ancestors and through each one's declarations: with a few hundred of them above, every name
// would cost as many steps. The declarations in scope are kept here by prefix instead, and the
// names are bound from them.
class NamespaceScope {
 public:
  // Takes the declarations of the element just made, whose `count` (prefix, URI) pairs the parser
  // handed over in `namespaces`; its prefixes are the parser's, from its dictionary.
  void Enter(xmlNodePtr element, const xmlChar** namespaces, int count) {
    _marks.push_back(_bindings.Mark());
    xmlNsPtr declared = element != nullptr ? element->nsDef : nullptr;
    for (int i = 0; i < count && declared != nullptr; ++i) {
      const xmlChar* prefix = namespaces[2 * i];
      // libxml2 makes no declaration of the xml prefix itself.
      if (!xmlStrEqual(declared->prefix, prefix)) continue;
      _bindings.Bind(prefix, declared);
      declared = declared->next;
    }
  }

  void Leave() {
    if (_marks.empty()) return;
    _bindings.UndoTo(_marks.back());
    _marks.pop_back();
  }

  // The declaration in scope for `prefix` (from the parser's dictionary; null for the default
  // namespace), or null.
  xmlNsPtr Find(const xmlChar* prefix) { return _bindings.Find(prefix); }

 private:
  // Prefixes from one dictionary are the same text exactly when they are the same pointer.
  ScopedBindings<const xmlChar*, xmlNsPtr, std::less<const xmlChar*>> _bindings;
  // Where each open element's bindings begin.
  boost::container::small_vector<size_t, 32> _marks;
};

struct ParseState {
  xmlParserCtxtPtr context = nullptr;
  // The input: a reader, or else `size` bytes at `text`.
  Reader* reader = nullptr;
  const char* text = nullptr;
  size_t size = 0;
  size_t bytesRead = 0;
  int depth = 0;
  size_t nodes = 0;
  // The first reason to refuse the document, "line L, column C: what", and the first error
  // libxml2 reported.
  std::string refusal;
  std::string libxmlError;
  std::exception_ptr readFailure;
  NamespaceScope namespaces;
  // The attributes of the start tag being built, as handed to libxml2: five pointers each.
  boost::container::small_vector<const xmlChar*, 5 * 16> attributes;
};

ParseState& StateOf(void* context) {
  return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

std::string CurrentPosition(xmlParserCtxtPtr context) {
  const int line = context->input != nullptr ? context->input->line : 0;
  const int column = context->input != nullptr ? context->input->col : 0;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

void Refuse(ParseState& state, const std::string& what) {
  if (state.refusal.empty()) state.refusal = CurrentPosition(state.context) + ": " + what;
}

// From a SAX callback, where libxml2 allows stopping the parse.
void RefuseAndStop(void* context, const std::string& what) {
  Refuse(StateOf(context), what);
  xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// From the read callback, where xmlStopParser would free the input buffer being filled: the
// parser leaves at its next check of its state, with SAX events and errors already off.
void RefuseFromRead(ParseState& state, const std::string& what) {
  Refuse(state, what);
  state.context->instate = XML_PARSER_EOF;
  state.context->disableSAX = 1;
}

// --- SAX hooks ---------------------------------------------------------------------------------

void OnInternalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  RefuseAndStop(context, "DOCTYPE is not allowed");
}

xmlParserInputPtr OnResolveEntity(void* context, const xmlChar*, const xmlChar*) {
  RefuseAndStop(context, "external entities are not allowed");
  return nullptr;
}

// Only the five predefined entities exist; there is never a DTD to declare others.
xmlEntityPtr OnGetEntity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }

bool IsDecodedByLibXml(const char* encoding) {
  static const char* const kAllowed[] = {"UTF-8", "UTF-16", "UTF-16LE", "UTF-16BE", "ISO-8859-1", "ASCII", "US-ASCII"};
  return std::any_of(std::begin(kAllowed), std::end(kAllowed), [encoding](const char* allowed) {
    return xmlStrcasecmp(reinterpret_cast<const xmlChar*>(encoding), reinterpret_cast<const xmlChar*>(allowed)) == 0;
  });
}

// Called once the XML declaration is read, so after any switch of encoding: other encodings would
// go through iconv, a much larger decoder than this input deserves.
void OnStartDocument(void* context) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  xmlParserInputBufferPtr buffer = parser->input != nullptr ? parser->input->buf : nullptr;
  if (buffer != nullptr && buffer->encoder != nullptr && !IsDecodedByLibXml(buffer->encoder->name)) {
    RefuseAndStop(context, std::string("encoding '") + buffer->encoder->name +
                               "' is not allowed (UTF-8, UTF-16, ISO-8859-1 or US-ASCII expected)");
    return;
  }
  xmlSAX2StartDocument(context);
}

// Counts `count` more nodes; refuses the document and returns false past kMaxNodes.
bool CountNodes(void* context, size_t count) {
  ParseState& state = StateOf(context);
  state.nodes += count;
  if (state.nodes <= kMaxNodes) return true;
  RefuseAndStop(context, "the document has more than " + std::to_string(kMaxNodes) +
                             " elements, attributes, comments, processing instructions and CDATA sections");
  return false;
}

void OnComment(void* context, const xmlChar* text) {
  if (CountNodes(context, 1)) xmlSAX2Comment(context, text);
}

void OnProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data) {
  if (CountNodes(context, 1)) xmlSAX2ProcessingInstruction(context, target, data);
}

void OnCData(void* context, const xmlChar* text, int length) {
  if (CountNodes(context, 1)) xmlSAX2CDataBlock(context, text, length);
}

// libxml2 takes a NUL character after the root element for the end of the input and ignores what
// follows it: a document is read whole or not at all, so that NUL is refused (one inside the
// root element is refused by libxml2 itself).
void OnEndDocument(void* context) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  const xmlParserInputPtr input = parser->input;
  if (parser->wellFormed && input != nullptr && input->cur < input->end && *input->cur == 0) {
    Refuse(StateOf(context), "a NUL character is not allowed");
  }
  xmlSAX2EndDocument(context);
}

void OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                    const xmlChar** attributes) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  ParseState& state = StateOf(context);
  if (++state.depth > kMaxDepth) {
    RefuseAndStop(context, "elements are nested deeper than " + std::to_string(kMaxDepth) + " levels");
    return;
  }
  if (attributeCount + namespaceCount > kMaxAttributes) {
    RefuseAndStop(context, "an element has more than " + std::to_string(kMaxAttributes) + " attributes");
    return;
  }
  if (parser->nsNr / 2 > kMaxNamespacesInScope) {
    RefuseAndStop(context,
                  "more than " + std::to_string(kMaxNamespacesInScope) + " namespace declarations are in scope");
    return;
  }
  if (!CountNodes(context, 1 + static_cast<size_t>(attributeCount + namespaceCount))) return;
  xmlNodePtr parent = parser->node;
  // Names whose namespace libxml2 would look for among the ancestors go in without one and are
  // bound from the scope kept here (the xml prefix it finds at once). A name in a namespace the
  // element declares itself is bound by libxml2 directly.
  const xmlChar* const xml = parser->str_xml;
  bool bindElement = uri != nullptr && prefix != xml;
  for (int i = 0; i < namespaceCount && bindElement; ++i) bindElement = namespaces[2 * i] != prefix;
  auto& unbound = state.attributes;
  unbound.assign(attributes, attributes + 5 * attributeCount);
  for (int i = 0; i < attributeCount; ++i) {
    if (unbound[5 * i + 1] != xml) unbound[5 * i + 1] = nullptr;
  }
  xmlSAX2StartElementNs(context, localName, bindElement ? nullptr : prefix, bindElement ? nullptr : uri, namespaceCount,
                        namespaces, attributeCount, defaultedCount, unbound.data());
  xmlNodePtr element = parser->node != parent ? parser->node : nullptr;
  state.namespaces.Enter(element, namespaces, namespaceCount);
  if (element == nullptr) return;
  if (bindElement) element->ns = state.namespaces.Find(prefix);
  xmlAttrPtr attribute = element->properties;
  for (int i = 0; i < attributeCount && attribute != nullptr; ++i, attribute = attribute->next) {
    const xmlChar* attributePrefix = attributes[5 * i + 1];
    if (attributePrefix != nullptr && attributePrefix != xml) attribute->ns = state.namespaces.Find(attributePrefix);
  }
  // Where the start tag ends, as a SAX locator reports it; libxml2 keeps no column.
  if (parser->input != nullptr) {
    SetParsedPosition(element, static_cast<unsigned>(parser->input->line), static_cast<unsigned>(parser->input->col));
  }
}

void OnEndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
  ParseState& state = StateOf(context);
  --state.depth;
  xmlSAX2EndElementNs(context, localName, prefix, uri);
  state.namespaces.Leave();
}

void OnError(void* context, xmlErrorPtr error) {
  ParseState& state = StateOf(context);
  if (error == nullptr || error->level < XML_ERR_ERROR || !state.libxmlError.empty()) return;
  state.libxmlError = DescribeXmlError(*error);
}

// --- Input -------------------------------------------------------------------------------------

// Up to `wanted` bytes of the input into `buffer`; the count given.
size_t ReadInput(ParseState& state, char* buffer, size_t wanted) {
  if (state.reader != nullptr) return state.reader->Read(buffer, wanted);
  const size_t count = std::min(wanted, state.size - state.bytesRead);
  if (count != 0) std::memcpy(buffer, state.text + state.bytesRead, count);
  return count;
}

int OnRead(void* context, char* buffer, int length) {
  ParseState& state = *static_cast<ParseState*>(context);
  xmlParserCtxtPtr parser = state.context;
  if (parser->maxatts > kMaxAttributeTable) {
    RefuseFromRead(state, "an element has more than " + std::to_string(kMaxAttributes) + " attributes");
    return 0;
  }
  if (parser->nsNr / 2 > kMaxNamespacesInScope) {
    RefuseFromRead(state,
                   "more than " + std::to_string(kMaxNamespacesInScope) + " namespace declarations are in scope");
    return 0;
  }
  // One byte past the bound tells a document of exactly the bound from a larger one.
  const size_t wanted =
      std::min({static_cast<size_t>(length), static_cast<size_t>(kReadChunk), kMaxDocumentBytes + 1 - state.bytesRead});
  size_t count;
  try {
    count = ReadInput(state, buffer, wanted);
  } catch (...) {
    state.readFailure = std::current_exception();
    RefuseFromRead(state, "the input could not be read");
    return -1;
  }
  TAMBER_VERIFY(count <= wanted);
  state.bytesRead += count;
  if (state.bytesRead > kMaxDocumentBytes) {
    RefuseFromRead(state, "the document is larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
    return 0;
  }
  return static_cast<int>(count);
}

void InstallHooks(xmlSAXHandlerPtr sax) {
  sax->internalSubset = &OnInternalSubset;
  sax->externalSubset = &OnInternalSubset;
  sax->resolveEntity = &OnResolveEntity;
  sax->getEntity = &OnGetEntity;
  sax->getParameterEntity = nullptr;
  sax->entityDecl = nullptr;
  sax->attributeDecl = nullptr;
  sax->elementDecl = nullptr;
  sax->notationDecl = nullptr;
  sax->unparsedEntityDecl = nullptr;
  sax->startDocument = &OnStartDocument;
  sax->endDocument = &OnEndDocument;
  sax->comment = &OnComment;
  sax->processingInstruction = &OnProcessingInstruction;
  sax->cdataBlock = &OnCData;
  sax->startElementNs = &OnStartElement;
  sax->endElementNs = &OnEndElement;
  sax->serror = &OnError;
}

struct ContextDeleter {
  void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};
struct DocDeleter {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

// Parses what `state` reads into a new document.
void Parse(ParseState& state, Ref<Document>& document) {
  EnsureLibXmlInitialized();
  // Errors raised outside the context (by the decoders) would otherwise reach stderr.
  ScopedXmlErrorCapture outOfContextErrors;
  std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlNewParserCtxt());
  if (!context) throw std::bad_alloc();
  InstallHooks(context->sax);
  state.context = context.get();
  context->_private = &state;

  std::unique_ptr<xmlDoc, DocDeleter> doc(
      xmlCtxtReadIO(context.get(), &OnRead, nullptr, &state, nullptr, nullptr, kParseOptions));
  if (state.readFailure) std::rethrow_exception(state.readFailure);
  // Belt and braces: a DTD that reached the tree in any way is refused too.
  if (doc && (doc->intSubset != nullptr || doc->extSubset != nullptr)) Refuse(state, "DOCTYPE is not allowed");

  std::string failure = state.refusal;
  if (failure.empty()) failure = state.libxmlError;
  if (failure.empty()) failure = outOfContextErrors.GetFirstError();
  if (failure.empty() && !doc) failure = CurrentPosition(context.get()) + ": the document is not well-formed";
  if (!failure.empty()) throw XMLParseException("XML parse error at " + failure);
  AdoptXmlDocument(doc.release(), document);
}

}  // namespace

void ParseUntrustedXml(Reader* reader, Ref<Document>& document) {
  if (reader == nullptr) throw InvalidArgumentException("the reader is null");
  ParseState state;
  state.reader = reader;
  Parse(state, document);
}

void ParseUntrustedXml(const char* text, size_t size, Ref<Document>& document) {
  if (text == nullptr && size != 0) throw InvalidArgumentException("the text is null");
  ParseState state;
  state.text = text;
  state.size = size;
  Parse(state, document);
}

}  // namespace Xml
}  // namespace Tamber
