/*
 * Converts between microseconds since 1970 UTC and xs:dateTime text using integer calendar
 * arithmetic. FormatUtcTime splits an instant into days and microseconds of the day, turns the
 * days into a proleptic Gregorian date with CivilFromDays, and writes a millisecond or microsecond
 * fraction. ParseUtcTime reads fixed-width fields with ReadDigits and Expect, checks their ranges,
 * accepts an optional fraction and a Z or ±hh:mm zone, and goes back through DaysFromCivil. The
 * two date helpers are inverses.
 */
#include "UtcTime.h"

#include <chrono>
#include <cstdio>

namespace TokenIssuer {

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the usual era-based arithmetic).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Counting years from March puts the leap day at the end of the year. Traced for 1970-01-01:
  // year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 × 146097 + 135080 −
  // 719468 = 0.
  year -= month <= 2;
  // Floor division keeps years before 0 in the correct 400-year era.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(int64_t days) {
  // Traced for 0: the shifted days are 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear
  // 306 and shiftedMonth 10, which give day 1, month 1 and year 369 + 1600 + 1 = 1970.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // January and February count toward the following civil year.
  return {yearOfEra + era * 400 + (month <= 2), month, day};
}

int DaysInMonth(int64_t year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month must be 1 to 12; ParseUtcTime checks that before calling.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads `count` digits at `at`, advancing it.
bool ReadDigits(const std::string& text, size_t& at, size_t count, int64_t& value) {
  value = 0;
  for (size_t end = at + count; at < end; ++at) {
    // Fails on short or non-digit input, leaving at at the offending position; at most four digits
    // are read, so value cannot overflow.
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    value = value * 10 + (text[at] - '0');
  }
  return true;
}

// at advances even on a mismatch, which is harmless because every caller abandons the parse on
// false.
bool Expect(const std::string& text, size_t& at, char c) { return at < text.size() && text[at++] == c; }

}  // namespace

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string FormatUtcTime(int64_t utcMicros) {
  // Floor division sends negative instants to the day before: -1 µs gives days -1 and
  // 86,399,999,999 µs into that day, written as 1969-12-31T23:59:59.999999Z.
  const int64_t days = (utcMicros >= 0 ? utcMicros : utcMicros - kMicrosPerDay + 1) / kMicrosPerDay;
  const int64_t ofDay = utcMicros - days * kMicrosPerDay;
  const CivilDate date = CivilFromDays(days);
  const int64_t seconds = ofDay / kMicrosPerSecond;
  const int micros = static_cast<int>(ofDay % kMicrosPerSecond);
  char text[48];
  const int length =
      std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02lld:%02lld:%02lld", static_cast<long long>(date.year),
                    date.month, date.day, static_cast<long long>(seconds / 3600),
                    static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  // Whole milliseconds, including zero, are written with three digits; otherwise six are used. For
  // example, 500000 µs gives ".500Z" and 1 µs gives ".000001Z".
  if (micros % 1000 == 0) {
    std::snprintf(text + length, sizeof text - length, ".%03dZ", micros / 1000);
  } else {
    std::snprintf(text + length, sizeof text - length, ".%06dZ", micros);
  }
  return text;
}

boost::optional<int64_t> ParseUtcTime(const std::string& text) {
  size_t at = 0;
  int64_t year, month, day, hour, minute, second;
  if (!ReadDigits(text, at, 4, year) || !Expect(text, at, '-') || !ReadDigits(text, at, 2, month) ||
      !Expect(text, at, '-') || !ReadDigits(text, at, 2, day) || !Expect(text, at, 'T') ||
      !ReadDigits(text, at, 2, hour) || !Expect(text, at, ':') || !ReadDigits(text, at, 2, minute) ||
      !Expect(text, at, ':') || !ReadDigits(text, at, 2, second)) {
    return boost::none;
  }
  // Leap days are checked per year, so 2023-02-29 is rejected; an hour of 24 and a leap second of
  // 60 are rejected too.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, static_cast<int>(month)) || hour > 23 ||
      minute > 59 || second > 59) {
    return boost::none;
  }
  int64_t micros = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    // The first fraction digit is worth 100000 µs. Beyond the sixth digit the scale is 0, so
    // further digits are read but truncated: ".5" gives 500000 and ".1234567" gives 123456.
    int64_t scale = 100000;
    const size_t first = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) {
      micros += (text[at] - '0') * scale;
    }
    // A dot with no digits after it is rejected.
    if (at == first) return boost::none;
  }
  int64_t offsetMinutes = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int64_t sign = text[at++] == '+' ? 1 : -1;
    int64_t offsetHours, offsetMins;
    if (!ReadDigits(text, at, 2, offsetHours) || !Expect(text, at, ':') || !ReadDigits(text, at, 2, offsetMins) ||
        offsetHours > 14 || offsetMins > 59) {
      return boost::none;
    }
    // The offset is subtracted later, so "10:00:00+02:00" is stored as 08:00:00 UTC.
    offsetMinutes = sign * (offsetHours * 60 + offsetMins);
  } else if (!Expect(text, at, 'Z')) {
    return boost::none;
  }
  // Any trailing text after the zone is rejected.
  if (at != text.size()) return boost::none;
  const int64_t seconds = DaysFromCivil(year, static_cast<int>(month), static_cast<int>(day)) * 86400 + hour * 3600 +
                          minute * 60 + second - offsetMinutes * 60;
  return seconds * kMicrosPerSecond + micros;
}

}  // namespace TokenIssuer
