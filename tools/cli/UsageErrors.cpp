/*
 * Turns a refused command line into one error line on stderr and the usage exit code.
 * ReportUsageError first finds which subcommand the parser reached, then looks at the leftover
 * arguments. The first leftover beginning with "--" is reported as an unknown option of that
 * subcommand. Otherwise, when no subcommand was reached, the first leftover is reported as an
 * unknown subcommand. Failing both, the parser's own message is used. Suggestion compares the bad
 * word with the known names through the edit distance of Distance and offers the closest one.
 */
#include "UsageErrors.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace Cli {
namespace {

// Edits needed to turn one word into the other.
size_t Distance(const std::string& a, const std::string& b) {
  // A single row of the edit-distance table is reused for each character of a; row[j] starts as j,
  // the cost of building b's first j characters from nothing.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal keeps the previous row's value at j-1 before it is overwritten, which is the cost
    // of a match or substitution.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // This is the cheapest of deletion, insertion and substitution, where a substitution is free
      // on equal characters: "--verbos" against "--verbose" ends at 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "; did you mean 'X'?" for the closest known word within two edits, or "".
std::string Suggestion(const std::string& word, const std::vector<std::string>& known) {
  std::string best;
  // Starting at 3 admits only candidates at distance 0, 1 or 2, and the strict < keeps the first
  // of equally close candidates.
  size_t bestDistance = 3;
  for (const std::string& candidate : known) {
    const size_t distance = Distance(word, candidate);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  return best.empty() ? "" : "; did you mean '" + best + "'?";
}

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  // The loop climbs from app through its parents, so options declared on enclosing commands are
  // offered as well, each long name prefixed with "--".
  for (const CLI::App* scope = &app; scope != nullptr; scope = scope->get_parent()) {
    for (const CLI::Option* option : scope->get_options()) {
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
  }
  return names;
}

const CLI::App* ParsedSubcommand(const CLI::App& app) {
  // This is the first subcommand the parser marked as parsed, or null when it reached none.
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->parsed()) return command;
  }
  return nullptr;
}

}  // namespace

ExitCode ReportUsageError(const CLI::App& app, const CLI::ParseError& error) {
  const CLI::App* command = ParsedSubcommand(app);
  const std::vector<std::string> extras = app.remaining(true);
  // An option's name is shown up to any "=": the value may be a secret.
  for (const std::string& extra : extras) {
    // Only the first word beginning with "--" is reported, and the function returns at once.
    if (extra.rfind("--", 0) != 0) continue;
    // Without '=', find gives npos and substr keeps the whole word; "--pasword=x" gives
    // "--pasword".
    const std::string name = extra.substr(0, extra.find('='));
    const std::string where = command != nullptr ? " of " + command->get_name() : "";
    ReportError(std::cerr, "UsageError",
                "unknown option '" + name + "'" + where + Suggestion(name, OptionNames(command ? *command : app)) +
                    " (see --help)");
    return kExitCodeUsage;
  }
  // With no parsed subcommand, the first leftover word is taken as a mistyped subcommand name.
  if (command == nullptr && !extras.empty()) {
    std::vector<std::string> names;
    for (const CLI::App* subcommand : app.get_subcommands({})) names.push_back(subcommand->get_name());
    ReportError(std::cerr, "UsageError",
                "unknown subcommand '" + extras.front() + "'" + Suggestion(extras.front(), names) + " (see --help)");
    return kExitCodeUsage;
  }
  // Other words are not repeated: one may be a password.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    ReportError(std::cerr, "ExtrasError",
                "expected no further arguments, found some (see --help; passwords are never arguments)");
  } else {
    ReportError(std::cerr, error.get_name(), error.what());
  }
  return kExitCodeUsage;
}

}  // namespace Cli
