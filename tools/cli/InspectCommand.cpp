/*
 * Registers the inspect subcommand, which checks a token file offline against the certificates
 * given with --sts-cert and prints its facts as text or JSON. The options live in a shared_ptr
 * captured by the returned action. The values CLI11 parses into them therefore stay alive until
 * the action runs after parsing. common is captured by reference and must outlive the action.
 */
#include "InspectCommand.h"

#include <iostream>
#include <memory>
#include <string>

#include "ExitCodes.h"
#include "InputFiles.h"
#include "TokenFacts.h"
#include "TokenFiles.h"

namespace Cli {

Command AddInspectCommand(CLI::App& app, const CommonOptions& common) {
  struct Options {
    std::string tokenFile;
    // Defaults to 600 s of skew; capture_default_str shows that value in --help, and
    // NonNegativeNumber rejects negatives.
    long long clockToleranceSec = 600;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(
      "inspect", "validate a token file offline against --sts-cert and print what it says (exit 4 if invalid)");
  command->add_option("--token", options->tokenFile, "file of the token, - for stdin")
      ->required()
      ->check(ExistingFileOrStandardInput);
  command->add_option("--clock-tolerance", options->clockToleranceSec, "allowed clock skew in seconds")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  return {command, [options, &common] {
            // --sts-cert belongs to the common options, so its presence is enforced here when the
            // command runs rather than at parse time.
            if (common.stsCertificateFiles.empty()) {
              throw CliError("UsageError", kExitCodeUsage,
                             "expected --sts-cert FILE (a trusted token signing certificate), found none");
            }
            // Any read or validation failure propagates as an exception whose type sets the exit
            // code.
            const boost::shared_ptr<const SsoClient::SamlToken> token = ReadTokenFile(
                options->tokenFile, LoadCertificates(common.stsCertificateFiles), options->clockToleranceSec);
            if (common.json) {
              std::cout << TokenFactsJson(*token).dump(2) << std::endl;
            } else {
              WriteTokenFacts(std::cout, *token);
            }
            return kExitCodeOk;
          }};
}

}  // namespace Cli
