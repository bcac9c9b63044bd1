/*
 * Registers the subcommands that talk to the STS: acquire by password, acquire by certificate,
 * exchange, renew and validate-subject. Each AddX function declares CLI11 options that parse into
 * a shared Options struct and returns a Command. That command's action, run after parsing, opens
 * an StsConnection, starts one asynchronous service call with an AsyncResult callback, and waits
 * through AwaitExplained. Issued tokens go through PrintToken, which notes a shortened lifetime on
 * stderr before writing the token. A failure anywhere surfaces as an exception whose type decides
 * the exit code.
 */
#include "ServiceCommands.h"

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "AsyncResult.h"
#include "CommonOptions.h"
#include "ExitCodes.h"
#include "FaultExplanations.h"
#include "InputFiles.h"
#include "PasswordInput.h"
#include "StsConnection.h"
#include "TokenOutput.h"

namespace Cli {
namespace {

using TokenPointer = boost::shared_ptr<const SsoClient::SamlToken>;

// A hundred years: what an STS is asked for beyond that is a typing mistake.
const double kLongestLifetimeSec = 100.0 * 365 * 24 * 3600;

// Accepts lifetimes from 1 s up to about 3.15e9 s, a hundred 365-day years.
CLI::Validator Lifetime() { return SecondsBetween(1, kLongestLifetimeSec); }

// The XML 1.0 characters in UTF-8, without the control characters a user name never holds.
bool IsPrintableXmlText(const std::string& text) {
  // Decodes UTF-8 by hand one sequence at a time; a single malformed sequence rejects the whole
  // name.
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte fixes the sequence length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
    // 4; a continuation byte or 0xF8 to 0xFF gives 0.
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    // Rejects a bad lead byte and a sequence cut off by the end of the string.
    if (length == 0 || i + length > text.size()) return false;
    // Keeps the lead's payload bits: 0xFF >> 3 = 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      // Each following byte must be 10xxxxxx and adds six bits; e.g. C3 A9 gives (0x03 << 6) |
      // 0x29 = 0xE9, é.
      if ((next >> 6) != 0x2) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by length, smallest holds the least code point that needs that many bytes, which
    // rejects overlong forms such as C0 80 for NUL. The other tests exclude C0 controls, DEL,
    // surrogates, U+FFFE and U+FFFF, and values past U+10FFFF.
    if (code < smallest[length] || code < 0x20 || code == 0x7F || (code >= 0xD800 && code <= 0xDFFF) ||
        code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

// The value is never repeated: a user name mistyped into the password's place would show.
const CLI::Validator UserName(
    [](std::string& name) -> std::string {
      // CLI11 treats a non-empty returned string as a validation failure with that message; an
      // empty string lets the name pass.
      if (name.empty()) return "expected a user name such as alice@example.com, found an empty one";
      if (!IsPrintableXmlText(name)) {
        return "expected a user name of printable UTF-8 text, found control characters or bytes XML cannot carry";
      }
      return "";
    },
    "USER");

// Renewal and exchange prove the token's key: a bearer token has none.
const SsoClient::SamlToken& RequireHolderOfKey(const TokenPointer& token) {
  // Exchange and renew call this before any request, so a bearer token fails locally as usage (2)
  // rather than as an STS fault.
  if (token->GetConfirmationMethod() != SsoClient::SamlToken::CONFIRM_HOLDER_OF_KEY) {
    throw CliError("UsageError", kExitCodeUsage,
                   "expected a holder-of-key token in --token, found a bearer token, which has no key to prove");
  }
  return *token;
}

struct KeyOptions {
  std::string certificateFile;
  std::string keyFile;

  // required is true for commands that must prove a key (acquire-by-cert, exchange, renew) and
  // false for acquire; even when optional, LoadHolderOfKey rejects one file without the other.
  void AddTo(CLI::App* command, bool required) {
    command->add_option("--cert", certificateFile, "PEM certificate of the holder-of-key identity")
        ->check(CLI::ExistingFile)
        ->required(required);
    command->add_option("--key", keyFile, "PEM private key of that certificate (unencrypted)")
        ->check(CLI::ExistingFile)
        ->required(required);
  }
  // Yields none when neither path was given.
  boost::optional<SsoClient::HolderOfKeyConfig> Load() const { return LoadHolderOfKey(certificateFile, keyFile); }
};

struct TokenSpecOptions {
  long long lifetimeSec = 600;
  std::vector<std::string> audience;
  std::string delegateTo;
  bool renewable = false;
  bool delegable = false;
  bool bearer = false;

  void AddTo(CLI::App* command) {
    command->add_option("--lifetime", lifetimeSec, "requested token lifetime in seconds")
        ->capture_default_str()
        ->check(Lifetime());
    command->add_option("--audience", audience, "restrict the token to this audience URI (repeatable)");
    command->add_option("--delegate-to", delegateTo, "principal the token is delegated to");
    command->add_flag("--renewable", renewable, "ask for a renewable token");
    command->add_flag("--delegable", delegable, "ask for a token that may be delegated further");
    command->add_flag("--bearer", bearer, "ask for a bearer token even when --cert and --key are given");
  }

  SsoClient::TokenSpec ToTokenSpec() const {
    SsoClient::TokenSpec spec;
    spec.tokenLifetimeSec = lifetimeSec;
    spec.audienceRestriction.insert(audience.begin(), audience.end());
    // An empty --delegate-to leaves delegateTo unset rather than naming an empty principal.
    if (!delegateTo.empty()) spec.delegateTo = delegateTo;
    spec.renewable = renewable;
    spec.delegable = delegable;
    // --bearer forces a bearer token; otherwise CONFIRMATION_DEFAULT leaves the choice to the
    // library.
    spec.confirmation = bearer ? SsoClient::TokenSpec::CONFIRMATION_BEARER : SsoClient::TokenSpec::CONFIRMATION_DEFAULT;
    return spec;
  }
};

TokenPointer Issued(const TokenPointer& token) {
  // A completed call that carries no token becomes a failure with exit 1, so PrintToken never
  // dereferences null.
  if (!token) throw CliError("SsoException", kExitCodeOther, "expected a token in the STS's answer, found none");
  return token;
}

// Prints the token, and one line on stderr when the STS granted less than `requestedSec`.
int PrintToken(const TokenPointer& token, const CommonOptions& common, long long requestedSec) {
  const SsoClient::SamlToken& issued = *Issued(token);
  // The difference is divided by 1000000 to get seconds; e.g. a token valid from 09:00:00 to
  // 09:10:00 gives 600000000 / 1000000 = 600 s.
  const long long grantedSec = (issued.GetEndDate().GetUtcTime() - issued.GetStartDate().GetUtcTime()) / 1000000;
  // Only a shorter grant is noted; the token is still printed and the exit code stays 0.
  if (grantedSec < requestedSec) {
    std::cerr << "ssoclient: note: asked for a lifetime of " << requestedSec << " s, the STS granted " << grantedSec
              << " s (valid until " << issued.GetEndDate().ToString() << ")" << std::endl;
  }
  WriteTokenResult(issued, common, std::cout);
  return kExitCodeOk;
}

Command AddAcquire(CLI::App& app, const CommonOptions& common) {
  struct Options {
    std::string user;
    std::string passwordFile;
    KeyOptions keys;
    TokenSpecOptions spec;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(
      "acquire", "acquire a token for a user; the password comes from a prompt, stdin or --password-file");
  // UserName runs at parse time, so a bad name fails before any connection is made.
  command->add_option("--user", options->user, "user name, e.g. alice@example.com")->required()->check(UserName);
  command->add_option("--password-file", options->passwordFile, "read the password from the first line of this file")
      ->check(CLI::ExistingFile);
  options->keys.AddTo(command, false);
  options->spec.AddTo(command);
  return {command, [options, &common] {
            // The connection, with its --cert/--key pair, is built before the password is read, so
            // a bad pair fails before the user is prompted.
            const StsConnection sts(common, options->keys.Load());
            const std::string password = ReadPassword(options->user, options->passwordFile);
            AsyncResult<TokenPointer> result;
            // result.Callback() gives the library the completion target that AwaitExplained then
            // blocks on.
            sts.Service().AcquireTokenAsync(options->user, password, options->spec.ToTokenSpec(), result.Callback());
            // No token is presented, so an InvalidRequest fault is explained as bad credentials
            // (3).
            return PrintToken(AwaitExplained(sts, result, nullptr), common, options->spec.lifetimeSec);
          }};
}

Command AddAcquireByCertificate(CLI::App& app, const CommonOptions& common) {
  struct Options {
    KeyOptions keys;
    TokenSpecOptions spec;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand("acquire-by-cert", "acquire a token for the holder of a certificate");
  options->keys.AddTo(command, true);
  options->spec.AddTo(command);
  return {command, [options, &common] {
            const StsConnection sts(common, options->keys.Load());
            AsyncResult<TokenPointer> result;
            // Only the spec is passed; the identity to prove comes from the holder-of-key config
            // given to StsConnection.
            sts.Service().AcquireTokenByCertificateAsync(options->spec.ToTokenSpec(), result.Callback());
            return PrintToken(AwaitExplained(sts, result, nullptr), common, options->spec.lifetimeSec);
          }};
}

Command AddExchange(CLI::App& app, const CommonOptions& common) {
  struct Options {
    std::string tokenFile;
    KeyOptions keys;
    TokenSpecOptions spec;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command =
      app.add_subcommand("exchange", "exchange a holder-of-key token for a new one, e.g. to delegate it");
  command->add_option("--token", options->tokenFile, "file of the token to exchange, - for stdin")
      ->required()
      ->check(ExistingFileOrStandardInput);
  options->keys.AddTo(command, true);
  options->spec.AddTo(command);
  return {command, [options, &common] {
            const StsConnection sts(common, options->keys.Load());
            const TokenPointer token = sts.LoadToken(options->tokenFile);
            RequireHolderOfKey(token);
            AsyncResult<TokenPointer> result;
            sts.Service().AcquireTokenByTokenAsync(token, options->spec.ToTokenSpec(), result.Callback());
            // Passing the token lets a refusal show its validity window and count as an invalid
            // token (4).
            return PrintToken(AwaitExplained(sts, result, token.get()), common, options->spec.lifetimeSec);
          }};
}

Command AddRenew(CLI::App& app, const CommonOptions& common) {
  struct Options {
    std::string tokenFile;
    KeyOptions keys;
    long long lifetimeSec = 600;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand("renew", "renew a renewable holder-of-key token");
  command->add_option("--token", options->tokenFile, "file of the token to renew, - for stdin")
      ->required()
      ->check(ExistingFileOrStandardInput);
  options->keys.AddTo(command, true);
  command->add_option("--lifetime", options->lifetimeSec, "lifetime of the renewed token in seconds")
      ->capture_default_str()
      ->check(Lifetime());
  return {command, [options, &common] {
            const StsConnection sts(common, options->keys.Load());
            const TokenPointer token = sts.LoadToken(options->tokenFile);
            RequireHolderOfKey(token);
            AsyncResult<TokenPointer> result;
            // Renewal takes only a lifetime, not a full spec, so this command offers no audience,
            // delegation or bearer options.
            sts.Service().RenewTokenAsync(token, options->lifetimeSec, result.Callback());
            return PrintToken(AwaitExplained(sts, result, token.get()), common, options->lifetimeSec);
          }};
}

Command AddValidateSubject(CLI::App& app, const CommonOptions& common) {
  auto tokenFile = std::make_shared<std::string>();
  CLI::App* command =
      app.add_subcommand("validate-subject", "ask the STS whether a token's subject is still valid (exit 4 if not)");
  command->add_option("--token", *tokenFile, "file of the token, - for stdin")
      ->required()
      ->check(ExistingFileOrStandardInput);
  return {command, [tokenFile, &common] {
            // No holder-of-key identity is passed, because validating a subject proves no key.
            const StsConnection sts(common, boost::none);
            const TokenPointer token = sts.LoadToken(*tokenFile);
            AsyncResult<boost::optional<bool>> result;
            sts.Service().ValidateSubjectAsync(token, result.Callback());
            // An answer without a value counts as not valid.
            const bool valid = AwaitExplained(sts, result, token.get()).value_or(false);
            if (common.json) {
              // The verdict is printed before the throw below, so the output shows it even when
              // the exit code is 4.
              std::cout << nlohmann::json{{"subjectValid", valid}}.dump() << std::endl;
            } else {
              std::cout << "subject valid: " << (valid ? "yes" : "no") << std::endl;
            }
            if (!valid) {
              throw CliError("InvalidSubject", kExitCodeInvalidToken,
                             "the STS no longer holds the token's subject valid");
            }
            return kExitCodeOk;
          }};
}

}  // namespace

// The subcommands are registered in this order, which is the order CLI11 lists them in the app's
// help.
std::vector<Command> AddServiceCommands(CLI::App& app, const CommonOptions& common) {
  return {AddAcquire(app, common), AddAcquireByCertificate(app, common), AddExchange(app, common),
          AddRenew(app, common), AddValidateSubject(app, common)};
}

}  // namespace Cli
