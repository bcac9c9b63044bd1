#ifndef TOOLS_CLI_DEMOREPORT_H
#define TOOLS_CLI_DEMOREPORT_H

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace Cli {

// The demo's report: one timed entry per operation with its outcome, in sections, and the tally;
// as text while it runs, or as one JSON document at the end.
class DemoReport {
 public:
  DemoReport(std::ostream& out, bool json) : _out(out), _json(json) {}

  // The facts of the run (STS URL, key directory) before its operations.
  void Start(const std::string& stsUrl, const std::string& keyDirectory);
  void Section(const std::string& title);
  // Runs `operation` and reports it under `name` with its time; the text it returns is shown
  // below, indented. A failure is reported and counted, not thrown.
  void Run(const std::string& name, const std::function<std::string()>& operation);
  void Finish();

  int GetFailureCount() const { return _failureCount; }

 private:
  std::ostream& _out;
  bool _json;
  nlohmann::json _document;
  std::string _section;
  int _runCount = 0;
  int _failureCount = 0;
};

}  // namespace Cli

#endif
