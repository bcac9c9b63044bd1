#include <gtest/gtest.h>

#include "ssoClient/Exceptions.h"
#include "ssoClient/PrincipalId.h"

namespace SsoClient {
namespace {

struct EqualityCase {
  const char* label;
  PrincipalId left;
  PrincipalId right;
  bool equal;
};

class PrincipalIdEqualityTest : public testing::TestWithParam<EqualityCase> {};

TEST_P(PrincipalIdEqualityTest, ComparesIgnoringAsciiCase) {
  const EqualityCase& row = GetParam();
  SCOPED_TRACE(row.label);
  EXPECT_EQ(row.equal, row.left == row.right);
  EXPECT_EQ(row.equal, row.right == row.left);
  EXPECT_EQ(!row.equal, row.left != row.right);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrincipalIdEqualityTest,
    testing::Values(EqualityCase{"identical", {"alice", "example.com"}, {"alice", "example.com"}, true},
                    EqualityCase{"case differs", {"Alice", "EXAMPLE.com"}, {"aLICE", "example.COM"}, true},
                    EqualityCase{"name and domain swapped", {"alice", "example"}, {"example", "alice"}, false},
                    EqualityCase{"other name", {"alice", "example"}, {"alicia", "example"}, false},
                    EqualityCase{"other domain", {"alice", "example"}, {"alice", "example.com"}, false},
                    EqualityCase{"name moved into domain", {"ab", "c"}, {"a", "bc"}, false},
                    // Upper-casing is ASCII only: e-acute and E-acute stay different.
                    EqualityCase{"non-ASCII case", {"jos\xC3\xA9", "example"}, {"JOS\xC3\x89", "example"}, false}));

#ifndef NDEBUG
TEST(PrincipalIdDeathTest, EmptyPartsBreakTheContract) {
  EXPECT_DEATH(PrincipalId("", "example"), "!name.empty\\(\\)");
  EXPECT_DEATH(PrincipalId("alice", ""), "!domain.empty\\(\\)");
}
#endif

TEST(ParseGroupIdentityTest, SplitsAtTheFirstBackslashAndQuotesAWholeBadValue) {
  const std::pair<std::string, std::string> rows[] = {{"EXAMPLE\\Domain Users", "{Name: Domain Users; Domain:EXAMPLE}"},
                                                      {"EXAMPLE\\ops\\admins", "{Name: ops\\admins; Domain:EXAMPLE}"},
                                                      {"d\\g", "{Name: g; Domain:d}"},
                                                      {"example.com\\\\", "{Name: \\; Domain:example.com}"},
                                                      {"", ""},
                                                      {"Domain Users", ""},
                                                      {"\\Domain Users", ""},
                                                      {"EXAMPLE\\", ""},
                                                      {"\\", ""},
                                                      {"\\EXAMPLE\\Domain Users", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    try {
      EXPECT_EQ(row.second, ParseGroupIdentity(row.first).ToString());
    } catch (const ParseException& e) {
      EXPECT_EQ("", row.second);
      EXPECT_EQ("Failed to parse Group Identity value: `" + row.first + "'; domain or group missing", e.what());
    }
  }
}

}  // namespace
}  // namespace SsoClient
