/*
 * Declares the options every subcommand shares on a CLI11 app, binding each to a field of
 * CommonOptions, and prints them again for a subcommand's help. The timeout is checked by
 * SecondsBetween, which refuses text that is not wholly a finite number within bounds and names
 * the range in its refusal; Timeout then turns the accepted seconds into rounded milliseconds.
 * AddCommonOptions must run on the app before parsing so CLI11 fills the struct, and
 * CommonOptionsHelp reads that same app's options back.
 */
#include "CommonOptions.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace Cli {
namespace {

// The library's transport gives up on an answer after 240 s: a longer wait would not be one.
const double kLongestTimeoutSec = 240;
// The shortest accepted timeout, 0.1 s, which Timeout turns into 100 ms.
const double kShortestTimeoutSec = 0.1;

// 240 rather than 2.4e+02; 0.1 as it is.
std::string Number(double value) {
  // Whole values print as integers (240 gives "240"); others go through the stream's default six
  // significant digits (0.1 gives "0.1").
  if (value == std::floor(value)) return std::to_string(static_cast<long long>(value));
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

CLI::Validator SecondsBetween(double low, double high) {
  // Built once, so every refusal reads like "expected 0.1 to 240 seconds, found 300".
  const std::string expected = "expected " + Number(low) + " to " + Number(high) + " seconds";
  return CLI::Validator(
      [low, high, expected](std::string& text) -> std::string {
        double value = 0;
        size_t used = 0;
        // stod throws on text with no number or one out of the range of double; both end as a
        // refusal, since `used` is then 0.
        try {
          value = std::stod(text, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        // `used` short of the text's length catches trailing characters such as "5s", and isfinite
        // catches "inf" and "nan", which stod parses. CLI11 takes an empty return as acceptance.
        if (used != text.size() || !std::isfinite(value) || value < low || value > high) {
          return expected + ", found " + text;
        }
        return "";
      },
      "SECONDS");
}

const char kStandardStream[] = "-";

// "-" is accepted without touching the file system; any other path gets CLI::ExistingFile's own
// check and message.
const CLI::Validator ExistingFileOrStandardInput(
    [](std::string& path) { return path == kStandardStream ? std::string() : CLI::ExistingFile(path); }, "FILE|-");

std::chrono::milliseconds CommonOptions::Timeout() const {
  // llround gives the nearest millisecond: 0.1 s becomes 100 ms, the default 30 s becomes 30000
  // ms.
  return std::chrono::milliseconds(std::llround(timeoutSec * 1000));
}

void AddCommonOptions(CLI::App& app, CommonOptions& options) {
  app.add_option("--sts", options.stsUrl, "STS endpoint URL, https://host:port/path")->envname("SSOCLIENT_STS");
  app.add_flag("--allow-insecure-http", options.allowInsecureHttp,
               "accept an http:// --sts, which sends passwords and tokens in clear text");
  app.add_option("--ca", options.caFile,
                 "PEM file of the CAs trusted for the STS's TLS certificate (default: system store)")
      ->check(CLI::ExistingFile)
      ->envname("SSOCLIENT_CA");
  app.add_option("--pin", options.pin,
                 "SHA-256 thumbprint of the STS's TLS certificate (64 hex digits, colons allowed); when given, "
                 "it alone decides whether the server is trusted")
      ->envname("SSOCLIENT_PIN");
  app.add_option("--sts-cert", options.stsCertificateFiles,
                 "PEM file of a trusted token signing certificate (repeatable)")
      ->check(CLI::ExistingFile)
      ->envname("SSOCLIENT_STS_CERT");
  // capture_default_str makes the 30 s default part of the option's default string, which
  // CommonOptionsHelp prints after "=".
  app.add_option("--timeout", options.timeoutSec, "seconds the whole operation may take")
      ->capture_default_str()
      ->check(SecondsBetween(kShortestTimeoutSec, kLongestTimeoutSec));
  app.add_flag("-v,--verbose", options.verbose, "trace the library's operations on stderr");
  app.add_flag("--dump-soap", options.dumpSoap,
               "print each SOAP request and answer on stderr, passwords, signature values and SPNEGO legs redacted");
  app.add_flag("--json", options.json, "print results as JSON");
  app.add_option("-o,--out", options.outFile, "write the token's XML to this file, - for stdout (default: stdout)");
}

std::string CommonOptionsHelp(const CLI::App& app) {
  std::ostringstream help;
  help << "Common options (before or after the subcommand):\n";
  // One line per option, skipping help and version: all its names, the type name for options that
  // take a value (flags have type size 0), any default, padded to 28 columns, then the description
  // and its environment variable.
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_name() == "--help" || option->get_name() == "--version") continue;
    std::string name = option->get_name(false, true);
    if (option->get_type_size() != 0) name += " " + option->get_type_name();
    if (!option->get_default_str().empty()) name += "=" + option->get_default_str();
    help << "  " << std::left << std::setw(28) << name << option->get_description();
    if (!option->get_envname().empty()) help << " (env " << option->get_envname() << ")";
    help << "\n";
  }
  return help.str();
}

}  // namespace Cli
