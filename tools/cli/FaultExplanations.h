#ifndef TOOLS_CLI_FAULTEXPLANATIONS_H
#define TOOLS_CLI_FAULTEXPLANATIONS_H

// STS faults that name no culprit, explained: what most likely went wrong, with the clocks to
// compare, and the exit code of that kind of mistake rather than "any other failure".

#include "AsyncResult.h"
#include "StsConnection.h"
#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlToken.h"

namespace Cli {

// Rethrows `fault`, the exception being handled, explained when it is wst:UnableToRenew or
// wst:InvalidRequest; `presented` is the token sent with the request, or null.
[[noreturn]] void RethrowExplained(const SsoClient::SsoException& fault, const SsoClient::SamlToken* presented);

// StsConnection::Await, with the faults above explained.
template <class Value>
Value AwaitExplained(const StsConnection& sts, const AsyncResult<Value>& result,
                     const SsoClient::SamlToken* presented) {
  try {
    return sts.Await(result);
  } catch (const SsoClient::SsoException& fault) {
    RethrowExplained(fault, presented);
  }
}

}  // namespace Cli

#endif
