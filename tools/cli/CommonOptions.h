#ifndef TOOLS_CLI_COMMONOPTIONS_H
#define TOOLS_CLI_COMMONOPTIONS_H

// The options every subcommand understands, given before or after the subcommand's name.

#include <CLI/CLI.hpp>
#include <chrono>
#include <string>
#include <vector>

namespace Cli {

// "-": standard input for a file read, standard output for a file written.
extern const char kStandardStream[];

struct CommonOptions {
  std::string stsUrl;
  std::string caFile;
  std::string pin;
  std::vector<std::string> stsCertificateFiles;
  double timeoutSec = 30;
  bool allowInsecureHttp = false;
  bool verbose = false;
  bool dumpSoap = false;
  bool json = false;
  std::string outFile;

  std::chrono::milliseconds Timeout() const;
};

void AddCommonOptions(CLI::App& app, CommonOptions& options);
// The common options, one per line, for the help of a subcommand (they are the main command's).
std::string CommonOptionsHelp(const CLI::App& app);
// A finite number of seconds from `low` to `high`; the refusal says the range in words.
CLI::Validator SecondsBetween(double low, double high);
// An existing file, or "-".
extern const CLI::Validator ExistingFileOrStandardInput;

}  // namespace Cli

#endif
