#ifndef TESTS_SUPPORT_REQUESTSIGNATURECHECK_H
#define TESTS_SUPPORT_REQUESTSIGNATURECHECK_H

// Verifies signed SOAP requests as the STS sees them: from their text, parsed afresh, by libxmlsec
// directly. That does not go through the library's own signature code, so a fault there cannot
// hide itself.

#include <string>
#include <vector>

#include "RequestSignature.h"
#include "tamber/crypto/Certificate.h"

namespace TestSupport {

// Whether the signature verified, its reference URIs in order with their digest outcome, and an
// error when verification could not be carried out at all (parse error, no signature, ...).
using RequestSignatureResult = DevSts::SignatureCheck;

// Verifies the ds:Signature that is a direct child of soapenv:Header/wsse:Security with the
// public key of `certificate` (the key information of the request is not consulted: the caller
// says whose key must have signed). wsu:Id attributes are registered as IDs; only same-document
// references are followed.
RequestSignatureResult VerifyRequestSignature(const std::string& requestXml,
                                              const Tamber::Crypto::Certificate& certificate);

}  // namespace TestSupport

#endif
