#ifndef TESTS_CLI_CLIPROCESS_H
#define TESTS_CLI_CLIPROCESS_H

// Runs the built ssoclient tool as a child process; files for its arguments; the lines it printed.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "tools/cli/TemporaryDirectory.h"

namespace CliTest {

using CliResult = TestSupport::ProcessResult;

inline CliResult RunCli(const std::vector<std::string>& arguments, const std::string& input = "") {
  return TestSupport::RunProgram(SSOCLIENT_BINARY_DIR "/tools/cli/ssoclient", arguments, input);
}

// A path for a file of this test process, in a private directory removed when the process ends
// (the files hold passwords and tokens).
inline std::string TempPath(const std::string& name) {
  static const Cli::TemporaryDirectory directory("ssoclient-cli-");
  return directory.File(name);
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace CliTest

#endif
