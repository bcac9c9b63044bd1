// SPNEGO negotiation with the development STS's test mechanism, whole and one leg at a time.

#include <gtest/gtest.h>

#include "DevStsEnvironment.h"
#include "TestMechanism.h"
#include "ssoClient/Exceptions.h"
#include "ssoClient/GssNegotiationContext.h"
#include "tamber/TableSupport.h"

namespace E2e {
namespace {

using SsoClient::PrincipalId;
using SsoClient::TokenSpec;
using SsoClient::InternalApi::CreateGssNegotiationContext;
using SsoClient::InternalApi::NegotiationResult;

class GssNegotiationTest : public DevStsTest {};

TEST_F(GssNegotiationTest, WholeNegotiationGivesTheUsersTokenOrRefusesAWrongPassword) {
  // This is a handler of the STS's test mechanism holding alice's credentials. Service() has
  // client keys, so the token is holder-of-key.
  const auto alice = DevSts::CreateTestMechanismHandler("alice@example.com", "alice-password");
  const auto token = Service()->AcquireTokenByGSS(TokenSpec(), *alice);
  EXPECT_EQ(PrincipalId("alice", "example.com"), token->GetSubject());
  EXPECT_EQ(SsoClient::SamlToken::CONFIRM_HOLDER_OF_KEY, token->GetConfirmationMethod());

  // Same user, wrong password: the STS's refusal text arrives as an InvalidCredentialsException.
  const auto wrong = DevSts::CreateTestMechanismHandler("alice@example.com", "bob-password");
  EXPECT_EQ("Authentication failed: Wrong user name or password",
            TamberTest::MessageOf<SsoClient::InvalidCredentialsException>(
                [&] { Service()->AcquireTokenByGSS(TokenSpec(), *wrong); }));
}

TEST_F(GssNegotiationTest, StepApiCarriesAFreshChallengeAndEndsWithTheToken) {
  TokenSpec spec;
  // Bearer here, unlike the default above, shows that the step API keeps the spec it was given.
  spec.confirmation = TokenSpec::CONFIRMATION_BEARER;
  const auto context = CreateGssNegotiationContext(environment->ServiceConfig(), spec);
  const SsoClient::Leg firstLeg = DevSts::MechanismFirstLeg("bob@example.com");
  const NegotiationResult first = context->NegotiateToken(firstLeg);
  // The first leg gives back a challenge and no token yet.
  ASSERT_NE(nullptr, first.leg);
  EXPECT_EQ(nullptr, first.token);
  EXPECT_FALSE(first.leg->empty());
  // A second context answering the same first leg gets a different challenge, so each negotiation
  // has its own.
  const auto other = CreateGssNegotiationContext(environment->ServiceConfig(), spec);
  EXPECT_NE(*first.leg, *other->NegotiateToken(firstLeg).leg);

  // The proof is made from bob's password and this context's challenge. The final result carries
  // the token and an empty leg.
  const NegotiationResult second = context->NegotiateToken(DevSts::MechanismProof("bob-password", *first.leg));
  ASSERT_NE(nullptr, second.token);
  ASSERT_NE(nullptr, second.leg);
  EXPECT_TRUE(second.leg->empty());
  EXPECT_EQ(PrincipalId("bob", "example.com"), second.token->GetSubject());
  EXPECT_EQ(SsoClient::SamlToken::CONFIRM_BEARER, second.token->GetConfirmationMethod());
}

}  // namespace
}  // namespace E2e
