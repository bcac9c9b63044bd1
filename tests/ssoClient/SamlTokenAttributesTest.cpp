#include <gtest/gtest.h>

#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlConstants.h"
#include "ssoClient/SamlTokenAttributes.h"
#include "support/FixedClock.h"
#include "support/TestTokens.h"

namespace SsoClient {
namespace {

using TokenIssuer::AttributeRecord;
using TokenIssuer::TokenRecord;

// The outcome of `call` as text: its value, or the message of the ParseException it raised.
template <class Call>
std::string Outcome(const Call& call) {
  try {
    return call();
  } catch (const ParseException& e) {
    return std::string("ParseException: ") + e.what();
  }
}

TEST(NameIdTest, SplitsAUpnAtTheLastAtSignAndRefusesEverythingElse) {
  const std::string upn = Saml::kUpnFormat;
  const std::string notUpn = "ParseException: Failed to parse the UPN NameID: `";
  const std::string formats = "ParseException: Invalid or unsupported NameId format '";
  const struct {
    std::string format;
    const char* value;
    std::string outcome;
  } rows[] = {
      {upn, "alice@example.com", "alice|example.com"},
      {upn, "a@b@example.com", "a@b|example.com"},
      {"urn:oasis:names:tc:SAML:1.1:nameid-format:unspecified", "alice@example.com",
       formats + "urn:oasis:names:tc:SAML:1.1:nameid-format:unspecified'"},
      {"http://schemas.xmlsoap.org/claims/upn", "a@b", formats + "http://schemas.xmlsoap.org/claims/upn'"},
      {upn, "alice", notUpn + "alice'; name or domain part is missing."},
      {upn, "@example.com", notUpn + "@example.com'; name or domain part is missing."},
      {upn, "alice@", notUpn + "alice@'; name or domain part is missing."},
      {upn, "", notUpn + "'; name or domain part is missing."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(row.outcome, Outcome([&] {
                const PrincipalId principal = ParseSamlNameId(NameIDType{row.format, row.value});
                return principal.name + "|" + principal.domain;
              }));
  }
}

AttributeType Attribute(const std::string& name, const std::vector<std::string>& values) {
  return AttributeType{name, "urn:oasis:names:tc:SAML:2.0:attrname-format:uri", "", values};
}

// Each attribute is recognised by its URI in TokenAttributesTest below; these show the exact,
// case-sensitive match and the values that token rows cannot vary cheaply.
TEST(AttributeValuesTest, UrisMatchExactlyAndValuesReadAsDocumented) {
  EXPECT_FALSE(
      SamlAttributeIsGivenName(Attribute("HTTP://schemas.xmlsoap.org/ws/2005/05/identity/claims/givenname", {})));
  EXPECT_EQ("", ParsePrincipalNameAttribute(Attribute(Saml::kAttributeGivenName, {})));
  EXPECT_EQ("Alice", ParsePrincipalNameAttribute(Attribute(Saml::kAttributeGivenName, {"Alice", "Bob"})));

  // isSolution: only "true" in any case is true; no value or two are refused (see the token rows).
  const std::pair<std::vector<std::string>, bool> solutions[] = {
      {{"true"}, true},   {{"TRUE"}, true},   {{"True"}, true}, {{"1"}, false},
      {{"false"}, false}, {{" true"}, false}, {{""}, false}};
  for (const auto& row : solutions) {
    SCOPED_TRACE(row.first[0]);
    EXPECT_EQ(row.second, ParseIsSolutionAttribute(Attribute(Saml::kAttributeIsSolution, row.first)));
  }
}

// ---- What a token's attributes give ----------------------------------------------------------

class TokenAttributesTest : public ::testing::Test {
 protected:
  static boost::shared_ptr<const SamlToken> Token(const TokenRecord& record) {
    return CreateSamlToken(TestSupport::IssueTestToken(record), TestSupport::TrustedCertificates());
  }

  TestSupport::FixedClock _clock{"2027-06-01T10:00:00Z"};
};

TEST_F(TokenAttributesTest, NoAttributesGiveEmptyNamesNoGroupsAndNoSolution) {
  const auto token = Token(TokenRecord());
  std::pair<std::string, std::string> fullName("x", "y");
  token->GetFullName(fullName);
  EXPECT_EQ(std::make_pair(std::string(), std::string()), fullName);
  std::vector<PrincipalId> groups{PrincipalId("stale", "entry")};
  token->GetGroups(groups);
  EXPECT_TRUE(groups.empty());
  EXPECT_FALSE(token->IsSolution());
}

TEST_F(TokenAttributesTest, GroupsAccumulateInOrderAndTheLastNameAttributeWins) {
  TokenRecord record;
  record.groups = {"EXAMPLE\\Users", "EXAMPLE\\A\\B"};
  record.givenName = "First";
  record.surname = "Surname";
  record.isSolution = false;
  record.otherAttributes = {
      AttributeRecord{Saml::kAttributeGroupIdentity, {"OTHER\\Admins"}},
      AttributeRecord{Saml::kAttributeGivenName, {"Second"}}, AttributeRecord{Saml::kAttributeIsSolution, {"TRUE"}},
      AttributeRecord{Saml::kAttributeGroupIdentity, {}}, AttributeRecord{"urn:example:ignored", {"x", "y"}}};
  const auto token = Token(record);
  std::vector<PrincipalId> groups;
  token->GetGroups(groups);
  std::vector<std::string> names;
  for (const PrincipalId& group : groups) names.push_back(group.ToString());
  EXPECT_EQ((std::vector<std::string>{"{Name: Users; Domain:EXAMPLE}", "{Name: A\\B; Domain:EXAMPLE}",
                                      "{Name: Admins; Domain:OTHER}"}),
            names);
  std::pair<std::string, std::string> fullName;
  token->GetFullName(fullName);
  EXPECT_EQ(std::make_pair(std::string("Second"), std::string("Surname")), fullName);
  EXPECT_TRUE(token->IsSolution());
}

// A bad group value is refused by ParseGroupIdentity (PrincipalIdTest); here a bad later one refuses
// the whole token.
TEST_F(TokenAttributesTest, MalformedValuesRefuseTheToken) {
  const std::pair<AttributeRecord, const char*> rows[] = {
      {{Saml::kAttributeGroupIdentity, {"EXAMPLE\\Users", "EXAMPLE\\"}},
       "Failed to parse Group Identity value: `EXAMPLE\\'; domain or group missing"},
      {{Saml::kAttributeIsSolution, {}}, "No value found for attribute isSolution."},
      {{Saml::kAttributeIsSolution, {"true", "false"}}, "More than one value found for attribute isSolution."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.second);
    TokenRecord record;
    record.otherAttributes = {row.first};
    EXPECT_EQ(std::string("ParseException: ") + row.second, Outcome([&] { return Token(record)->GetId(); }));
  }
}

}  // namespace
}  // namespace SsoClient
