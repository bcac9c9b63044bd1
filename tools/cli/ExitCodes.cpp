/*
 * Maps exceptions from the tool and from the library to the documented exit codes, and to the
 * single stderr line every failure is reported as. ExitCodeOf and ClassNameOf test for the tool's
 * own CliError first, so its chosen code and class name take precedence. ReportException joins the
 * two through ReportError. kExitCodesHelp restates the ExitCode values as text, so the two change
 * together.
 */
#include "ExitCodes.h"

#include <algorithm>
#include <boost/core/demangle.hpp>

#include "ssoClient/Exceptions.h"
#include "tamber/Exception.h"
#include "tamber/http/HttpException.h"
#include "tamber/xml/Dom.h"

namespace Cli {

const char kExitCodesHelp[] =
    "Exit codes:\n"
    "  0  success\n"
    "  1  any other failure\n"
    "  2  bad usage: unknown or missing options, unreadable input files, invalid arguments\n"
    "  3  bad credentials: the STS refused the user name, password or certificate\n"
    "  4  invalid token: not well-formed, wrong shape, expired, bad or untrusted signature,\n"
    "     or a subject the STS no longer holds valid\n"
    "  5  communication failure: STS unreachable, TLS failure, HTTP error, timeout\n"
    "Failures are reported on stderr as one line: \"ssoclient: <class>: <message>\".";

CliError::CliError(const std::string& className, ExitCode code, const std::string& message)
    : std::runtime_error(message), _className(className), _code(code) {}

TimeoutError::TimeoutError(const std::string& message) : CliError("TimeoutError", kExitCodeCommunication, message) {}

// The tests run top to bottom and the first match wins; an exception matching none of them gives
// kExitCodeOther, 1.
ExitCode ExitCodeOf(const std::exception& error) {
  if (auto cliError = dynamic_cast<const CliError*>(&error)) return cliError->GetCode();
  if (dynamic_cast<const SsoClient::InvalidCredentialsException*>(&error)) return kExitCodeBadCredentials;
  if (dynamic_cast<const SsoClient::InvalidTokenException*>(&error)) return kExitCodeInvalidToken;
  // A token that is not well-formed XML counts as an invalid token, exit 4, like the client
  // library's own rejection.
  if (dynamic_cast<const Tamber::Xml::XMLParseException*>(&error)) return kExitCodeInvalidToken;
  if (dynamic_cast<const SsoClient::CommunicationException*>(&error)) return kExitCodeCommunication;
  if (dynamic_cast<const Tamber::Http::HttpException*>(&error)) return kExitCodeCommunication;
  // Every precondition the library checks (URL, pin, lifetime, key pairs) is the user's input here.
  if (dynamic_cast<const Tamber::InvalidArgumentException*>(&error)) return kExitCodeUsage;
  return kExitCodeOther;
}

std::string ClassNameOf(const std::exception& error) {
  if (auto cliError = dynamic_cast<const CliError*>(&error)) return cliError->GetClassName();
  // Any other exception shows the demangled name of its dynamic type, e.g. a namespaced library
  // class as its fully qualified name.
  return boost::core::demangle(typeid(error).name());
}

void ReportError(std::ostream& out, const std::string& className, const std::string& message) {
  std::string line = message;
  // Replacing CR and LF with spaces keeps every failure on exactly one stderr line, so a script
  // can take it with a single line read.
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  // std::endl flushes the line at once.
  out << "ssoclient: " << className << ": " << line << std::endl;
}

ExitCode ReportException(std::ostream& out, const std::exception& error) {
  ReportError(out, ClassNameOf(error), error.what());
  return ExitCodeOf(error);
}

}  // namespace Cli
