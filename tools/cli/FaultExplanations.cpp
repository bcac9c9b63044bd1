/*
 * Turns two STS faults that the library reports only as text into CliErrors. These suggest likely
 * causes, show the clocks to compare and carry an exit code for that kind of mistake. A fault is
 * recognised by searching its message for the fault name, and any other fault is rethrown
 * unchanged.
 */
#include "FaultExplanations.h"

#include <string>

#include "ExitCodes.h"
#include "tamber/system/DateTime.h"

namespace Cli {
namespace {

std::string Clocks(const SsoClient::SamlToken* presented) {
  // The host's time is always given; the token's validity window is added only when a token was
  // presented.
  std::string clocks = "this host's clock says " + Tamber::System::GetUtcDateTime().ToString();
  if (presented != nullptr) {
    clocks += ", the token is valid from " + presented->GetStartDate().ToString() + " to " +
              presented->GetEndDate().ToString();
  }
  return clocks;
}

}  // namespace

void RethrowExplained(const SsoClient::SsoException& fault, const SsoClient::SamlToken* presented) {
  const std::string message = fault.what();
  if (message.find("UnableToRenew") != std::string::npos) {
    throw CliError("UnableToRenew", kExitCodeInvalidToken,
                   "the STS would not renew the token (wst:UnableToRenew): it may not be renewable (acquire it with "
                   "--renewable), be bound to another key than --cert/--key, or lie outside its validity for the "
                   "STS's clock; " +
                       Clocks(presented));
  }
  if (message.find("InvalidRequest") != std::string::npos) {
    // Without a presented token, the request carried only credentials, so the refusal counts as
    // bad credentials (3); with one, it counts as an invalid token (4).
    throw CliError("InvalidRequest", presented != nullptr ? kExitCodeInvalidToken : kExitCodeBadCredentials,
                   "the STS refused the request as invalid (wst:InvalidRequest): it may not accept the token or the "
                   "options for this operation, the key may not be the token's, or the clocks may be apart; " +
                       Clocks(presented));
  }
  // A bare throw rethrows the exception in flight with its dynamic type, so this must run inside a
  // catch handler, as AwaitExplained does.
  throw;
}

}  // namespace Cli
