#ifndef TOOLS_CLI_TOKENFILES_H
#define TOOLS_CLI_TOKENFILES_H

// Token files named by --token ("-": standard input), validated against the trusted signers.
// A refusal names the file, and a signature that fails because its signer is not trusted says
// so rather than suggesting tampering.

#include <boost/shared_ptr.hpp>
#include <string>

#include "ssoClient/SamlToken.h"

namespace Cli {

boost::shared_ptr<const SsoClient::SamlToken> ReadTokenFile(const std::string& path,
                                                            const SsoClient::CertificateList& trusted,
                                                            long long clockToleranceSec);

}  // namespace Cli

#endif
