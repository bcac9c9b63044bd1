#ifndef TOOLS_TOKENISSUER_TEXTFILE_H
#define TOOLS_TOKENISSUER_TEXTFILE_H

#include <string>

namespace TokenIssuer {

// The whole content of the file at `path`; std::runtime_error "Cannot read PATH" when it cannot be read.
std::string ReadTextFile(const std::string& path);

}  // namespace TokenIssuer

#endif
