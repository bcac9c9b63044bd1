/*
 * Checks that each of the library's exception classes survives Clone and Throw with its dynamic
 * class, its message and its place among the library's handlers. Each parameter row builds one
 * exception through Make and names the expected what() text and the handlers that should catch it.
 * CaughtBy throws the exception once per handler through Throw() and joins the names of those that
 * caught it, in its table's order. The test compares that list for the original and its clone, so
 * a Clone or Throw that produced a base class would show fewer names.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

#include "ssoClient/Exceptions.h"
#include "tamber/TableSupport.h"

namespace SsoClient {
namespace {

// Throws through the virtual Throw, so the caught type is whatever the object throws; returns true
// only when Handler matches, and swallows any other exception.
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
  // The order of this table fixes the order of names in every expected string; no row lists
  // Tamber's InvalidArgumentException, so none of the classes may be caught as one.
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
    // Names are joined with single spaces, e.g. an InvalidSignatureException gives "SsoException
    // InvalidTokenException InvalidSignatureException".
    if (handler.second(exception)) names += (names.empty() ? "" : " ") + std::string(handler.first);
  }
  return names;
}

struct ExceptionCase {
  const char* name;
  // A factory rather than an object, so each run of the test builds a fresh exception.
  std::function<std::unique_ptr<Tamber::Exception>()> make;
  const char* what;
  const char* caughtBy;
};
using TamberTest::operator<<;

template <class E>
std::function<std::unique_ptr<Tamber::Exception>()> Make(const char* message) {
  // Holds only the pointer to the message; the rows pass string literals, which live for the whole
  // program.
  return [message] { return std::unique_ptr<Tamber::Exception>(new E(message)); };
}

class ExceptionTest : public testing::TestWithParam<ExceptionCase> {};

// An asynchronous completion keeps a clone of what it caught as Tamber::Exception and rethrows it
// later: the caller's handlers must match the clone as they would the original, with its message.
TEST_P(ExceptionTest, CloneRethrowsTheDynamicClassAndMessage) {
  const std::unique_ptr<Tamber::Exception> original = GetParam().make();
  // The cast to the base makes the call go through Tamber::Exception's virtual Clone, as an
  // asynchronous completion would.
  const std::unique_ptr<Tamber::Exception> clone(static_cast<const Tamber::Exception&>(*original).Clone());
  ASSERT_NE(nullptr, clone);
  const Tamber::Exception& originalRef = *original;
  const Tamber::Exception& cloneRef = *clone;  // clang warns on a call inside typeid's operand
  // typeid on a reference to a polymorphic class yields the dynamic class, so a clone sliced to a
  // base fails here.
  EXPECT_EQ(typeid(originalRef), typeid(cloneRef));
  EXPECT_STREQ(GetParam().what, clone->what());
  EXPECT_EQ(GetParam().caughtBy, CaughtBy(*original));
  EXPECT_EQ(GetParam().caughtBy, CaughtBy(*clone));
}

// An InvalidTokenException is caught by its own handler and by SsoException.
const char kTokenClasses[] = "SsoException InvalidTokenException";
INSTANTIATE_TEST_SUITE_P(
    EveryClass, ExceptionTest,
    testing::Values(ExceptionCase{"SsoException", Make<SsoException>("SOAP fault"), "SOAP fault", "SsoException"},
                    ExceptionCase{"InvalidTokenException", Make<InvalidTokenException>("bad token"), "bad token",
                                  kTokenClasses},
                    ExceptionCase{"InvalidSignatureException", Make<InvalidSignatureException>("tampered"), "tampered",
                                  "SsoException InvalidTokenException InvalidSignatureException"},
                    ExceptionCase{"ParseException", Make<ParseException>("no Subject"), "no Subject",
                                  "SsoException InvalidTokenException ParseException"},
                    ExceptionCase{"CommunicationException", Make<CommunicationException>("HTTP status 503"),
                                  "HTTP status 503", "SsoException CommunicationException"},
                    ExceptionCase{"InvalidCredentialsException", Make<InvalidCredentialsException>("refused"),
                                  "refused", "SsoException InvalidCredentialsException"}),
    TamberTest::RowName());

}  // namespace
}  // namespace SsoClient
