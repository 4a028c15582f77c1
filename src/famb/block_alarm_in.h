/*
 * Describes the 900-byte TC2AlarmIn block as a field table: named fields for the input switch,
 * recording, output, preset and schedule, with every byte between them listed as Carried.
 */
#pragma once
// TC2AlarmIn (900 bytes): the digital input and what its alarm does.
#include <array>

#include "famb/block_layout.h"

namespace kw::famb {

struct TC2AlarmIn {
  static constexpr std::size_t kSize = 900;
  static constexpr std::size_t kInputOn = 0;    // int32
  static constexpr std::size_t kRecord = 4;     // uint8
  static constexpr std::size_t kOutput = 20;    // uint8: output channel, 0 = none
  static constexpr std::size_t kPresetOn = 28;  // uint8
  static constexpr std::size_t kPreset = 44;    // uint8
  static constexpr std::size_t kSchedule = 60;  // start hour, start minute, end hour, end minute
  static constexpr std::size_t kDayCode = 64;   // uint8
};

// The entries tile the block without gaps: 0..3, 4, 5..19, 20, 21..27, 28, 29..43, 44, 45..59,
// 60..63, 64, then 65 + 835 = 900.
inline constexpr std::array kTC2AlarmInFields = {
    rec::fld::I32("inputOn", TC2AlarmIn::kInputOn),
    rec::fld::U8("record", TC2AlarmIn::kRecord),
    Carried("carried5", 5, 15),
    rec::fld::U8("output", TC2AlarmIn::kOutput),
    Carried("carried21", 21, 7),
    rec::fld::U8("presetOn", TC2AlarmIn::kPresetOn),
    Carried("carried29", 29, 15),
    rec::fld::U8("preset", TC2AlarmIn::kPreset),
    Carried("carried45", 45, 15),
    rec::fld::U8("startHour", TC2AlarmIn::kSchedule),
    rec::fld::U8("startMinute", TC2AlarmIn::kSchedule + 1),
    rec::fld::U8("endHour", TC2AlarmIn::kSchedule + 2),
    rec::fld::U8("endMinute", TC2AlarmIn::kSchedule + 3),
    rec::fld::U8("dayCode", TC2AlarmIn::kDayCode),
    Carried("carried65", 65, 835),
};
inline constexpr rec::Layout kTC2AlarmInLayout{"TC2AlarmIn", TC2AlarmIn::kSize, kTC2AlarmInFields};
static_assert(BlockLayoutIsSound(kTC2AlarmInLayout));
// The four schedule bytes sit directly in front of the day code.
static_assert(TC2AlarmIn::kSchedule + 4 == TC2AlarmIn::kDayCode);

}  // namespace kw::famb
