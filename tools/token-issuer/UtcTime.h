#ifndef TOOLS_TOKENISSUER_UTCTIME_H
#define TOOLS_TOKENISSUER_UTCTIME_H

// xs:dateTime text of UTC instants, in microseconds since 1970, written and read by the oracles
// themselves.

#include <boost/optional.hpp>
#include <cstdint>
#include <string>

namespace TokenIssuer {

// The current time.
int64_t NowMicros();
// "2027-06-01T10:00:00.000Z"; six fraction digits when the instant has microseconds. Years 1 to 9999.
std::string FormatUtcTime(int64_t utcMicros);
// "YYYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm)"; none when the text is not such a time.
boost::optional<int64_t> ParseUtcTime(const std::string& text);

}  // namespace TokenIssuer

#endif
