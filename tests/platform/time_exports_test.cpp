// The Kw_ time functions through the C interface.
#include <gtest/gtest.h>

#include <cstring>

#include "kwsdk/kwsdk.h"

namespace {

// Fields that are not passed are 0, and wDayOfWeek is always left 0.
SYSTEMTIME St(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<unsigned short>(y);
  st.wMonth = static_cast<unsigned short>(mo);
  st.wDay = static_cast<unsigned short>(d);
  st.wHour = static_cast<unsigned short>(h);
  st.wMinute = static_cast<unsigned short>(mi);
  st.wSecond = static_cast<unsigned short>(s);
  st.wMilliseconds = static_cast<unsigned short>(ms);
  return st;
}

TEST(KwTime, SecondsToSystemTimeAndBack) {
  SYSTEMTIME st;
  // Filled with a non-zero byte pattern so that each field checked below must have been written.
  std::memset(&st, 0xAB, sizeof st);
  Kw_time_tToSystemTime(&st, 0);
  EXPECT_EQ(st.wYear, 1970);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 4);  // Thursday
  // The fields are unsigned, so a sum of 0 means all four are 0.
  EXPECT_EQ(st.wHour + st.wMinute + st.wSecond + st.wMilliseconds, 0);

  EXPECT_EQ(Kw_SystemTimeTotime_t(St(1970, 1, 2)), 86400);
  // The 999 ms are dropped.
  EXPECT_EQ(Kw_SystemTimeTotime_t(St(2009, 2, 13, 23, 31, 30, 999)), 1234567890);
  // The values round-trip in both directions, negative seconds included.
  for (const int s : {1, 1994, 86399, 1234567890, 2147483647, -1, -86401}) {
    Kw_time_tToSystemTime(&st, s);
    EXPECT_EQ(Kw_SystemTimeTotime_t(st), s);
  }
  // An invalid date gives 0, the same value as the epoch itself.
  EXPECT_EQ(Kw_SystemTimeTotime_t(St(2023, 2, 29)), 0);  // not a date
  Kw_time_tToSystemTime(nullptr, 5);                     // ignored
}

TEST(KwTime, NetTimeAndDateTime) {
  TNetTime t{};
  Kw_DateTimeToNetTime(&t, 25569.0 + 0.5 + 0.25 / 86400);           // 1970-01-01 12:00:00.250
  // After the six one-byte fields, the milliseconds take two bytes, low byte first.
  const unsigned char expected[8] = {226, 1, 1, 12, 0, 0, 250, 0};  // (1970 - 2000) mod 256
  EXPECT_EQ(std::memcmp(&t, expected, 8), 0);

  // 0xE7, 0x03 is 999 ms, so the value is 2024-02-29 13:14:15.999.
  const TNetTime n = {24, 2, 29, 13, 14, 15, {0xE7, 0x03}};
  TNetTime back{};
  Kw_DateTimeToNetTime(&back, Kw_NetTimeToDateTime(n));
  EXPECT_EQ(std::memcmp(&back, &n, 8), 0);
  // February 30 is not a date, so the conversion gives 0.0.
  const TNetTime bad = {24, 2, 30, 0, 0, 0, {0, 0}};
  EXPECT_EQ(Kw_NetTimeToDateTime(bad), 0.0);
  Kw_DateTimeToNetTime(nullptr, 1.0);  // ignored
}

TEST(KwTime, ClockFunctionsAgreeWithLocalTime) {
  const double dt = Kw_GetDateTime();
  const int secs = Kw_GetTime();
  // Seconds since 1970 are the date-time minus 25569 days, times 86400.
  EXPECT_NEAR(secs, (dt - 25569.0) * 86400, 1.0);

  TNetTime t{};
  Kw_GetNetTime(&t);
  SYSTEMTIME st;
  Kw_time_tToSystemTime(&st, secs);
  ASSERT_GE(st.wYear, 2000);  // the clamp cases are tested without the machine clock
  // The year byte counts years after 2000.
  EXPECT_EQ(t.Year, st.wYear - 2000);
  // Allows 2 s, written in days, between the two clock readings.
  EXPECT_NEAR(Kw_NetTimeToDateTime(t), dt, 2.0 / 86400);
  Kw_GetNetTime(nullptr);  // ignored
}

}  // namespace
