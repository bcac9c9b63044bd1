// The synchronous operations of the service against the development STS over HTTPS.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DevStsEnvironment.h"
#include "TokenIssuer.h"
#include "ssoClient/Exceptions.h"
#include "support/TestTokens.h"
#include "tamber/TableSupport.h"

namespace E2e {
namespace {

using SsoClient::PrincipalId;
using SsoClient::SamlToken;
using SsoClient::TokenSpec;

int64_t LifetimeSec(const SamlToken& token) {
  // The UTC times are in microseconds: a 3600 s token gives a difference of 3600000000, which
  // divides down to 3600.
  return (token.GetEndDate().GetUtcTime() - token.GetStartDate().GetUtcTime()) / 1000000;
}

TokenSpec RenewableDelegableSpec() {
  TokenSpec spec;
  spec.renewable = true;
  spec.delegable = true;
  return spec;
}

class TokenOperationsTest : public DevStsTest {};

TEST_F(TokenOperationsTest, PasswordWithoutKeyMaterialGivesBearerTokenOfTheUser) {
  // Service(false) has no client keys, so the STS can only issue a bearer token.
  const auto token = Service(false)->AcquireToken("alice@example.com", "alice-password", TokenSpec());
  EXPECT_EQ(SamlToken::CONFIRM_BEARER, token->GetConfirmationMethod());
  EXPECT_EQ(PrincipalId("alice", "example.com"), token->GetSubject());
  std::vector<PrincipalId> groups;
  token->GetGroups(groups);
  EXPECT_EQ(std::vector<PrincipalId>({PrincipalId("Users", "example.com")}), groups);
  std::pair<std::string, std::string> fullName;
  token->GetFullName(fullName);
  EXPECT_EQ(std::make_pair(std::string("Alice"), std::string("Example")), fullName);
  EXPECT_FALSE(token->IsSolution() || token->IsRenewable() || token->IsDelegable());
  // No lifetime is asked beyond the default spec, so the token must last exactly the spec's
  // default.
  EXPECT_EQ(TokenSpec().tokenLifetimeSec, LifetimeSec(*token));
}

TEST_F(TokenOperationsTest, PasswordWithKeyMaterialGivesHolderOfKeyTokenWithTheRequestedConditions) {
  TokenSpec spec = RenewableDelegableSpec();
  spec.tokenLifetimeSec = 3600;
  spec.audienceRestriction = {"https://service-a.example", "https://service-b.example"};
  // Values holding & and < check that advice survives XML escaping on the way out and back.
  spec.advice = {{"urn:example:advice-source", {{"urn:example:roles", {"reader", "writer & <admin>"}}}}};

  const auto token = Service()->AcquireToken("bob@example.com", "bob-password", spec);
  EXPECT_EQ(SamlToken::CONFIRM_HOLDER_OF_KEY, token->GetConfirmationMethod());
  ASSERT_NE(nullptr, token->GetConfirmationCertificate());
  // The token's confirmation key must be the client's own certificate, compared byte for byte in
  // DER.
  EXPECT_EQ(environment->Certificate(DevSts::kClientCertificateFile)->GetDer(),
            token->GetConfirmationCertificate()->GetDer());
  EXPECT_EQ(PrincipalId("bob", "example.com"), token->GetSubject());
  std::set<std::string> audience;
  token->GetAudience(audience);
  EXPECT_EQ(spec.audienceRestriction, audience);
  std::vector<SsoClient::Advice> advice;
  token->GetAdvice(advice);
  ASSERT_EQ(1u, advice.size());
  EXPECT_EQ("urn:example:advice-source", advice[0].source);
  ASSERT_EQ(1u, advice[0].attributes.size());
  EXPECT_EQ(std::vector<std::string>({"reader", "writer & <admin>"}), advice[0].attributes[0].values);
  EXPECT_TRUE(token->IsRenewable() && token->IsDelegable());
  // The STS's cap on longer lifetimes is CliService's ALifetimeTheStsShortensIsReportedInOneLine.
  EXPECT_EQ(3600, LifetimeSec(*token));
}

TEST_F(TokenOperationsTest, CertificateNamesTheSolutionUserWhenListedOrIssuedByTheStsCa) {
  // This is a second STS on the same keys with no solution users listed. It can still name the
  // solution user only because the STS CA issued the client certificate.
  DevSts::Config unlisted = DevSts::DefaultConfig(environment->GetKeyDirectory());
  unlisted.solutionUsers.clear();
  DevSts::Server server(unlisted);
  server.Start();
  for (const std::string& url : {environment->GetServer().GetUrl(), server.GetUrl()}) {
    SCOPED_TRACE(url);
    SsoClient::SecurityTokenServiceConfig config = environment->ServiceConfig();
    config.stsUrl = url;
    const auto token = SsoClient::CreateSecurityTokenService(config)->AcquireTokenByCertificate(TokenSpec());
    EXPECT_EQ(PrincipalId("demo-solution", "example.com"), token->GetSubject());
    EXPECT_TRUE(token->IsSolution());
    EXPECT_EQ(SamlToken::CONFIRM_HOLDER_OF_KEY, token->GetConfirmationMethod());
  }

  SsoClient::SecurityTokenServiceConfig stranger = environment->ServiceConfig();
  stranger.holderOfKeyConfig = TestSupport::ClientKeyMaterial();  // of another CA, known to no one here
  // That certificate is neither listed nor issued by the STS CA, so the STS refuses it.
  EXPECT_THAT(TamberTest::MessageOf<SsoClient::InvalidCredentialsException>(
                  [&] { SsoClient::CreateSecurityTokenService(stranger)->AcquireTokenByCertificate(TokenSpec()); }),
              ::testing::HasSubstr("belongs to no solution user"));
}

TEST_F(TokenOperationsTest, ExchangeKeepsTheSubjectAndAddsTheDelegateOfADelegableToken) {
  const auto service = Service();
  const auto original = service->AcquireToken("alice@example.com", "alice-password", RenewableDelegableSpec());

  // With a default spec, the exchanged token keeps the subject but is a new token with its own ID.
  const auto same = service->AcquireTokenByToken(*original, TokenSpec());
  EXPECT_EQ(PrincipalId("alice", "example.com"), same->GetSubject());
  EXPECT_EQ(SamlToken::CONFIRM_HOLDER_OF_KEY, same->GetConfirmationMethod());
  EXPECT_NE(original->GetId(), same->GetId());

  TokenSpec delegated;
  delegated.delegateTo = std::string("service@example.com");
  std::vector<SsoClient::Delegate> chain;
  // delegateTo adds exactly one delegation chain entry, naming the delegate.
  service->AcquireTokenByToken(*original, delegated)->GetDelegationChain(chain);
  ASSERT_EQ(1u, chain.size());
  EXPECT_EQ(PrincipalId("service", "example.com"), chain[0].principal);

  // The default spec is not delegable, so asking for a delegate fails with the STS's generic
  // RequestFailed fault.
  const auto undelegable = service->AcquireToken("alice@example.com", "alice-password", TokenSpec());
  EXPECT_EQ(
      "Unexpected SOAP fault: wst:RequestFailed; request failed.",
      TamberTest::MessageOf<SsoClient::SsoException>([&] { service->AcquireTokenByToken(*undelegable, delegated); }));
}

TEST_F(TokenOperationsTest, RenewGivesAFreshTokenForTheRequestedLifetime) {
  const auto service = Service();
  const auto original = service->AcquireToken("alice@example.com", "alice-password", RenewableDelegableSpec());
  // The renewed token keeps the subject, confirmation and flags, but gets a new ID and the 7200 s
  // asked for.
  const auto renewed = service->RenewToken(*original, 7200);
  EXPECT_NE(original->GetId(), renewed->GetId());
  EXPECT_EQ(original->GetSubject(), renewed->GetSubject());
  EXPECT_EQ(SamlToken::CONFIRM_HOLDER_OF_KEY, renewed->GetConfirmationMethod());
  EXPECT_TRUE(renewed->IsRenewable() && renewed->IsDelegable());
  EXPECT_EQ(7200, LifetimeSec(*renewed));
}

TEST_F(TokenOperationsTest, ValidateSaysValidOnlyForItsOwnTokensOfKnownSubjects) {
  // The service has no client keys, so the validated token is a bearer token.
  const auto service = Service(false);
  EXPECT_TRUE(service->ValidateSubject(*service->AcquireToken("alice@example.com", "alice-password", TokenSpec())));

  // Issued by another STS: a token the library accepts against the test CA, but not ours.
  const auto foreign = TestSupport::TrustedToken(TokenIssuer::TokenRecord());
  EXPECT_FALSE(service->ValidateSubject(*foreign));

  // Ours, but about a subject the STS does not know (any more).
  TokenIssuer::TokenRecord record;
  record.subject = "carol@example.com";
  const TokenIssuer::Signer signer =
      TokenIssuer::LoadSigner(DevSts::ReadTextFile(environment->KeyFile(DevSts::kSigningKeyFile)),
                              DevSts::ReadTextFile(environment->KeyFile(DevSts::kSigningCertificateFile)));
  // It is signed with this STS's own key, so only the unknown subject can make it invalid.
  const auto unknown = SsoClient::CreateSamlToken(TokenIssuer::IssueToken(record, signer),
                                                  environment->Certificate(DevSts::kSigningCertificateFile).get());
  EXPECT_FALSE(service->ValidateSubject(*unknown));
}

}  // namespace
}  // namespace E2e
