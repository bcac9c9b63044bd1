#ifndef TESTS_SUPPORT_RAISED_H
#define TESTS_SUPPORT_RAISED_H

// The class and the message of a refusal in one text, for the suites that pin both.

#include <boost/core/demangle.hpp>
#include <string>
#include <typeinfo>

#include "tamber/Exception.h"

namespace TestSupport {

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

}  // namespace TestSupport

#endif
