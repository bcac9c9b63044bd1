// demo: every operation against its own development STS, in one run, as text and as JSON.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliProcess.h"

namespace {

// The names the demo must report, in the order its JSON lists them; there are 16.
const std::vector<std::string> kOperations = {"AcquireToken (bearer)",
                                              "AcquireToken (holder-of-key)",
                                              "AcquireTokenByCertificate",
                                              "AcquireTokenByToken (delegated)",
                                              "RenewToken",
                                              "ValidateSubject",
                                              "AcquireTokenByGSS",
                                              "AcquireTokenAsync",
                                              "AcquireTokenByCertificateAsync",
                                              "AcquireTokenByTokenAsync (delegated)",
                                              "RenewTokenAsync",
                                              "ValidateSubjectAsync",
                                              "AcquireTokenByGssAsync",
                                              "TokenCache (1000 GetToken calls on 8 threads)",
                                              "TokenCache (background renewal)",
                                              "CreateSamlToken (relying party)"};

TEST(CliDemo, RunsAndNamesEveryOperationThenRemovesItsKeys) {
  const CliTest::CliResult result = CliTest::RunCli({"demo"});
  ASSERT_EQ(0, result.exitCode) << result.out << result.err;
  const std::vector<std::string> lines = CliTest::Lines(result.out);
  for (const std::string& operation : kOperations) {
    SCOPED_TRACE(operation);
    const auto entry = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      // rfind at position 0 is a prefix test. The leading two spaces and the trailing space keep
      // "RenewToken" from matching the "RenewTokenAsync" line.
      return line.rfind("  " + operation + " ", 0) == 0;
    });
    ASSERT_NE(lines.end(), entry) << result.out;
    // Every operation line must end with its time in milliseconds followed by "ok".
    EXPECT_EQ(" ms  ok", entry->substr(entry->size() - 7)) << *entry;
  }
  // The summary is the last line of the text output.
  EXPECT_EQ("16 of 16 operations succeeded", lines.back()) << result.out;

  const std::string marker = "fresh keys in ";
  const size_t at = result.out.find(marker);
  ASSERT_NE(std::string::npos, at) << result.out;
  // The directory runs from just after the marker to the end of that line. Its length is the
  // newline's position less the marker's start and length.
  const std::string directory = result.out.substr(at + marker.size(), result.out.find('\n', at) - at - marker.size());
  // access returns nonzero when the path does not exist, which shows the demo deleted its keys.
  EXPECT_NE(0, access(directory.c_str(), F_OK)) << directory << " is left behind";
}

TEST(CliDemo, JsonIsOneDocumentWithEveryOperation) {
  const CliTest::CliResult result = CliTest::RunCli({"demo", "--json"});
  ASSERT_EQ(0, result.exitCode) << result.err;
  // parse throws unless the whole of stdout is one JSON document, which fails the test.
  const nlohmann::json report = nlohmann::json::parse(result.out);
  EXPECT_EQ(16, report["succeeded"]);
  EXPECT_EQ(16, report["total"]);
  ASSERT_EQ(16u, report["operations"].size());
  for (size_t i = 0; i < kOperations.size(); ++i) {
    // Positions must match, so the JSON keeps the same operation order as kOperations.
    EXPECT_EQ(kOperations[i], report["operations"][i]["name"]);
    EXPECT_EQ(true, report["operations"][i]["ok"]) << report["operations"][i];
  }
}

}  // namespace
