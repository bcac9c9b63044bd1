/*
 * Writes one element through libxml2's xmlNodeDumpOutput into an in-memory buffer, with no added
 * indentation and no encoding conversion, and returns the text libxml2 produces.
 */
#include "support/LibXml2Serialization.h"

#include <libxml/xmlsave.h>

#include <memory>
#include <stdexcept>

namespace TestSupport {

std::string SerializeWithLibXml2(xmlNodePtr element) {
  // The xmlOutputBufferClose deleter frees the buffer on every path, including the throws below.
  std::unique_ptr<xmlOutputBuffer, int (*)(xmlOutputBufferPtr)> output(xmlAllocOutputBuffer(nullptr),
                                                                       xmlOutputBufferClose);
  if (!output) throw std::bad_alloc();
  // Level 0 and format 0 add no indentation; a null encoding writes the text as is.
  xmlNodeDumpOutput(output.get(), element->doc, element, 0, 0, nullptr);
  if (output->error != 0) throw std::runtime_error("libxml2 could not serialise the element");
  // The content is copied out before the buffer is closed, with its size given explicitly.
  return std::string(reinterpret_cast<const char*>(xmlOutputBufferGetContent(output.get())),
                     xmlOutputBufferGetSize(output.get()));
}

}  // namespace TestSupport
