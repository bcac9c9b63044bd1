/*
 * Out-of-line definitions of FixedClock: each constructor reduces its input to UTC microseconds
 * and installs it as the test clock, and the destructor restores the real clock.
 */
#include "support/FixedClock.h"

#include "tamber/system/TestClock.h"

namespace TestSupport {

using Tamber::System::DateTime;
namespace Testing = Tamber::System::Testing;

FixedClock::FixedClock(int64_t utcMicros) { Set(utcMicros); }
FixedClock::FixedClock(const DateTime& date) : FixedClock(date.GetUtcTime()) {}
FixedClock::FixedClock(const std::string& xsDateTime) : FixedClock(DateTime(xsDateTime)) {}
FixedClock::~FixedClock() { Testing::ResetTestClock(); }

void FixedClock::Set(int64_t utcMicros) { Testing::SetTestClock(utcMicros); }

void FixedClock::AdvanceSeconds(int64_t seconds) {
  // Reads the current fixed time and moves it forward; for example, AdvanceSeconds(90) adds
  // 90000000 microseconds, and a negative value moves it back.
  Set(Tamber::System::GetUtcDateTime().GetUtcTime() + seconds * 1000000);
}

}  // namespace TestSupport
