#pragma once
// The 8-byte time of the device protocol, local time:
//   0 year - 2000 (0..255), 1 month, 2 day, 3 hour, 4 minute, 5 second,
//   6..7 millisecond, little-endian.
#include <cstddef>
#include <cstdint>

#include "platform/datetime.h"

namespace kw {

struct NetTime {
  uint8_t year = 0;  // year - 2000
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t millisecond[2] = {0, 0};  // little-endian
  friend bool operator==(const NetTime&, const NetTime&) = default;
};
static_assert(sizeof(NetTime) == 8);
static_assert(offsetof(NetTime, year) == 0 && offsetof(NetTime, month) == 1 &&
              offsetof(NetTime, day) == 2 && offsetof(NetTime, hour) == 3 &&
              offsetof(NetTime, minute) == 4 && offsetof(NetTime, second) == 5 &&
              offsetof(NetTime, millisecond) == 6);

inline constexpr int kNetTimeBaseYear = 2000;
inline constexpr int kNetTimeLastYear = kNetTimeBaseYear + 255;

uint16_t NetTimeMilliseconds(const NetTime& t);
void SetNetTimeMilliseconds(NetTime& t, uint16_t ms);

// Year byte := (year - 2000) modulo 256; the other fields as they are (truncated to a
// byte). dayOfWeek is not carried.
NetTime CalendarToNetTime(const CalendarTime& c);

// The fields of t, year = 2000 + year byte, day of week filled in. Not range-checked.
CalendarTime NetTimeToCalendar(const NetTime& t);

// The date-time value of t; 0 (1899-12-30 00:00, the empty date-time) when its fields
// are not a valid date and time.
double NetTimeToDateTime(const NetTime& t);

// The net time of a date-time value; all bytes 0 (month 0: not a date) when the value
// is not a date between 0001-01-01 and 9999-12-31.
NetTime DateTimeToNetTime(double value);

// The net time of a local clock reading, held to the range the year byte can carry:
// before 2000 gives 2000-01-01 00:00:00.000, after 2255 gives 2255-12-31 23:59:59.999.
NetTime ClampedNetTime(const CalendarTime& local);

}  // namespace kw
