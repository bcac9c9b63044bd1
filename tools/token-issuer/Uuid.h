#ifndef TOOLS_TOKENISSUER_UUID_H
#define TOOLS_TOKENISSUER_UUID_H

#include <string>

namespace TokenIssuer {

// A random (version 4) UUID in lower-case hex, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string NewUuid();

}  // namespace TokenIssuer

#endif
