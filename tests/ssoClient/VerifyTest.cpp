/*
 * Checks that a failed not-null verification aborts, printing the checked expression and the
 * failing file's location.
 */
#include <gtest/gtest.h>

#include "ssoClient/Verify.h"

namespace SsoClient {
namespace {

TEST(VerifyDeathTest, NullPointerNamesExpressionAsWritten) {
  const int* rootBuilder = nullptr;
  EXPECT_DEATH(SSOCLIENT_VERIFY_NOT_NULL(rootBuilder), "Verify failed: rootBuilder != __null at .*VerifyTest.cpp:");
}

}  // namespace
}  // namespace SsoClient
