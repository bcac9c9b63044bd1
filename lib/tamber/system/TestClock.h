#ifndef TAMBER_SYSTEM_TESTCLOCK_H
#define TAMBER_SYSTEM_TESTCLOCK_H

// Test seam: fixes the clock that GetUtcDateTime reads, process-wide, until ResetTestClock. Not
// installed and not exported from the shared library (a fixed clock switches off every expiry
// check): tests, fuzz targets and the test-token generator link the static libraries.

#include <cstdint>

namespace Tamber {
namespace System {
namespace Testing {

// Raises InvalidArgumentException for an instant outside the years 0001 to 9999.
void SetTestClock(int64_t utcMicros);
void ResetTestClock();

}  // namespace Testing
}  // namespace System
}  // namespace Tamber

#endif
