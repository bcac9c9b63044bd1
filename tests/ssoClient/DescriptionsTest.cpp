/*
 * Checks the text descriptions of tokens and token specs, and the list joiner they rest on, each
 * as a table of inputs and exactly expected strings, so spacing, field order and number formats
 * are all pinned. FakeSamlToken returns facts that each test sets; its counted accessors all go
 * through Redacted, and the token test demands zero counted reads. The full name returns the same
 * private text without counting, so only the search for SECRET in the output would catch a
 * description that prints it.
 */
#include <gtest/gtest.h>

#include "ssoClient/Descriptions.h"

namespace SsoClient {
namespace {

using Tamber::System::DateTime;

// A token whose facts are set by the test. Its id, audience, advice, certificate and XML carry
// the word SECRET and count their reads, so that a description leaking them is caught.
class FakeSamlToken : public SamlToken {
 public:
  PrincipalId subject{"alice", "example.com"};
  DateTime start{"2011-07-01T10:00:00Z"};
  // The quarter-second fraction checks that the description keeps milliseconds; the start time,
  // with none, must still print three zero digits.
  DateTime end{"2011-07-01T10:10:00.250Z"};
  bool renewable = false;
  bool delegable = false;
  bool solution = false;
  ConfirmationType confirmation = CONFIRM_BEARER;
  std::vector<PrincipalId> groups;
  std::vector<Delegate> chain;
  // Mutable so that the const accessors can count their reads.
  mutable int redactedReads = 0;

  const std::string& GetId() const override { return Redacted(); }
  const DateTime& GetStartDate() const override { return start; }
  const DateTime& GetEndDate() const override { return end; }
  const PrincipalId& GetSubject() const override { return subject; }
  bool IsRenewable() const override { return renewable; }
  bool IsDelegable() const override { return delegable; }
  bool IsSolution() const override { return solution; }
  ConfirmationType GetConfirmationMethod() const override { return confirmation; }
  // Not routed through Redacted, so reading the full name is not counted; only the SECRET search
  // guards it.
  void GetFullName(std::pair<std::string, std::string>& fullName) const override { fullName = {_secret, _secret}; }
  void GetGroups(std::vector<PrincipalId>& out) const override { out = groups; }
  void GetDelegationChain(std::vector<Delegate>& out) const override { out = chain; }
  void GetAudience(std::set<std::string>& audience) const override { audience = {Redacted()}; }
  void GetAdvice(std::vector<Advice>& advice) const override { advice = {Advice{Redacted(), {}}}; }
  // Yields no certificate but still counts the call, so merely asking for it fails the zero-read
  // check.
  const Tamber::Crypto::Certificate* GetConfirmationCertificate() const override {
    Redacted();
    return nullptr;
  }
  const std::string& ToXml() const override { return Redacted(); }

 private:
  // Every counted accessor returns this one text, so a leak from any of them shows up as the word
  // SECRET.
  const std::string& Redacted() const {
    ++redactedReads;
    return _secret;
  }
  const std::string _secret = "<saml:Assertion ID='_SECRET'/>";
};

TEST(CreateRedactedDescriptionTest, DescribesEveryPublicFactAndNeverReadsRedactedOnes) {
  FakeSamlToken full;
  full.groups = {PrincipalId("Domain Users", "EXAMPLE"), PrincipalId("Admins", "EXAMPLE")};
  // The second delegate's time has a half second written as .5, which the description must widen
  // to .500.
  full.chain = {Delegate{PrincipalId("svc-a", "example.com"), DateTime("2011-07-01T09:00:00Z")},
                Delegate{PrincipalId("svc-b", "example.com"), DateTime("2011-07-01T09:30:00.5Z")}};
  full.renewable = true;
  full.solution = true;
  full.confirmation = SamlToken::CONFIRM_HOLDER_OF_KEY;
  FakeSamlToken bare;  // empty lists, and placeholders that are not expanded
  bare.delegable = true;
  bare.subject = PrincipalId("%2", "%9");
  // Shared by both rows because both tokens keep the default start and end times.
  const std::string times = "startTime=2011-07-01T10:00:00.000Z, expirationTime=2011-07-01T10:10:00.250Z, ";
  // The expected texts fix details such as no space before confirmationType, and holder-of-key
  // printed as 1 and bearer as 0.
  const std::pair<FakeSamlToken*, std::string> rows[] = {
      {&full,
       "SamlToken [subject={Name: alice; Domain:example.com}, "
       "groups=[{Name: Domain Users; Domain:EXAMPLE}, {Name: Admins; Domain:EXAMPLE}], "
       "delegationChain=[{Name: svc-a; Domain:example.com} at 2011-07-01T09:00:00.000Z, "
       "{Name: svc-b; Domain:example.com} at 2011-07-01T09:30:00.500Z], " +
           times + "renewable=true, delegable=false, isSolution=true,confirmationType=1]"},
      {&bare, "SamlToken [subject={Name: %2; Domain:%9}, groups=[], delegationChain=[], " + times +
                  "renewable=false, delegable=true, isSolution=false,confirmationType=0]"}};
  for (const auto& row : rows) {
    const std::string description = CreateRedactedDescription(*row.first);
    EXPECT_EQ(row.second, description);
    // Zero means the description never called a counted accessor at all, not merely that it
    // dropped what it read.
    EXPECT_EQ(0, row.first->redactedReads);
    EXPECT_EQ(std::string::npos, description.find("SECRET"));
  }
}

TEST(WriteTokenSpecTest, DescribesEveryFieldAndMarksAnUnsetDelegate) {
  TokenSpec full;
  // 1 shifted left by 40 is 1099511627776, past 32 bits, so the writer must print the full 64-bit
  // value.
  full.tokenLifetimeSec = int64_t{1} << 40;
  // Given as urn:b then urn:a; the expected text lists urn:a first, so the writer's output is
  // sorted.
  full.audienceRestriction = {"urn:b", "urn:a"};
  full.advice = {Advice{"urn:src", {AdviceAttribute{"urn:role", {"admin", "ops"}}}}};
  full.delegable = true;
  full.delegateTo = "svc-a@example.com";
  full.renewable = true;
  full.confirmation = TokenSpec::CONFIRMATION_BEARER;
  // Apart from the negative lifetime, printed as is, every field keeps its default, and delegateTo
  // prints as <unset>.
  TokenSpec unset;
  unset.tokenLifetimeSec = -5;
  TokenSpec emptyDelegate;  // an empty delegate is not unset
  emptyDelegate.delegateTo = std::string();
  // A value outside the named confirmations is printed as its plain number, 7.
  emptyDelegate.confirmation = static_cast<TokenSpec::Confirmation>(7);
  // The third row shows the default lifetime, 600, and an empty delegateTo printed as nothing
  // after the equals sign.
  const std::pair<TokenSpec, const char*> rows[] = {
      {full,
       "TokenSpec [tokenLifetimeSec=1099511627776, delegable=true, delegateTo=svc-a@example.com, "
       "renewable=true, confirmationType=1,audienceRestriction=urn:a, urn:b, "
       "advice=[Advice [source=urn:src, attributes=[[source=urn:role, attributes=[admin, ops]]]]]"},
      {unset,
       "TokenSpec [tokenLifetimeSec=-5, delegable=false, delegateTo=<unset>, renewable=false, "
       "confirmationType=0,audienceRestriction=, advice=[]"},
      {emptyDelegate,
       "TokenSpec [tokenLifetimeSec=600, delegable=false, delegateTo=, renewable=false, "
       "confirmationType=7,audienceRestriction=, advice=[]"}};
  for (const auto& row : rows) EXPECT_EQ(row.second, WriteTokenSpec(row.first));
}

// The writer describes each advice by its source, so the descriptions are under the test's control.
TEST(AsStringTest, SeparatesNonEmptyText) {
  // Empty texts are dropped without leaving a doubled separator, so a list of only empty texts
  // gives an empty string.
  const std::pair<std::vector<std::string>, const char*> rows[] = {{{}, ""},         {{"a", "b", "c"}, "a, b, c"},
                                                                   {{"", "b"}, "b"}, {{"a", "", "c"}, "a, c"},
                                                                   {{"a", ""}, "a"}, {{"", ""}, ""}};
  for (const auto& row : rows) {
    std::vector<Advice> items;
    for (const std::string& description : row.first) items.push_back(Advice{description, {}});
    // The lambda supplies each item's text; AsString joins the non-empty ones with a comma and a
    // space.
    EXPECT_EQ(row.second, AsString<Advice>(items, [](const Advice* advice) { return advice->source; }));
  }
}

}  // namespace
}  // namespace SsoClient
