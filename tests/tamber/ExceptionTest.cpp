/*
 * Tests Tamber's exception base. Clones taken through the base keep dynamic class, message and
 * backtrace, and Throw() raises them as that class. Dump and Where are checked against the
 * numbered backtrace. DynamicCast passes null and matching types, and otherwise raises
 * TypeMismatchException naming both types.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

#include "tamber/Exception.h"
#include "tamber/Ref.h"
#include "tamber/TableSupport.h"

namespace {

using TamberTest::operator<<;
using Tamber::Exception;

// A row holds a label, a call that throws the exception under test, and the exact text what() must
// give, prefix included.
struct Thrown {
  const char* name;
  std::function<void()> raise;
  const char* message;
};

class ExceptionCloneTest : public testing::TestWithParam<Thrown> {};

// A clone taken through the base, and a clone of that clone, outlive the original with its class,
// message (a prefix added once) and backtrace; Throw() raises that class again.
TEST_P(ExceptionCloneTest, KeepsClassMessageAndBacktrace) {
  std::unique_ptr<Exception> clone;
  const std::type_info* type = nullptr;
  std::string backtrace;
  try {
    GetParam().raise();
  } catch (const Exception& e) {
    type = &typeid(e);
    backtrace = e.GetBacktrace();
    // The first clone lives in a temporary unique_ptr and is freed at the end of this statement,
    // so the second clone cannot rely on it.
    clone.reset(std::unique_ptr<Exception>(e.Clone())->Clone());
  }
  // The original exception is gone once the catch block ends, so everything after this point reads
  // the clone alone.
  ASSERT_TRUE(clone);
  const Exception& cloned = *clone;  // clang warns on a call inside typeid's operand
  EXPECT_EQ(*type, typeid(cloned));
  EXPECT_EQ(GetParam().message, std::string(clone->what()));
  EXPECT_EQ(backtrace, clone->GetBacktrace());
  try {
    clone->Throw();
  } catch (const Exception& e) {
    EXPECT_EQ(*type, typeid(e));
    EXPECT_EQ(GetParam().message, std::string(e.what()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ExceptionCloneTest,
    testing::Values(Thrown{"Exception", [] { throw Exception("plain"); }, "plain"},
                    Thrown{"InvalidArgument", [] { throw Tamber::InvalidArgumentException("bad"); },
                           "Invalid argument : bad"},
                    Thrown{"declared by the macro", [] { throw Tamber::IOException("io"); }, "io"}),
    TamberTest::RowName());

TEST(ExceptionTest, DumpNamesClassMessageAndANumberedBacktraceWhoseWhereIsTheThrower) {
  const Tamber::IOException e("read failed");
  const std::string backtrace = e.GetBacktrace();
  // rfind from position 0 checks that the text starts with "#0 ". Frames are numbered, and the
  // text ends with a newline.
  EXPECT_EQ(0u, backtrace.rfind("#0 ", 0)) << backtrace;
  EXPECT_NE(std::string::npos, backtrace.find("\n#1 ")) << backtrace;
  EXPECT_EQ('\n', backtrace.back());
  EXPECT_EQ("Tamber::IOException: read failed\n" + backtrace, e.Dump());
  const size_t where = backtrace.find(e.Where());
  ASSERT_FALSE(e.Where().empty());
  ASSERT_NE(std::string::npos, where) << e.Where() << "\n" << backtrace;
  // Where() must appear after the first line, that is outside frame #0.
  EXPECT_LT(backtrace.find('\n'), where) << "Where() named the capturing frame itself";
}

struct Base : Tamber::Object {};
struct Derived : Base {};
struct Other : Base {};

TEST(ExceptionTest, DynamicCastPassesNullAndTheMatchingTypeAndNamesBothTypesOtherwise) {
  EXPECT_EQ(nullptr, Tamber::DynamicCast<Derived>(static_cast<Base*>(nullptr)));
  Tamber::Ref<Base> derived(new Derived());
  EXPECT_EQ(derived.get(), Tamber::DynamicCast<Derived>(derived.get()));
  Tamber::Ref<Base> other(new Other());
  // Types in an anonymous namespace are demangled with the "(anonymous namespace)::" prefix, and
  // the message names the expected type first.
  EXPECT_EQ("Type mismatch: expected (anonymous namespace)::Derived, found (anonymous namespace)::Other",
            TamberTest::MessageOf<Tamber::TypeMismatchException>([&] { Tamber::DynamicCast<Derived>(other.get()); }));
}

}  // namespace
