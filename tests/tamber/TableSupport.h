#ifndef TESTS_TAMBER_TABLESUPPORT_H
#define TESTS_TAMBER_TABLESUPPORT_H

// Helpers for the table-driven suites: readable names for parameterised rows, and the message
// (or the class and message) of a refusal in one expression.

#include <gtest/gtest.h>

#include <boost/core/demangle.hpp>
#include <cctype>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>

#include "tamber/Exception.h"

namespace TamberTest {

// "key usage, not fit" -> "KeyUsageNotFit": a row's `name` as a test name.
inline std::string CamelCase(const std::string& text) {
  std::string name;
  bool wordStart = true;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u)) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(u)) : c;
    wordStart = false;
  }
  return name;
}

// Names each case of INSTANTIATE_TEST_SUITE_P after its row's `name`.
struct RowName {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return CamelCase(info.param.name);
  }
};

// Shows a row as its name in test listings and failure reports instead of its bytes; a suite
// brings it in beside its rows with `using TamberTest::operator<<;`.
template <class Row, class = decltype(std::declval<const Row&>().name)>
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.name;
}

// The message of the E that `call` raises, or "no exception" when it returns. Any other
// exception escapes and fails the test.
template <class E, class Call>
std::string MessageOf(Call&& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  }
  return "no exception";
}

// "Class: message" for an exception of `type`, as RaisedBy writes it.
inline std::string Raised(const std::type_info& type, const std::string& message) {
  return boost::core::demangle(type.name()) + ": " + message;
}

// The dynamic class and the message of the Tamber::Exception that `call` raises, or "no exception".
template <class Call>
std::string RaisedBy(Call&& call) {
  try {
    call();
  } catch (const Tamber::Exception& e) {
    return Raised(typeid(e), e.what());
  }
  return "no exception";
}

}  // namespace TamberTest

#endif
