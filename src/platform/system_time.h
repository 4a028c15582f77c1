#pragma once
// SYSTEMTIME of the C interface (16-bit fields, day of week 0 Sunday) against the
// library's time forms.
#include "kwsdk/kwsdk.h"
#include "platform/datetime.h"

namespace kw {

static_assert(sizeof(SYSTEMTIME) == 16);

SYSTEMTIME CalendarToSystemTime(const CalendarTime& c);
CalendarTime SystemTimeToCalendar(const SYSTEMTIME& st);

// Seconds since 1970 as SYSTEMTIME, day of week filled in.
SYSTEMTIME SecondsToSystemTime(int seconds);

// SYSTEMTIME as seconds since 1970, milliseconds truncated toward zero; 0 when the
// fields are not a valid date and time (the day of week is not checked).
int SystemTimeToSeconds(const SYSTEMTIME& st);

}  // namespace kw
