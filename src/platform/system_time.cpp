/*
 * Converts between the C interface's SYSTEMTIME and CalendarTime field by field, and reaches
 * seconds since 1970 by going through CalendarTime and the datetime helpers.
 */
#include "platform/system_time.h"

namespace kw {

SYSTEMTIME CalendarToSystemTime(const CalendarTime& c) {
  // Each int is cast to 16 bits with no range check, so a negative or too-large field wraps modulo
  // 65536.
  auto w = [](int v) { return static_cast<unsigned short>(v); };
  SYSTEMTIME st;
  st.wYear = w(c.year);
  st.wMonth = w(c.month);
  st.wDayOfWeek = w(c.dayOfWeek);
  st.wDay = w(c.day);
  st.wHour = w(c.hour);
  st.wMinute = w(c.minute);
  st.wSecond = w(c.second);
  st.wMilliseconds = w(c.millisecond);
  return st;
}

CalendarTime SystemTimeToCalendar(const SYSTEMTIME& st) {
  return {st.wYear,   st.wMonth,  st.wDay,          st.wHour,
          st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek};
}

SYSTEMTIME SecondsToSystemTime(int seconds) {
  return CalendarToSystemTime(SecondsToCalendar(seconds));
}

int SystemTimeToSeconds(const SYSTEMTIME& st) {
  return CalendarToSeconds(SystemTimeToCalendar(st)).value_or(0);
}

}  // namespace kw
