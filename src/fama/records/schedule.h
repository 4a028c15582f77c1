#pragma once
// Week codes of the alarm and motion schedules and of the timed reboot, and the 8-byte
// schedule entry that alarm rules and motion areas share.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fama/records/field_table.h"

namespace kw::rec {

// Days as bits: bit 0 Monday .. bit 6 Sunday.
struct WeekCode {
  int code;
  uint8_t days;                  // 0: never (code 0) or every N days (code 12)
  std::string_view placeholder;  // item text of the setup dialog, replaced by the language file
};

inline constexpr int kWeekCodeOff = 0;
inline constexpr int kWeekCodeEveryDay = 11;
inline constexpr int kWeekCodeInterval = 12;  // timed reboot only: every N days

inline constexpr std::array<WeekCode, 13> kWeekCodes = {{
    {0, 0x00, "w_close"},
    {1, 0x01, "w_1"},
    {2, 0x02, "w_2"},
    {3, 0x04, "w_3"},
    {4, 0x08, "w_4"},
    {5, 0x10, "w_5"},
    {6, 0x20, "w_6"},
    {7, 0x40, "w_7"},
    {8, 0x1F, "w_1_5"},
    {9, 0x3F, "w_1_6"},
    {10, 0x60, "w_6_7"},
    {11, 0x7F, "w_1_7"},
    {12, 0x00, "w_Interval"},
}};

constexpr std::optional<WeekCode> FindWeekCode(int code) {
  if (code < 0 || code >= static_cast<int>(kWeekCodes.size())) return std::nullopt;
  return kWeekCodes[static_cast<std::size_t>(code)];
}

// Whether a schedule with this week code covers a weekday (0 Sunday .. 6 Saturday, the
// numbering of the recording plan).
constexpr bool WeekCodeCovers(int code, int weekday) {
  const auto w = FindWeekCode(code);
  if (!w || weekday < 0 || weekday > 6) return false;
  const int bit = weekday == 0 ? 6 : weekday - 1;
  return (w->days >> bit & 1) != 0;
}

// A time window hh:mm .. hh:mm of a schedule.
struct TimeWindow {
  int startHour, startMinute, endHour, endMinute;
};

// The window as writers store it: hours above 23 and minutes above 59 become 23 and 59
// (below 0, 0); then an end before the start is swapped with it, an end equal to the
// start becomes 23:59. A normalised window is left as it is.
constexpr TimeWindow NormalizeWindow(TimeWindow w) {
  w = {std::clamp(w.startHour, 0, 23), std::clamp(w.startMinute, 0, 59),
       std::clamp(w.endHour, 0, 23), std::clamp(w.endMinute, 0, 59)};
  const int start = w.startHour * 60 + w.startMinute;
  const int end = w.endHour * 60 + w.endMinute;
  if (end < start) return {w.endHour, w.endMinute, w.startHour, w.startMinute};
  if (end == start) return {w.startHour, w.startMinute, 23, 59};
  return w;
}

// Schedule entry (8 bytes): week code, then start and end as hour and minute bytes.
struct ScheduleEntry {
  static constexpr std::size_t kSize = 8;
  static constexpr std::size_t kWeekCode = 0;
  static constexpr std::size_t kStartHour = 4;
  static constexpr std::size_t kStartMinute = 5;
  static constexpr std::size_t kEndHour = 6;
  static constexpr std::size_t kEndMinute = 7;
};

inline constexpr std::array kScheduleFields = {
    fld::I32("weekCode", ScheduleEntry::kWeekCode, 0, kWeekCodeEveryDay),
    fld::U8("startHour", ScheduleEntry::kStartHour, 0, 23),
    fld::U8("startMinute", ScheduleEntry::kStartMinute, 0, 59),
    fld::U8("endHour", ScheduleEntry::kEndHour, 0, 23),
    fld::U8("endMinute", ScheduleEntry::kEndMinute, 0, 59),
};
inline constexpr Layout kScheduleLayout{"Schedule", ScheduleEntry::kSize, kScheduleFields};
static_assert(LayoutIsSound(kScheduleLayout));

}  // namespace kw::rec
