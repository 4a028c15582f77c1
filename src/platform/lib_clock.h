#pragma once
// The library clock: a local date-time with millisecond resolution that only moves
// forward. On first use it reads the local date and time and the monotonic clock once;
// every later reading is that date-time plus the monotonic time elapsed since. It does
// not follow later changes of the system clock (nor daylight-saving shifts). Safe to
// call from any thread; the first use is serialised.
#include <cstdint>

#include "platform/datetime.h"

namespace kw {

// CLOCK_MONOTONIC in milliseconds (time since boot, never steps).
uint64_t MonotonicMs();

// The system's local date and time now, read directly (localtime_r, no zone shift);
// a leap second reads as second 59.
CalendarTime LocalCalendarNow();

// The clock as a date-time value / as seconds since 1970.
double LibNow();
int LibNowSeconds();

// One reading of a clock kept at keptDateTime, elapsedMs milliseconds later:
// (kept * 86400 + d div 1000) / 86400 + (d mod 1000) / 86400 / 1000.
double LibClockReading(double keptDateTime, uint64_t elapsedMs);

}  // namespace kw
