/*
 * Tests the library clock. LibClockReading adds a 64-bit millisecond count to a kept date-time
 * measured in days, and its result must rise with each millisecond. LibNow starts near local time
 * and moves forward, even when first read from several threads. LocalCalendarNow must match
 * localtime_r to the second.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/lib_clock.h"

namespace kw {
namespace {

// One millisecond as a fraction of a day, the unit of date-time values.
constexpr double kMs = 1.0 / 86'400'000;

TEST(LibClock, ReadingAddsTheElapsedMilliseconds) {
  const double kept = *CalendarToDateTime({2024, 3, 10, 23, 59, 59, 500});
  EXPECT_EQ(LibClockReading(kept, 0), kept);
  // 23:59:59.500 plus 499 ms is .999; 500 ms lands exactly on midnight of Monday the 11th (day of
  // week 1).
  EXPECT_EQ(DateTimeToCalendar(LibClockReading(kept, 499)),
            (CalendarTime{2024, 3, 10, 23, 59, 59, 999, 0}));
  EXPECT_EQ(DateTimeToCalendar(LibClockReading(kept, 500)),
            (CalendarTime{2024, 3, 11, 0, 0, 0, 0, 1}));
  // Far beyond the 49.7 days that a 32-bit millisecond count could carry.
  const uint64_t sixtyDays = 60ULL * 86'400'000 + 1234;
  // 60 days after 2024-03-10 23:59:59.500 is 2024-05-09 at the same time; the extra 1234 ms carry
  // it to 00:00:00.734 on the 10th.
  EXPECT_EQ(DateTimeToCalendar(LibClockReading(kept, sixtyDays)),
            (CalendarTime{2024, 5, 10, 0, 0, 0, 734, 5}));
}

TEST(LibClock, ReadingNeverGoesBackAcrossSecondBoundaries) {
  const double kept = *CalendarToDateTime({2031, 8, 1, 12, 0, 0, 0});
  double previous = LibClockReading(kept, 0);
  // Each 1 ms step over 20 s must give a strictly larger double, so rounding near a whole second
  // never repeats or lowers a reading.
  for (uint64_t ms = 1; ms < 20'000; ++ms) {
    const double now = LibClockReading(kept, ms);
    ASSERT_GT(now, previous) << ms;
    previous = now;
  }
}

TEST(LibClock, StartsAtLocalTimeAndMovesForward) {
  std::vector<std::thread> first;
  std::vector<double> seen(4);
  // Four threads read LibNow at once, and each reading must lie within one second of local time.
  for (size_t i = 0; i < seen.size(); ++i) first.emplace_back([&seen, i] { seen[i] = LibNow(); });
  for (auto& t : first) t.join();
  const double local = *CalendarToDateTime(LocalCalendarNow());
  for (const double v : seen) EXPECT_NEAR(v, local, 1000 * kMs);

  double previous = LibNow();
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const double now = LibNow();
    EXPECT_GT(now, previous);
    previous = now;
  }
  EXPECT_NEAR(LibNowSeconds(), DateTimeToSeconds(local), 1);
}

TEST(LibClock, LocalCalendarIsTheSystemsLocalTime) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  const CalendarTime c = LocalCalendarNow();
  const int64_t expected =
      *CalendarToSeconds({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, std::min(local.tm_sec, 59)});
  EXPECT_NEAR(*CalendarToSeconds(c), expected, 1);
  // The day of week must agree with the one computed from the seconds value.
  EXPECT_EQ(c.dayOfWeek, SecondsToCalendar(*CalendarToSeconds(c)).dayOfWeek);
}

}  // namespace
}  // namespace kw
