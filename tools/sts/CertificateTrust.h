#ifndef TOOLS_STS_CERTIFICATETRUST_H
#define TOOLS_STS_CERTIFICATETRUST_H

// Client certificates (DER) as the STS judges them, with OpenSSL: whether the key directory's CA
// issued one, and whom it names.

#include <string>
#include <vector>

#include "OpenSslHandles.h"

namespace DevSts {

using Der = std::vector<unsigned char>;

// The certificate of exactly `der`; null when it is not one (trailing bytes included).
X509Ptr ParseCertificateDer(const Der& der);
// True when `certificate` chains to `ca` and may authenticate a client now.
bool IsClientCertificateOf(const Der& certificate, const Der& ca);
// The common name of the certificate's subject; empty when it has none.
std::string CommonNameOf(const Der& certificate);
// The subject's distinguished name in RFC 2253 form ("CN=demo,O=Example").
std::string SubjectNameOf(const Der& certificate);

}  // namespace DevSts

#endif
