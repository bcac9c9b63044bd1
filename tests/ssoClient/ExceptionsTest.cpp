#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

#include "ssoClient/Exceptions.h"

namespace SsoClient {
namespace {

template <class Handler>
bool IsCaughtAs(const Tamber::Exception& exception) {
  try {
    exception.Throw();
  } catch (const Handler&) {
    return true;
  } catch (...) {
  }
  return false;
}

// Which of the library's handlers catch `exception` when it is thrown through Throw().
std::string CaughtBy(const Tamber::Exception& exception) {
  const std::pair<const char*, bool (*)(const Tamber::Exception&)> handlers[] = {
      {"SsoException", IsCaughtAs<SsoException>},
      {"InvalidTokenException", IsCaughtAs<InvalidTokenException>},
      {"InvalidSignatureException", IsCaughtAs<InvalidSignatureException>},
      {"ParseException", IsCaughtAs<ParseException>},
      {"CommunicationException", IsCaughtAs<CommunicationException>},
      {"InvalidCredentialsException", IsCaughtAs<InvalidCredentialsException>},
      {"InvalidArgumentException", IsCaughtAs<Tamber::InvalidArgumentException>}};
  std::string names;
  for (const auto& handler : handlers) {
    if (handler.second(exception)) names += (names.empty() ? "" : " ") + std::string(handler.first);
  }
  return names;
}

struct ExceptionCase {
  const char* name;
  std::function<std::unique_ptr<Tamber::Exception>()> make;
  const char* what;
  const char* caughtBy;
};

template <class E>
std::function<std::unique_ptr<Tamber::Exception>()> Make(const char* message) {
  return [message] { return std::unique_ptr<Tamber::Exception>(new E(message)); };
}

class ExceptionTest : public testing::TestWithParam<ExceptionCase> {};

// An asynchronous completion keeps a clone of what it caught as Tamber::Exception and rethrows it
// later: the caller's handlers must match the clone as they would the original, with its message.
TEST_P(ExceptionTest, CloneRethrowsTheDynamicClassAndMessage) {
  const ExceptionCase& c = GetParam();
  SCOPED_TRACE(c.name);
  const std::unique_ptr<Tamber::Exception> original = c.make();
  const std::unique_ptr<Tamber::Exception> clone(static_cast<const Tamber::Exception&>(*original).Clone());
  ASSERT_NE(nullptr, clone);
  const Tamber::Exception& originalRef = *original;
  const Tamber::Exception& cloneRef = *clone;  // clang warns on a call inside typeid's operand
  EXPECT_EQ(typeid(originalRef), typeid(cloneRef));
  EXPECT_STREQ(c.what, original->what());
  EXPECT_STREQ(c.what, clone->what());
  EXPECT_EQ(c.caughtBy, CaughtBy(*original));
  EXPECT_EQ(c.caughtBy, CaughtBy(*clone));
}

INSTANTIATE_TEST_SUITE_P(
    EveryClass, ExceptionTest,
    testing::Values(
        ExceptionCase{"SsoException", Make<SsoException>("Unexpected SOAP fault"), "Unexpected SOAP fault",
                      "SsoException"},
        ExceptionCase{"InvalidTokenException", Make<InvalidTokenException>("bad token"), "bad token",
                      "SsoException InvalidTokenException"},
        ExceptionCase{"InvalidSignatureException", Make<InvalidSignatureException>("Signature verification failed"),
                      "Signature verification failed", "SsoException InvalidTokenException InvalidSignatureException"},
        ExceptionCase{"ParseException", Make<ParseException>("Missing element Subject"), "Missing element Subject",
                      "SsoException InvalidTokenException ParseException"},
        ExceptionCase{"CommunicationException", Make<CommunicationException>("HTTP status 503"), "HTTP status 503",
                      "SsoException CommunicationException"},
        ExceptionCase{"InvalidCredentialsException", Make<InvalidCredentialsException>("Authentication failed"),
                      "Authentication failed", "SsoException InvalidCredentialsException"},
        // The core layer's prefix is written once, not again by the clone.
        ExceptionCase{"InvalidArgumentException",
                      Make<Tamber::InvalidArgumentException>("Token lifetime must be positive"),
                      "Invalid argument : Token lifetime must be positive", "InvalidArgumentException"}),
    [](const testing::TestParamInfo<ExceptionCase>& info) { return info.param.name; });

}  // namespace
}  // namespace SsoClient
