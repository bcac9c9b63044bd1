#ifndef TOOLS_TOKENISSUER_BASE64_H
#define TOOLS_TOKENISSUER_BASE64_H

// Base64 as XML carries it (certificates, negotiation legs), with OpenSSL's codec.

#include <boost/optional.hpp>
#include <string>
#include <vector>

namespace TokenIssuer {

// On one line, padded.
std::string Base64Encode(const std::vector<unsigned char>& bytes);
// The bytes of padded base64; whitespace between the characters is skipped. None when the text
// is not base64.
boost::optional<std::vector<unsigned char>> Base64Decode(const std::string& text);

}  // namespace TokenIssuer

#endif
