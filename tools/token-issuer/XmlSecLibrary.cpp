#include "XmlSecLibrary.h"

#include <libxml/parser.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmlsec.h>

#include <mutex>
#include <stdexcept>

namespace TokenIssuer {

namespace {

// Refusals are reported through the callers' own results; xmlsec1 would print each one.
void IgnoreXmlSecError(const char*, int, const char*, const char*, const char*, int, const char*) {}

}  // namespace

void EnsureXmlSecLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0) {
      throw std::runtime_error("xmlsec1 with its OpenSSL backend could not be set up");
    }
    xmlSecErrorsSetCallback(&IgnoreXmlSecError);
  });
}

}  // namespace TokenIssuer
