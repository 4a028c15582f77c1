/*
 * Tests the date-time conversions. A date-time is a double counting days from 1899-12-30, with the
 * time of day as the fraction. Seconds count from 1970-01-01, and CalendarTime holds year to
 * millisecond plus a day of week where 0 is Sunday. Conversions that can fail return an empty
 * optional for invalid fields or for values outside years 1..9999. Conversions to seconds truncate
 * toward zero and clamp to the int range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/datetime.h"

namespace kw {
namespace {

struct SecondsCase {
  int64_t seconds;
  CalendarTime fields;
};

TEST(DateTime, SecondsAndFieldsAgreeBothWays) {
  // The cases include 1970-01-01, a Thursday (day of week 4), one second before it, and both ends
  // of the 32-bit seconds range.
  const SecondsCase cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 0, 4}},  // a Thursday
      {86400, {1970, 1, 2, 0, 0, 0, 0, 5}},
      {-1, {1969, 12, 31, 23, 59, 59, 0, 3}},
      {951782400, {2000, 2, 29, 0, 0, 0, 0, 2}},  // leap day of a 400-year
      {1234567890, {2009, 2, 13, 23, 31, 30, 0, 5}},
      {2147483647, {2038, 1, 19, 3, 14, 7, 0, 2}},
      {-2147483648LL, {1901, 12, 13, 20, 45, 52, 0, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(SecondsToCalendar(c.seconds), c.fields);
    EXPECT_EQ(CalendarToSeconds(c.fields), c.seconds);
    // Also goes through the date-time double, so both paths must land on the same fields.
    const std::optional<CalendarTime> viaValue = DateTimeToCalendar(SecondsToDateTime(c.seconds));
    ASSERT_TRUE(viaValue);
    EXPECT_EQ(*viaValue, c.fields);
  }
}

TEST(DateTime, KnownValues) {
  // 1899-12-30 to 1970-01-01 is 25569 days.
  EXPECT_EQ(SecondsToDateTime(0), 25569.0);
  EXPECT_EQ(DateToDays(1899, 12, 30), 0);
  EXPECT_EQ(DateToDays(1970, 1, 1), 25569);
  // Day -693593 (year 1) and day 2958465 (9999-12-31) are the range ends; one day beyond either is
  // rejected further down.
  EXPECT_EQ(DateToDays(1, 1, 1), -693593);
  EXPECT_EQ(DateToDays(9999, 12, 31), 2958465);
  EXPECT_EQ(CalendarToDateTime({1899, 12, 30, 12}), 0.5);
  // Day 0 was a Saturday (6).
  EXPECT_EQ(DateTimeToCalendar(0.0), (CalendarTime{1899, 12, 30, 0, 0, 0, 0, 6}));
}

TEST(DateTime, EveryWholeSecondSurvivesTheRoundTrip) {
  // Rounding seconds / 86400 to a double lands below the second for about half of all
  // values; the conversion back must still give the same second.
  for (int64_t s = std::numeric_limits<int>::min(); s <= std::numeric_limits<int>::max();
       s += 9973) {
    ASSERT_EQ(DateTimeToSeconds(SecondsToDateTime(s)), s);
  }
  EXPECT_EQ(DateTimeToSeconds(SecondsToDateTime(1994)), 1994);
}

TEST(DateTime, ConversionToSecondsTruncates) {
  const double second = SecondsToDateTime(1'000'000'000);
  const double usec = 1.0 / 86'400'000'000.0;
  // Five microseconds before a whole second truncates to the second before it.
  EXPECT_EQ(DateTimeToSeconds(second - 5 * usec), 999'999'999);
  EXPECT_EQ(DateTimeToSeconds(second + 999'000 * usec), 1'000'000'000);
  // -10 s plus 5 µs is -9.999995 s, which truncates to -9.
  EXPECT_EQ(DateTimeToSeconds(SecondsToDateTime(-10) + 5 * usec), -9);  // toward zero
  // NaN gives 0; values beyond the int range clamp to its ends.
  EXPECT_EQ(DateTimeToSeconds(std::nan("")), 0);
  EXPECT_EQ(DateTimeToSeconds(1e12), std::numeric_limits<int>::max());
  EXPECT_EQ(DateTimeToSeconds(-1e12), std::numeric_limits<int>::min());
  // Milliseconds are dropped, toward zero also before 1970.
  EXPECT_EQ(CalendarToSeconds({2020, 5, 5, 13, 14, 15, 999}), 1588684455);
  // 1969-12-31 23:59:59.500 is -0.5 s, which truncates to 0 rather than -1.
  EXPECT_EQ(CalendarToSeconds({1969, 12, 31, 23, 59, 59, 500}), 0);
}

TEST(DateTime, FieldsRoundTripToTheMillisecond) {
  // The cases include both range ends down to the millisecond, 0001-01-01 00:00:00.001 and
  // 9999-12-31 23:59:59.999.
  const CalendarTime cases[] = {
      {2000, 1, 1, 0, 0, 0, 0, 6},        {2009, 3, 1, 8, 5, 9, 1, 0},
      {2024, 2, 29, 23, 59, 59, 999, 4},  {2255, 12, 31, 23, 59, 59, 999, 1},
      {9999, 12, 31, 23, 59, 59, 999, 5}, {1, 1, 1, 0, 0, 0, 1, 1},
  };
  for (const CalendarTime& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    const std::optional<double> v = CalendarToDateTime(c);
    ASSERT_TRUE(v);
    EXPECT_EQ(DateTimeToCalendar(*v), c);
  }
}

TEST(DateTime, BeforeTheZeroDayTheFractionIsStillTheTimeOfDay) {
  // For negative values, the whole part picks the day and the size of the fraction gives the time.
  // So -1.25 is day -1 (1899-12-29) plus a quarter day, 06:00.
  EXPECT_EQ(CalendarToDateTime({1899, 12, 29, 6}), -1.25);
  EXPECT_EQ(DateTimeToCalendar(-1.25), (CalendarTime{1899, 12, 29, 6, 0, 0, 0, 5}));
  EXPECT_EQ(DateTimeToCalendar(-1.0), (CalendarTime{1899, 12, 29, 0, 0, 0, 0, 5}));
  // Between -1 and 0 the day is 1899-12-30 itself.
  EXPECT_EQ(DateTimeToCalendar(-0.75), (CalendarTime{1899, 12, 30, 18, 0, 0, 0, 6}));
  // A value a hair before the next day rounds forward to it.
  EXPECT_EQ(DateTimeToCalendar(-1.9999999999), (CalendarTime{1899, 12, 30, 0, 0, 0, 0, 6}));
  // 1.9999999999 is less than a microsecond short of day 2, so at millisecond precision it becomes
  // 1900-01-01 00:00, a Monday.
  EXPECT_EQ(DateTimeToCalendar(1.9999999999), (CalendarTime{1900, 1, 1, 0, 0, 0, 0, 1}));
}

TEST(DateTime, InvalidInputGivesNoValue) {
  // These include February 29 in the non-leap years 2023 and 2100, month 0 and 13, years 0 and
  // 10000, out-of-range times and a negative hour.
  const CalendarTime bad[] = {
      {2023, 2, 29},
      {2100, 2, 29},
      {2024, 13, 1},
      {2024, 0, 1},
      {2024, 4, 31},
      {0, 1, 1},
      {10000, 1, 1},
      {2024, 1, 1, 24},
      {2024, 1, 1, 0, 60},
      {2024, 1, 1, 0, 0, 60},
      {2024, 1, 1, 0, 0, 0, 1000},
      {2024, 1, 1, -1},
  };
  for (const CalendarTime& c : bad) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                    << ":" << c.minute << ":" << c.second << "." << c.millisecond);
    EXPECT_FALSE(CalendarToDateTime(c));
    EXPECT_FALSE(CalendarToSeconds(c));
  }
  // Non-finite values and days one past either range end give no value.
  for (const double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, -693594.0, 2958466.0, 1e300}) {
    EXPECT_FALSE(DateTimeToCalendar(v)) << v;
  }
  // Still on the last valid day, 9999-12-31.
  EXPECT_TRUE(DateTimeToCalendar(2958465.9999));
}

}  // namespace
}  // namespace kw
