/*
 * Tests xs:dateTime parsing, formatting and calendar fields through tables of accepted and refused
 * texts. It also walks every day of the range against a naive calendar, round-trips random
 * instants through text, and checks range limits and the test clock. Instants are microseconds
 * from the Unix epoch, and every field and formatted text is in UTC.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "support/FixedClock.h"
#include "tamber/Exception.h"
#include "tamber/TableSupport.h"
#include "tamber/system/DateTime.h"
#include "tamber/system/TestClock.h"

namespace {

using Tamber::DateTimeFormatException;
using Tamber::InvalidArgumentException;
using Tamber::System::DateTime;
using Tamber::System::DateTimeFromUtc;
using Tamber::System::GetUtcDateTime;
using TamberTest::MessageOf;

// The bounds of the accepted range, in microseconds from the Unix epoch.
constexpr int64_t kFirstInstant = -62135596800000000;  // 0001-01-01T00:00:00Z
constexpr int64_t kLastInstant = 253402300799999999;   // 9999-12-31T23:59:59.999999Z

// A row holds the input text, the expected UTC microseconds and ToString's output. That output has
// at least three fraction digits and six when microseconds need it.
struct Valid {
  const char* text;
  int64_t utcMicros;
  const char* formatted;
};

class DateTimeValidTest : public testing::TestWithParam<Valid> {};

TEST_P(DateTimeValidTest, ParsesToUtcMicrosecondsAndFormatsInUtc) {
  SCOPED_TRACE(GetParam().text);
  const DateTime date(GetParam().text);
  EXPECT_EQ(GetParam().utcMicros, date.GetUtcTime());
  EXPECT_EQ(GetParam().formatted, date.ToString());
}

// Offsets are subtracted to reach UTC: -05:30 adds 19800 s, so 1236236889 becomes 1236256689, and
// +14:00 takes away 50400 s, giving 1236186489. A missing zone and -00:00 both read as UTC.
// Fraction digits past the sixth are cut, not rounded, so 1234569… keeps 123456. Hour 24 with zero
// minutes and seconds is the next midnight.
INSTANTIATE_TEST_SUITE_P(
    Table, DateTimeValidTest,
    testing::Values(Valid{"2009-03-05T07:08:09.004Z", 1236236889004000, "2009-03-05T07:08:09.004Z"},
                    Valid{"2009-03-05T07:08:09Z", 1236236889000000, "2009-03-05T07:08:09.000Z"},
                    Valid{"2009-03-05T07:08:09", 1236236889000000, "2009-03-05T07:08:09.000Z"},
                    Valid{"2009-03-05T07:08:09-05:30", 1236256689000000, "2009-03-05T12:38:09.000Z"},
                    Valid{"2009-03-05T07:08:09+14:00", 1236186489000000, "2009-03-04T17:08:09.000Z"},
                    Valid{"2009-03-05T07:08:09-14:00", 1236287289000000, "2009-03-05T21:08:09.000Z"},
                    Valid{"2009-03-05T07:08:09-00:00", 1236236889000000, "2009-03-05T07:08:09.000Z"},
                    Valid{"2009-03-05T07:08:09.000001Z", 1236236889000001, "2009-03-05T07:08:09.000001Z"},
                    Valid{"2024-02-29T23:59:59.1234569999999999999Z", 1709251199123456, "2024-02-29T23:59:59.123456Z"},
                    Valid{"2024-02-29T23:59:59.1Z", 1709251199100000, "2024-02-29T23:59:59.100Z"},
                    Valid{"2000-02-29T00:00:00Z", 951782400000000, "2000-02-29T00:00:00.000Z"},
                    Valid{"1969-12-31T23:59:59.999999Z", -1, "1969-12-31T23:59:59.999999Z"},
                    Valid{"1969-12-31T23:59:59.999Z", -1000, "1969-12-31T23:59:59.999Z"},
                    Valid{"2009-03-05T24:00:00Z", 1236297600000000, "2009-03-06T00:00:00.000Z"},
                    Valid{"0001-01-01T00:00:00Z", kFirstInstant, "0001-01-01T00:00:00.000Z"},
                    Valid{"9999-12-31T23:59:59.999999Z", kLastInstant, "9999-12-31T23:59:59.999999Z"}));

class DateTimeInvalidTest : public testing::TestWithParam<std::string> {};

TEST_P(DateTimeInvalidTest, RaisesFormatExceptionQuotingTheText) {
  const std::string text = GetParam();
  SCOPED_TRACE(text);
  // The refused text is quoted whole, between a backquote and a quote.
  EXPECT_EQ("Invalid xs:dateTime value `" + text + "'", MessageOf<DateTimeFormatException>([&] { DateTime{text}; }));
}

// The refusals cover: days that do not exist, such as February 29 in common years and in a century
// year not divisible by 400; wrong field widths and separators; lowercase t or z; surrounding
// spaces; malformed offsets or offsets past 14 hours; empty fractions; 24:00 with anything after
// it; years outside 0001 to 9999; and instants that an offset pushes past either bound.
INSTANTIATE_TEST_SUITE_P(
    Table, DateTimeInvalidTest,
    testing::Values("", "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2009-13-01T00:00:00Z", "2009-00-01T00:00:00Z",
                    "2009-04-31T00:00:00Z", "2009-01-00T00:00:00Z", "2009-03-05T07:08Z", "2009-03-05T07:08:09Z ",
                    " 2009-03-05T07:08:09Z", "2009-03-05t07:08:09Z", "2009-03-05 07:08:09Z", "2009-03-05T07:08:09z",
                    "2009-03-05T07:08:09+1:00", "2009-03-05T07:08:09+01", "2009-03-05T07:08:09+0100",
                    "2009-03-05T07:08:09+14:01", "2009-03-05T07:08:09+15:00", "2009-03-05T07:08:09+01:60",
                    "2009-03-05T07:08:09.Z", "2009-03-05T07:08:09.", "2009-03-05T07:08:60Z", "2009-03-05T07:60:00Z",
                    "2009-03-05T25:00:00Z", "2009-03-05T24:00:01Z", "2009-03-05T24:00:00.5Z", "0000-01-01T00:00:00Z",
                    "-0001-01-01T00:00:00Z", "10000-01-01T00:00:00Z", "209-03-05T07:08:09Z", "2009-3-05T07:08:09Z",
                    "2009-03-05T07:08:09ZZ", "2009-03-05T07:08:09+01:00Z", "2009-03-05T07:0a:09Z",
                    "0001-01-01T00:00:00+00:01", "9999-12-31T23:59:59-00:01", "9999-12-31T24:00:00Z"));

TEST(DateTimeTest, MessageShowsControlCharactersAndShortensVeryLongText) {
  const struct {
    const char* name;
    std::string text, quoted;
  } rows[] = {
      {"NUL after a valid instant", std::string("2009-03-05T07:08:09Z\0x", 22), "2009-03-05T07:08:09Z\\x00x"},
      {"line break", "2009-03-05\nT07:08:09Z", "2009-03-05\\x0aT07:08:09Z"},
      {"very long", std::string(1000, '9'), std::string(80, '9') + "..."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ("Invalid xs:dateTime value `" + row.quoted + "'",
              MessageOf<DateTimeFormatException>([&] { DateTime{row.text}; }));
  }
}

// Fields in the order of the expected vectors below.
std::vector<int> Fields(const DateTime& date) {
  return {date.GetCentury(), date.GetYearOfCentury(), date.GetYear(),   date.GetMonth(),       date.GetDay(),
          date.GetHour(),    date.GetMinute(),        date.GetSecond(), date.GetMillisecond(), date.GetMicrosecond()};
}

TEST(DateTimeTest, ReportsCalendarFieldsInUtcAlsoBeforeTheEpoch) {
  // The +01:00 input reports hour 6 because fields are given in UTC. GetMicrosecond counts within
  // the second (4321), while GetMillisecond gives whole milliseconds (4).
  EXPECT_EQ((std::vector<int>{20, 9, 2009, 3, 5, 6, 8, 9, 4, 4321}),
            Fields(DateTime("2009-03-05T07:08:09.004321+01:00")));
  // One microsecond before the epoch (-1) still yields ordinary positive fields for the previous
  // day.
  EXPECT_EQ((std::vector<int>{19, 69, 1969, 12, 31, 23, 59, 59, 999, 999999}),
            Fields(DateTime("1969-12-31T23:59:59.999999Z")));
}

// Walks every day of the representable years with a naive calendar and compares.
TEST(DateTimeTest, CalendarAgreesWithNaiveCountForEveryDay) {
  constexpr int64_t kMicrosPerDay = 86400LL * 1000000;
  int year = 1, month = 1, day = 1;
  for (int64_t micros = kFirstInstant; micros <= kLastInstant; micros += kMicrosPerDay) {
    // Each sample is noon UTC, half a day from either midnight, so the comparison does not hinge
    // on boundary instants.
    const DateTime date = DateTimeFromUtc(micros + 12LL * 3600 * 1000000, false);
    ASSERT_EQ(year, date.GetYear()) << micros;
    ASSERT_EQ(month, date.GetMonth()) << micros;
    ASSERT_EQ(day, date.GetDay()) << micros;
    // Gregorian rule: every fourth year is a leap year, except centuries not divisible by 400.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++day > lengths[month - 1]) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  // Once the last day has been compared the counter rolls past the final year, so 10000 shows that
  // no day was skipped.
  EXPECT_EQ(10000, year);
}

TEST(DateTimeTest, RoundTripsThroughText) {
  // A fixed seed makes any failing instant reproducible.
  std::mt19937_64 random(2009);
  std::uniform_int_distribution<int64_t> instants(kFirstInstant, kLastInstant);
  for (int i = 0; i < 10000; ++i) {
    const DateTime date = DateTimeFromUtc(instants(random), false);
    // ToString keeps all six fraction digits, so parsing it back must give an equal value.
    ASSERT_EQ(date, DateTime(date.ToString())) << date.ToString();
  }
}

TEST(DateTimeTest, DateTimeFromUtcRefusesLocalTimeAndInstantsOutOfRange) {
  EXPECT_EQ(kLastInstant, DateTimeFromUtc(kLastInstant, false).GetUtcTime());
  // A true second argument asks for local time, which is refused.
  EXPECT_EQ("Invalid argument : DateTime is kept in UTC; local time is not supported",
            MessageOf<InvalidArgumentException>([] { DateTimeFromUtc(0, true); }));
  // The message quotes the refused instant, here kLastInstant + 1.
  EXPECT_EQ(
      "Invalid argument : Instant 253402300800000000 microseconds from the epoch is outside the years 0001 to 9999",
      MessageOf<InvalidArgumentException>([] { DateTimeFromUtc(kLastInstant + 1, false); }));
  EXPECT_THROW(DateTimeFromUtc(kFirstInstant - 1, false), InvalidArgumentException);
  EXPECT_THROW(DateTimeFromUtc(INT64_MIN, false), InvalidArgumentException);
}

TEST(DateTimeTest, TestClockFixesAndReleasesTheTimeWithinTheRange) {
  {
    // The fixed clock holds only for this scope; afterwards GetUtcDateTime follows the system
    // clock again.
    TestSupport::FixedClock clock("2009-03-05T07:08:09.004Z");
    EXPECT_EQ(1236236889004000, GetUtcDateTime().GetUtcTime());
    clock.AdvanceSeconds(600);
    EXPECT_EQ("2009-03-05T07:18:09.004Z", GetUtcDateTime().ToString());
  }
  const auto now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The tolerance 5e6 microseconds allows five seconds between the two readings.
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(GetUtcDateTime().GetUtcTime()), 5e6);
  // The test clock is refused for instants outside the range, just as DateTimeFromUtc refuses
  // them.
  EXPECT_THROW(Tamber::System::Testing::SetTestClock(INT64_MIN), InvalidArgumentException);
  EXPECT_THROW(Tamber::System::Testing::SetTestClock(kLastInstant + 1), InvalidArgumentException);
}

TEST(DateTimeTest, TestClockIsSafeAcrossThreads) {
  TestSupport::FixedClock clock(int64_t{1000});
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // The writer alternates between 1000 and 2000, so any other value read would be a torn or
    // stray reading.
    for (int64_t i = 0; i < 20000; ++i) Tamber::System::Testing::SetTestClock(i % 2 == 0 ? 1000 : 2000);
    stop = true;
  });
  while (!stop) {
    const int64_t now = GetUtcDateTime().GetUtcTime();
    ASSERT_TRUE(now == 1000 || now == 2000) << now;
  }
  writer.join();
}

}  // namespace
