/*
 * Tests NetTime, an 8-byte record with the year as (year - 2000) mod 256, then month, day, hour,
 * minute and second bytes, and a 16-bit millisecond field stored low byte first. It converts to
 * and from CalendarTime and date-time doubles. Invalid fields give 0.0, and doubles that are no
 * date give all-zero bytes. ClampedNetTime pins clock readings to years 2000..2255, the range one
 * year byte covers.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "platform/net_time.h"

namespace kw {
namespace {

using Bytes = std::array<uint8_t, 8>;

Bytes BytesOf(const NetTime& t) {
  // bit_cast needs NetTime to be trivially copyable and exactly 8 bytes.
  return std::bit_cast<Bytes>(t);
}

TEST(NetTime, ByteLayout) {
  NetTime t = CalendarToNetTime({2009, 3, 1, 8, 5, 9, 789});
  EXPECT_EQ(BytesOf(t), (Bytes{9, 3, 1, 8, 5, 9, 0x15, 0x03}));  // 789 = 0x0315
  EXPECT_EQ(NetTimeToCalendar(t), (CalendarTime{2009, 3, 1, 8, 5, 9, 789, 0}));
  // Any 16-bit value is stored, not only 0..999, and byte 6 takes the low byte.
  SetNetTimeMilliseconds(t, 0xABCD);
  EXPECT_EQ(NetTimeMilliseconds(t), 0xABCD);
  EXPECT_EQ(BytesOf(t)[6], 0xCD);
}

TEST(NetTime, YearByteIsTheYearAfter2000Modulo256) {
  const struct {
    int year;
    uint8_t byte;
  } cases[] = {{2000, 0}, {2255, 255}, {2256, 0}, {1999, 255}, {1900, 156}, {2300, 44}};
  for (const auto& c : cases) {
    EXPECT_EQ(CalendarToNetTime({c.year, 6, 15}).year, c.byte) << c.year;
    EXPECT_EQ(DateTimeToNetTime(*CalendarToDateTime({c.year, 6, 15})).year, c.byte) << c.year;
  }
}

TEST(NetTime, DateTimeRoundTripToTheMillisecondOver2000To2255) {
  // Steps of three years across 2000..2255, where each year byte stands for one year, so the year
  // can be recovered.
  for (int year = 2000; year <= 2255; year += 3) {
    for (const CalendarTime& c :
         {CalendarTime{year, 1, 1, 0, 0, 0, 0}, CalendarTime{year, 2, 28, 12, 30, 30, 1},
          CalendarTime{year, 7, 19, 9, 8, 7, 654}, CalendarTime{year, 12, 31, 23, 59, 59, 999}}) {
      SCOPED_TRACE(testing::Message() << year << "-" << c.month << " ms " << c.millisecond);
      const NetTime t = CalendarToNetTime(c);
      const double v = NetTimeToDateTime(t);
      // The date-time must match exactly, not merely within a millisecond.
      EXPECT_EQ(v, *CalendarToDateTime(c));
      EXPECT_EQ(DateTimeToNetTime(v), t);
    }
  }
}

TEST(NetTime, InvalidFieldsGiveTheEmptyDateTime) {
  // Each entry has one field out of range, or February 29 in 2023.
  const Bytes bad[] = {
      {24, 0, 1, 0, 0, 0, 0, 0},    {24, 13, 1, 0, 0, 0, 0, 0}, {23, 2, 29, 0, 0, 0, 0, 0},
      {24, 1, 1, 24, 0, 0, 0, 0},   {24, 1, 1, 0, 60, 0, 0, 0}, {24, 1, 1, 0, 0, 60, 0, 0},
      {24, 1, 1, 0, 0, 0, 0xE8, 3},  // 1000 ms
  };
  for (const Bytes& b : bad) EXPECT_EQ(NetTimeToDateTime(std::bit_cast<NetTime>(b)), 0.0);
  // February 29 is valid in 2024.
  EXPECT_EQ(NetTimeToDateTime(std::bit_cast<NetTime>(Bytes{24, 2, 29, 0, 0, 0, 0, 0})),
            *CalendarToDateTime({2024, 2, 29}));
}

TEST(NetTime, ValueThatIsNoDateGivesZeroBytes) {
  // NaN, infinity and values far outside the day range all give zero bytes.
  for (const double v : {std::nan(""), HUGE_VAL, -1e9, 1e9})
    EXPECT_EQ(BytesOf(DateTimeToNetTime(v)), Bytes{}) << v;
}

TEST(NetTime, ClockReadingIsClampedToTheYearByteRange) {
  const struct {
    CalendarTime local;
    Bytes expected;
  } cases[] = {
      {{1999, 12, 31, 23, 59, 59, 999}, {0, 1, 1, 0, 0, 0, 0, 0}},
      {{1970, 1, 1}, {0, 1, 1, 0, 0, 0, 0, 0}},
      {{2000, 1, 1, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0, 0}},
      {{2024, 5, 6, 7, 8, 9, 10}, {24, 5, 6, 7, 8, 9, 10, 0}},
      {{2255, 6, 1, 1, 2, 3, 4}, {255, 6, 1, 1, 2, 3, 4, 0}},
      {{2256, 1, 1, 0, 0, 0, 0}, {255, 12, 31, 23, 59, 59, 0xE7, 0x03}},
      {{3000, 7, 7, 7, 7, 7, 7}, {255, 12, 31, 23, 59, 59, 0xE7, 0x03}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesOf(ClampedNetTime(c.local)), c.expected) << c.local.year;
  }
}

}  // namespace
}  // namespace kw
