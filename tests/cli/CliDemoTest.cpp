// demo: every operation against its own development STS, in one run, as text and as JSON.

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliProcess.h"

namespace {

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

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(CliDemo, RunsAndNamesEveryOperationThenRemovesItsKeys) {
  const CliTest::CliResult result = CliTest::RunCli({"demo"});
  ASSERT_EQ(0, result.exitCode) << result.out << result.err;
  for (const std::string& operation : kOperations) {
    SCOPED_TRACE(operation);
    const size_t at = result.out.find("\n  " + operation + " ");
    ASSERT_NE(at, std::string::npos) << result.out;
    const std::string entry = result.out.substr(at + 1, result.out.find('\n', at + 1) - at - 1);
    EXPECT_TRUE(EndsWith(entry, " ms  ok")) << entry;
  }
  EXPECT_NE(result.out.find("\n16 of 16 operations succeeded\n"), std::string::npos) << result.out;

  const std::string marker = "fresh keys in ";
  const size_t at = result.out.find(marker);
  ASSERT_NE(at, std::string::npos) << result.out;
  const std::string directory = result.out.substr(at + marker.size(), result.out.find('\n', at) - at - marker.size());
  EXPECT_NE(0, access(directory.c_str(), F_OK)) << directory << " is left behind";
}

TEST(CliDemo, JsonIsOneDocumentWithEveryOperation) {
  const CliTest::CliResult result = CliTest::RunCli({"demo", "--json"});
  ASSERT_EQ(0, result.exitCode) << result.err;
  const nlohmann::json report = nlohmann::json::parse(result.out);
  EXPECT_EQ(16, report["succeeded"]);
  EXPECT_EQ(16, report["total"]);
  ASSERT_EQ(16u, report["operations"].size());
  for (size_t i = 0; i < kOperations.size(); ++i) {
    EXPECT_EQ(kOperations[i], report["operations"][i]["name"]);
    EXPECT_EQ(true, report["operations"][i]["ok"]) << report["operations"][i];
  }
}

}  // namespace
