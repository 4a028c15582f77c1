#pragma once
// The library's time forms, all local time: seconds since 1970-01-01 00:00, the
// date-time value (days since 1899-12-30, the fraction the time of day) and net time.
#include <cmath>
#include <cstdint>
#include <limits>

namespace kw {

inline constexpr double kUnixEpochDateTime = 25569.0;
inline constexpr int kSecondsPerDay = 86400;

// seconds / 86400 + 25569, in extended precision, stored as a double.
inline double SecondsToDateTime(int64_t seconds) {
  return static_cast<double>(static_cast<long double>(seconds) / kSecondsPerDay +
                             static_cast<long double>(kUnixEpochDateTime));
}

// truncate((value - 25569) * 86400) toward zero; values beyond the 32-bit range give
// the nearest end of it, and NaN gives 0.
inline int DateTimeToSeconds(double value) {
  long double s = (static_cast<long double>(value) - kUnixEpochDateTime) * kSecondsPerDay;
  if (std::isnan(s)) return 0;
  s = std::trunc(s);
  if (s >= static_cast<long double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (s <= static_cast<long double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(s);
}

}  // namespace kw
