#ifndef TOOLS_STS_KEYDIRECTORY_H
#define TOOLS_STS_KEYDIRECTORY_H

// Files of a key directory.

#include <string>
#include <vector>

#include "TextFile.h"

namespace DevSts {

// `directory`/`fileName`.
std::string KeyPath(const std::string& directory, const std::string& fileName);
using TokenIssuer::ReadTextFile;
// The DER of the first certificate of `pem`; std::runtime_error "`expected`" when it holds none.
std::vector<unsigned char> CertificateDerOfPem(const std::string& pem, const std::string& expected);
// The same for a PEM file.
std::vector<unsigned char> ReadCertificateDer(const std::string& path);

}  // namespace DevSts

#endif
