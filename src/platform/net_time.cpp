/*
 * Converts between the device's 8-byte local time and the calendar and date-time types. The two
 * millisecond bytes are assembled by hand, so the result does not depend on host byte order.
 */
#include "platform/net_time.h"

namespace kw {

uint16_t NetTimeMilliseconds(const NetTime& t) {
  // Bytes {0xE7, 0x03} give 0x03E7 = 999.
  return static_cast<uint16_t>(t.millisecond[0] | t.millisecond[1] << 8);
}

void SetNetTimeMilliseconds(NetTime& t, uint16_t ms) {
  t.millisecond[0] = static_cast<uint8_t>(ms & 0xFF);
  t.millisecond[1] = static_cast<uint8_t>(ms >> 8);
}

NetTime CalendarToNetTime(const CalendarTime& c) {
  NetTime t;
  // The double modulo keeps the byte in 0..255 for years before 2000: 1999 gives -1, then 255.
  t.year = static_cast<uint8_t>(((c.year - kNetTimeBaseYear) % 256 + 256) % 256);
  t.month = static_cast<uint8_t>(c.month);
  t.day = static_cast<uint8_t>(c.day);
  t.hour = static_cast<uint8_t>(c.hour);
  t.minute = static_cast<uint8_t>(c.minute);
  t.second = static_cast<uint8_t>(c.second);
  SetNetTimeMilliseconds(t, static_cast<uint16_t>(c.millisecond));
  return t;
}

CalendarTime NetTimeToCalendar(const NetTime& t) {
  CalendarTime c{kNetTimeBaseYear + t.year, t.month, t.day, t.hour, t.minute, t.second,
                 NetTimeMilliseconds(t)};
  // dayOfWeek is filled in only when the fields form a valid date.
  if (const std::optional<int> days = DateToDays(c.year, c.month, c.day))
    c.dayOfWeek = ((*days + 6) % 7 + 7) % 7;  // 1899-12-30 was a Saturday (6)
  return c;
}

double NetTimeToDateTime(const NetTime& t) {
  return CalendarToDateTime(NetTimeToCalendar(t)).value_or(0.0);
}

NetTime DateTimeToNetTime(double value) {
  const std::optional<CalendarTime> c = DateTimeToCalendar(value);
  return c ? CalendarToNetTime(*c) : NetTime{};
}

NetTime ClampedNetTime(const CalendarTime& local) {
  // Without this clamp 1999 would wrap to year byte 255 and read back as 2255.
  if (local.year < kNetTimeBaseYear) return CalendarToNetTime({kNetTimeBaseYear, 1, 1});
  if (local.year > kNetTimeLastYear)
    return CalendarToNetTime({kNetTimeLastYear, 12, 31, 23, 59, 59, 999});
  return CalendarToNetTime(local);
}

}  // namespace kw
