#include <gtest/gtest.h>

#include "tamber/Panic.h"

namespace {

TEST(PanicDeathTest, EndsTheProcessNamingTheConditionAndWhereItFailed) {
  const int line = __LINE__ + 1;
  EXPECT_DEATH(TAMBER_VERIFY(1 + 1 == 3), "Verify failed: 1 \\+ 1 == 3 at .*PanicTest\\.cpp:" + std::to_string(line));
  EXPECT_DEATH(TAMBER_VERIFY_TEXT(false, "rootBuilder != __null"), "Verify failed: rootBuilder != __null at ");
  EXPECT_DEATH(TAMBER_NOT_REACHED(), "Unreachable code reached at .*PanicTest\\.cpp:[0-9]+");
}

TEST(PanicTest, APassingVerifyEvaluatesItsConditionOnce) {
  int evaluations = 0;
  TAMBER_VERIFY(++evaluations == 1);
  EXPECT_EQ(1, evaluations);
}

}  // namespace
