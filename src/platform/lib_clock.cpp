/*
 * Builds the library clock from one paired reading of the real-time and monotonic clocks, taken on
 * first use. Each later reading adds the monotonic milliseconds elapsed since then to that
 * starting date-time.
 */
#include "platform/lib_clock.h"

#include <time.h>

#include <algorithm>

namespace kw {
namespace {

struct ClockStart {
  double dateTime;
  uint64_t ticks;
};

// tm_sec can be 60 for a leap second and is held at 59. Milliseconds are truncated from tv_nsec.
CalendarTime CalendarOf(const timespec& now) {
  tm local{};
  const time_t secs = now.tv_sec;
  localtime_r(&secs, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          std::min(local.tm_sec, 59),
          static_cast<int>(now.tv_nsec / 1'000'000),
          local.tm_wday};
}

const ClockStart& Start() {
  // A function-local static is initialised exactly once, other threads waiting for it.
  static const ClockStart start = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t ticks = MonotonicMs();
    // A calendar that the date-time conversion rejects starts the clock at 0.0.
    return ClockStart{CalendarToDateTime(CalendarOf(now)).value_or(0.0), ticks};
  }();
  return start;
}

}  // namespace

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

CalendarTime LocalCalendarNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return CalendarOf(now);
}

double LibClockReading(double keptDateTime, uint64_t elapsedMs) {
  // Whole seconds and the millisecond remainder are added separately in long double. With
  // elapsedMs 1500, whole adds 1/86400 day and part adds 500/86400/1000.
  const long double whole =
      (static_cast<long double>(keptDateTime) * kSecondsPerDay + elapsedMs / 1000) / kSecondsPerDay;
  const long double part = static_cast<long double>(elapsedMs % 1000) / kSecondsPerDay / 1000;
  return static_cast<double>(whole + part);
}

double LibNow() {
  const ClockStart& s = Start();
  // s.ticks was read earlier from the same monotonic clock, so the difference cannot go negative.
  return LibClockReading(s.dateTime, MonotonicMs() - s.ticks);
}

int LibNowSeconds() {
  return DateTimeToSeconds(LibNow());
}

}  // namespace kw
