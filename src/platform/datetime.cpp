#include "platform/datetime.h"

#include <cmath>
#include <limits>

namespace kw {
namespace {

constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 as days since 1899-12-30

// Days since 1970-01-01 of a proleptic Gregorian date (any year).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month;
  unsigned day;
};

constexpr Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1899, 12, 30) == -kUnixEpochDays);

int ClampToInt(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Fields of a day (days since 1970) and a time of day in milliseconds.
CalendarTime FieldsOf(int64_t unixDays, int64_t msOfDay) {
  const Civil c = CivilFromDays(unixDays);
  CalendarTime t;
  t.year = static_cast<int>(c.year);
  t.month = static_cast<int>(c.month);
  t.day = static_cast<int>(c.day);
  t.hour = static_cast<int>(msOfDay / 3'600'000);
  t.minute = static_cast<int>(msOfDay / 60'000 % 60);
  t.second = static_cast<int>(msOfDay / 1000 % 60);
  t.millisecond = static_cast<int>(msOfDay % 1000);
  // 1970-01-01 was a Thursday.
  t.dayOfWeek = static_cast<int>(((unixDays + 4) % 7 + 7) % 7);
  return t;
}

int64_t MsOfDay(const CalendarTime& t) {
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

}  // namespace

double SecondsToDateTime(int64_t seconds) {
  return static_cast<double>(static_cast<long double>(seconds) / kSecondsPerDay +
                             static_cast<long double>(kUnixEpochDateTime));
}

int DateTimeToSeconds(double value) {
  if (std::isnan(value)) return 0;
  const long double s =
      std::trunc((static_cast<long double>(value) - kUnixEpochDateTime) * kSecondsPerDay);
  if (s >= static_cast<long double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (s <= static_cast<long double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  const auto r = static_cast<int64_t>(s);
  // The double nearest to a whole second may lie just on the near side of it; the
  // truncation then lands one second short. Only the exact stored form counts, so a
  // value some microseconds below a second still gives the second before.
  for (const int64_t c : {r + 1, r - 1}) {
    if (c == ClampToInt(c) && SecondsToDateTime(c) == value) return static_cast<int>(c);
  }
  return static_cast<int>(r);
}

bool IsValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         millisecond >= 0 && millisecond < 1000;
}

std::optional<int> DateToDays(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return static_cast<int>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kUnixEpochDays);
}

std::optional<double> CalendarToDateTime(const CalendarTime& t) {
  const std::optional<int> days = DateToDays(t.year, t.month, t.day);
  if (!days || !IsValidTime(t.hour, t.minute, t.second, t.millisecond)) return std::nullopt;
  const long double time = static_cast<long double>(MsOfDay(t)) / kMsPerDay;
  // Before 1899-12-30 the fraction still counts forward from the start of that day.
  const long double v = *days < 0 ? *days - time : *days + time;
  return static_cast<double>(v);
}

std::optional<CalendarTime> DateTimeToCalendar(double value) {
  // Day -693593 (0001-01-01) runs from -693593 down to -693594, its fraction counting
  // forward from the start of that day.
  if (!std::isfinite(value) || value <= kMinDateTime - 1 || value >= kMaxDateTime)
    return std::nullopt;
  const long double v = value;
  int64_t days;
  int64_t ms;
  if (v >= 0) {
    const int64_t total = std::llround(v * kMsPerDay);
    days = total / kMsPerDay;
    ms = total % kMsPerDay;
  } else {
    const long double whole = std::trunc(v);
    days = static_cast<int64_t>(whole);
    ms = std::llround((whole - v) * kMsPerDay);
    if (ms >= kMsPerDay) {  // rounded up to midnight: the day after, going forward
      ++days;
      ms = 0;
    }
  }
  if (days >= static_cast<int64_t>(kMaxDateTime)) return std::nullopt;
  return FieldsOf(days - kUnixEpochDays, ms);
}

CalendarTime SecondsToCalendar(int64_t seconds) {
  int64_t days = seconds / kSecondsPerDay;
  int64_t rest = seconds % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  return FieldsOf(days, rest * 1000);
}

std::optional<int> CalendarToSeconds(const CalendarTime& t) {
  if (!IsValidDate(t.year, t.month, t.day) ||
      !IsValidTime(t.hour, t.minute, t.second, t.millisecond))
    return std::nullopt;
  const int64_t days =
      DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
  // Integer division truncates toward zero, as the conversion through a date-time does.
  return ClampToInt((days * kMsPerDay + MsOfDay(t)) / 1000);
}

}  // namespace kw
