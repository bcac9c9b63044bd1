#ifndef TOOLS_CLI_USAGEERRORS_H
#define TOOLS_CLI_USAGEERRORS_H

// The one line for a command line the parser refused: the word it did not understand and, when
// one is close, the subcommand or option that was probably meant.

#include <CLI/CLI.hpp>

#include "ExitCodes.h"

namespace Cli {

// Reports `error` of parsing into `app` on stderr; returns kExitCodeUsage.
ExitCode ReportUsageError(const CLI::App& app, const CLI::ParseError& error);

}  // namespace Cli

#endif
