#ifndef TOOLS_TOKENISSUER_XMLSECLIBRARY_H
#define TOOLS_TOKENISSUER_XMLSECLIBRARY_H

// xmlsec1 with its OpenSSL backend, set up by the oracles themselves: they sign and verify with it
// independently of the library under test.

namespace TokenIssuer {

// Sets libxml2 and xmlsec1 up once per process (thread-safe) and silences xmlsec1's error printing;
// std::runtime_error when xmlsec1 cannot be set up.
void EnsureXmlSecLibrary();

}  // namespace TokenIssuer

#endif
