/*
 * Tests how SAML NameIDs and token attributes are read: ParseSamlNameId splits a UPN into name and
 * domain, each attribute reader matches its attribute by URI, and a whole token collects groups, a
 * full name and the solution flag. Token tests fill a TokenRecord, let TestSupport::TrustedToken
 * issue and parse it, then read the result back through the token's getters. Refusals are compared
 * by their exact ParseException text, as returned by TamberTest::MessageOf.
 */
#include <gtest/gtest.h>

#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlConstants.h"
#include "ssoClient/SamlTokenAttributes.h"
#include "support/FixedClock.h"
#include "support/TestTokens.h"
#include "tamber/TableSupport.h"

namespace SsoClient {
namespace {

using TokenIssuer::AttributeRecord;
using TokenIssuer::TokenRecord;

TEST(NameIdTest, SplitsAUpnAtTheLastAtSignAndRefusesEverythingElse) {
  const std::string upn = Saml::kUpnFormat;
  // Each row pairs an input with its expected name and domain joined by '|', so one comparison
  // checks both parts.
  const std::pair<const char*, const char*> upns[] = {{"alice@example.com", "alice|example.com"},
                                                      {"a@b@example.com", "a@b|example.com"}};
  for (const auto& row : upns) {
    const PrincipalId principal = ParseSamlNameId(NameIDType{upn, row.first});
    EXPECT_EQ(row.second, principal.name + "|" + principal.domain);
  }
  // These values have no name before the '@', no domain after it, or no '@' at all.
  for (const std::string value : {"alice", "@example.com", "alice@"}) {
    EXPECT_EQ("Failed to parse the UPN NameID: `" + value + "'; name or domain part is missing.",
              TamberTest::MessageOf<ParseException>([&] {
                ParseSamlNameId(NameIDType{upn, value});
              }));
  }
  // Both formats carry "a@b", which is a well-formed UPN, so the refusal comes from the format
  // alone.
  for (const std::string format :
       {"urn:oasis:names:tc:SAML:1.1:nameid-format:unspecified", "http://schemas.xmlsoap.org/claims/upn"}) {
    EXPECT_EQ("Invalid or unsupported NameId format '" + format + "'", TamberTest::MessageOf<ParseException>([&] {
                ParseSamlNameId(NameIDType{format, "a@b"});
              }));
  }
}

// Every attribute built here has the URI name format, an empty third field and the given values.
AttributeType Attribute(const std::string& name, const std::vector<std::string>& values) {
  return AttributeType{name, "urn:oasis:names:tc:SAML:2.0:attrname-format:uri", "", values};
}

// Each attribute is recognised by its URI in TokenAttributesTest below; these show the exact,
// case-sensitive match and the values that token rows cannot vary cheaply.
TEST(AttributeValuesTest, UrisMatchExactlyAndValuesReadAsDocumented) {
  // The given-name URI with its scheme in capitals is not recognised, so URI matching is
  // case-sensitive.
  EXPECT_FALSE(
      SamlAttributeIsGivenName(Attribute("HTTP://schemas.xmlsoap.org/ws/2005/05/identity/claims/givenname", {})));
  // A given-name attribute with no values reads as the empty string, and with several values it
  // reads as the first one.
  EXPECT_EQ("", ParsePrincipalNameAttribute(Attribute(Saml::kAttributeGivenName, {})));
  EXPECT_EQ("Alice", ParsePrincipalNameAttribute(Attribute(Saml::kAttributeGivenName, {"Alice", "Bob"})));

  // isSolution: only "true" in any case is true; no value or two are refused (see the token rows).
  const std::pair<std::vector<std::string>, bool> solutions[] = {
      {{"true"}, true},   {{"TRUE"}, true},   {{"True"}, true}, {{"1"}, false},
      {{"false"}, false}, {{" true"}, false}, {{""}, false}};
  for (const auto& row : solutions) {
    // Every row has exactly one value, so row.first[0] always exists and labels a failing row.
    SCOPED_TRACE(row.first[0]);
    EXPECT_EQ(row.second, ParseIsSolutionAttribute(Attribute(Saml::kAttributeIsSolution, row.first)));
  }
}

// ---- What a token's attributes give ----------------------------------------------------------

class TokenAttributesTest : public ::testing::Test {
 protected:
  // Pins the clock to one instant for every token built by these tests.
  TestSupport::FixedClock _clock{"2027-06-01T10:00:00Z"};
};

// The record's groups come first and keep their order, then the group-identity attribute's values
// follow; the empty group attribute adds nothing; the later given-name attribute replaces "First";
// the attribute with the unknown URI is ignored.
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
  // Issuing and parsing happen here, so a refused attribute raises from this call.
  const auto token = TestSupport::TrustedToken(record);
  std::vector<PrincipalId> groups;
  token->GetGroups(groups);
  std::vector<std::string> names;
  // The domain is the text before the first backslash: "EXAMPLE\A\B" gives the name "A\B" and the
  // domain EXAMPLE.
  for (const PrincipalId& group : groups) names.push_back(group.ToString());
  EXPECT_EQ((std::vector<std::string>{"{Name: Users; Domain:EXAMPLE}", "{Name: A\\B; Domain:EXAMPLE}",
                                      "{Name: Admins; Domain:OTHER}"}),
            names);
  std::pair<std::string, std::string> fullName;
  token->GetFullName(fullName);
  // The surname stays as the record set it, because no attribute overrides it.
  EXPECT_EQ(std::make_pair(std::string("Second"), std::string("Surname")), fullName);
  // The value is true after the "TRUE" attribute, even though the record sets isSolution to false.
  EXPECT_TRUE(token->IsSolution());
}

// A bad group value is refused by ParseGroupIdentity (PrincipalIdTest); here a bad later one refuses
// the whole token.
TEST_F(TokenAttributesTest, MalformedValuesRefuseTheToken) {
  // In the first row the first value parses, but the second value, "EXAMPLE\", has no group, and
  // that is enough to refuse the token; isSolution needs exactly one value.
  const std::pair<AttributeRecord, const char*> rows[] = {
      {{Saml::kAttributeGroupIdentity, {"EXAMPLE\\Users", "EXAMPLE\\"}},
       "Failed to parse Group Identity value: `EXAMPLE\\'; domain or group missing"},
      {{Saml::kAttributeIsSolution, {}}, "No value found for attribute isSolution."},
      {{Saml::kAttributeIsSolution, {"true", "false"}}, "More than one value found for attribute isSolution."}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.second);
    TokenRecord record;
    // Each row's attribute is the record's only extra one, so the message comes from that
    // attribute.
    record.otherAttributes = {row.first};
    EXPECT_EQ(row.second, TamberTest::MessageOf<ParseException>([&] { TestSupport::TrustedToken(record); }));
  }
}

}  // namespace
}  // namespace SsoClient
