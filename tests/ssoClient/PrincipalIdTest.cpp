/*
 * Tests PrincipalId equality, which compares name and domain each on its own and ignores case for
 * ASCII letters only, the debug-build assertions that refuse an empty name or domain, and
 * ParseGroupIdentity, which splits a "DOMAIN\name" value at its first backslash. A value without a
 * backslash, or with nothing on either side of the first one, makes ParseGroupIdentity throw a
 * ParseException that quotes the whole input.
 */
#include <gtest/gtest.h>

#include "ssoClient/Exceptions.h"
#include "ssoClient/PrincipalId.h"
#include "tamber/TableSupport.h"

namespace SsoClient {
namespace {

// Each row is checked in both directions and through both operators, so an asymmetric comparison
// or an operator!= that disagrees with operator== fails.
TEST(PrincipalIdTest, ComparesIgnoringAsciiCase) {
  const struct {
    const char* name;
    PrincipalId left;
    PrincipalId right;
    bool equal;
  } rows[] = {{"case differs", {"Alice", "EXAMPLE.com"}, {"aLICE", "example.COM"}, true},
              {"name and domain swapped", {"alice", "example"}, {"example", "alice"}, false},
              {"other name", {"alice", "example"}, {"alicia", "example"}, false},
              {"other domain", {"alice", "example"}, {"alice", "example.com"}, false},
              {"name moved into domain", {"ab", "c"}, {"a", "bc"}, false},
              // Upper-casing is ASCII only: e-acute and E-acute stay different.
              {"non-ASCII case", {"jos\xC3\xA9", "example"}, {"JOS\xC3\x89", "example"}, false}};
  // The "name moved into domain" row shows that the two parts are compared on their own, not as
  // one joined string.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.equal, row.left == row.right);
    EXPECT_EQ(row.equal, row.right == row.left);
    EXPECT_EQ(!row.equal, row.left != row.right);
  }
}

#ifndef NDEBUG
// The assertions exist only when NDEBUG is not defined, so the death test is built under the same
// condition.
TEST(PrincipalIdDeathTest, EmptyPartsBreakTheContract) {
  // The expected text is a regex matched against the assertion's output, hence the escaped
  // parentheses.
  EXPECT_DEATH(PrincipalId("", "example"), "!name.empty\\(\\)");
  EXPECT_DEATH(PrincipalId("alice", ""), "!domain.empty\\(\\)");
}
#endif

TEST(ParseGroupIdentityTest, SplitsAtTheFirstBackslashAndQuotesAWholeBadValue) {
  const std::pair<const char*, const char*> parsed[] = {
      {"EXAMPLE\\Domain Users", "{Name: Domain Users; Domain:EXAMPLE}"},
      {"EXAMPLE\\ops\\admins", "{Name: ops\\admins; Domain:EXAMPLE}"},
      {"example.com\\\\", "{Name: \\; Domain:example.com}"}};
  // The third row's input is "example.com" followed by two backslashes: the first one splits, so
  // the name is a single backslash.
  for (const auto& row : parsed) EXPECT_EQ(row.second, ParseGroupIdentity(row.first).ToString());
  // A leading backslash leaves the domain empty even when a later backslash follows, as in the
  // last value.
  for (const std::string bad : {"", "Domain Users", "\\Domain Users", "EXAMPLE\\", "\\", "\\EXAMPLE\\Domain Users"}) {
    EXPECT_EQ("Failed to parse Group Identity value: `" + bad + "'; domain or group missing",
              TamberTest::MessageOf<ParseException>([&] { ParseGroupIdentity(bad); }));
  }
}

}  // namespace
}  // namespace SsoClient
