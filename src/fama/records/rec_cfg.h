#pragma once
// RecCfg (260 bytes, one per channel): the device's own recording settings and weekly
// plan. Its channel index is at offset 8 (offsets 0..7 are reserved). The plan's days
// run 0 Sunday .. 6 Saturday, unlike the week codes of the schedules.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct RecCfg {
  static constexpr std::size_t kSize = 260;
  static constexpr std::size_t kChannel = 8;
  static constexpr std::size_t kPlan = 32;
  static constexpr std::size_t kDaySize = 32;
  static constexpr std::size_t kDays = 7;
  static constexpr std::size_t kPeriodSize = 8;
  static constexpr std::size_t kPeriods = 4;
};

inline constexpr std::array kRecPeriodFields = {
    fld::Flag8("enabled", 0),     fld::U8("startHour", 1, 0, 23), fld::U8("startMinute", 2, 0, 59),
    fld::U8("endHour", 3, 0, 23), fld::U8("endMinute", 4, 0, 59),
};
inline constexpr Layout kRecPeriodLayout{"RecPeriod", RecCfg::kPeriodSize, kRecPeriodFields};

inline constexpr std::array kRecDayFields = {
    fld::Repeat(fld::Group("periods", 0, kRecPeriodLayout), RecCfg::kPeriods, RecCfg::kPeriodSize),
};
inline constexpr Layout kRecDayLayout{"RecDay", RecCfg::kDaySize, kRecDayFields};

inline constexpr std::array kRecCfgFields = {
    fld::I32("channel", RecCfg::kChannel, 0, 63),
    fld::Flag8("saveMode", 12),
    fld::U8("stream", 13, 0, 1),  // 0 main, 1 sub stream
    fld::I32("preAlarmSeconds", 16, 0, 5),
    fld::I32("alarmSeconds", 20, 0, 30),   // 5..30
    fld::I32("fileSeconds", 24, 0, 3600),  // 60..3600
    fld::I32("mode", 28, 0, 3),            // manual, always, weekly plan, on alarm
    fld::Repeat(fld::Group("plan", RecCfg::kPlan, kRecDayLayout), RecCfg::kDays, RecCfg::kDaySize),
};
inline constexpr Layout kRecCfgLayout{"RecCfg", RecCfg::kSize, kRecCfgFields};
static_assert(LayoutIsSound(kRecCfgLayout));

}  // namespace kw::rec
