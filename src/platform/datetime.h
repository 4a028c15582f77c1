#pragma once
// The library's time forms, all local time: seconds since 1970-01-01 00:00, the
// date-time value (days since 1899-12-30, the fraction the time of day) and calendar
// fields. Nothing here converts time zones.
//
// Date-time values before 1899-12-30 follow the usual convention of that value: the
// integer part counts days backwards and the fraction is the time of day on that day,
// so -1.25 is 1899-12-29 06:00 (not 1899-12-28 18:00). Dates run from 0001-01-01
// (-693593) to 9999-12-31 (2958465) in the proleptic Gregorian calendar.
#include <cstdint>
#include <optional>

namespace kw {

inline constexpr double kUnixEpochDateTime = 25569.0;
inline constexpr int kSecondsPerDay = 86400;
inline constexpr int64_t kMsPerDay = 86'400'000;
inline constexpr double kMinDateTime = -693593.0;  // 0001-01-01 00:00
inline constexpr double kMaxDateTime = 2958466.0;  // 10000-01-01 00:00, not included

// A local date and time. dayOfWeek: 0 Sunday .. 6 Saturday; it is filled in by the
// conversions that produce fields and ignored by those that read them.
struct CalendarTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int dayOfWeek = 0;
  friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

// seconds / 86400 + 25569, in extended precision, stored as a double.
double SecondsToDateTime(int64_t seconds);

// truncate((value - 25569) * 86400) toward zero; values beyond the 32-bit range give
// the nearest end of it, and NaN gives 0. A value that is the stored form of a whole
// second gives that second even where rounding to a double left it a hair below, so
// DateTimeToSeconds(SecondsToDateTime(s)) == s for every 32-bit s.
int DateTimeToSeconds(double value);

bool IsValidDate(int year, int month, int day);  // year 1..9999
bool IsValidTime(int hour, int minute, int second, int millisecond);

// Days since 1899-12-30 of a valid date, nullopt otherwise.
std::optional<int> DateToDays(int year, int month, int day);

// The date-time value of the fields (dayOfWeek ignored); nullopt for fields that are not
// a valid date and time.
std::optional<double> CalendarToDateTime(const CalendarTime& t);

// The fields of a date-time value, rounded to the millisecond; nullopt for NaN, infinity
// and values outside 0001-01-01 .. 9999-12-31.
std::optional<CalendarTime> DateTimeToCalendar(double value);

// The fields of a count of seconds since 1970 (exact, no floating point).
CalendarTime SecondsToCalendar(int64_t seconds);

// Seconds since 1970 of the fields, the milliseconds truncated toward zero like
// DateTimeToSeconds, computed exactly; clamped to the 32-bit range; nullopt for fields
// that are not a valid date and time.
std::optional<int> CalendarToSeconds(const CalendarTime& t);

}  // namespace kw
