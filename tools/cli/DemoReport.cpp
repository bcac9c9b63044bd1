/*
 * Collects timed outcomes of demo operations and writes them either as aligned text lines while
 * each one runs, or as one JSON document at Finish. Start, Section, Run and Finish are meant to be
 * called in that order. In JSON mode, Start creates the document with the empty operations array
 * that Run appends to, and Finish adds the tally. Section only sets the label stamped on later
 * entries, and Run catches any std::exception from an operation so that it is counted rather than
 * propagated.
 */
#include "DemoReport.h"

#include <chrono>
#include <iomanip>
#include <sstream>

#include "ExitCodes.h"

namespace Cli {
namespace {

// Prefixes each line of text with six spaces so it sits under the operation's line; empty text
// writes nothing, and a trailing newline adds no empty line.
void WriteIndented(std::ostream& out, const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out << "      " << line << "\n";
}

}  // namespace

void DemoReport::Start(const std::string& stsUrl, const std::string& keyDirectory) {
  if (_json) {
    _document = {{"sts", stsUrl}, {"keyDirectory", keyDirectory}, {"operations", nlohmann::json::array()}};
  } else {
    _out << "Development STS at " << stsUrl << ", fresh keys in " << keyDirectory << "\n";
  }
}

void DemoReport::Section(const std::string& title) {
  _section = title;
  if (!_json) _out << "\n" << title << "\n";
}

void DemoReport::Run(const std::string& name, const std::function<std::string()>& operation) {
  ++_runCount;
  std::string details;
  std::string failure;
  const auto start = std::chrono::steady_clock::now();
  try {
    details = operation();
  } catch (const std::exception& error) {
    failure = ClassNameOf(error) + ": " + error.what();
  }
  // The timing covers only the operation, not the reporting that follows.
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  if (!failure.empty()) ++_failureCount;

  if (_json) {
    _document["operations"].push_back({{"section", _section},
                                       {"name", name},
                                       {"ms", elapsed.count()},
                                       {"ok", failure.empty()},
                                       {failure.empty() ? "details" : "error", failure.empty() ? details : failure}});
    return;
  }
  // The name is padded to 44 columns and the time is right-aligned in 9 with one decimal, e.g.
  // 12.345 ms prints as "     12.3 ms  ok".
  _out << "  " << std::left << std::setw(44) << name << std::right << std::setw(9) << std::fixed << std::setprecision(1)
       << elapsed.count() << " ms  " << (failure.empty() ? "ok" : "FAILED") << "\n";
  WriteIndented(_out, failure.empty() ? details : failure);
  // Flushed after each entry so progress shows while later operations still run.
  _out.flush();
}

void DemoReport::Finish() {
  const int succeeded = _runCount - _failureCount;
  if (_json) {
    _document["succeeded"] = succeeded;
    _document["total"] = _runCount;
    // In JSON mode nothing was written before this point, so the whole report appears here at
    // once.
    _out << _document.dump(2) << "\n";
  } else {
    _out << "\n" << succeeded << " of " << _runCount << " operations succeeded\n";
  }
  _out.flush();
}

}  // namespace Cli
