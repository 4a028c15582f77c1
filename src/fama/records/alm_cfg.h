/*
 * Describes the 268-byte AlmCfg record as a field table: a 4-byte output duration, then 16
 * eight-byte link rules, then 16 schedule entries, one per rule. The AlmLink table is nested into
 * AlmCfg with Repeat, its copies set one entry size apart, and the schedule table is nested the
 * same way. LayoutIsSound checks the combined table at compile time.
 */
#pragma once
// AlmCfg (268 bytes): the alarm linkage table of 16 rules, each with its schedule.
#include <array>

#include "fama/records/field_table.h"
#include "fama/records/schedule.h"

namespace kw::rec {

struct AlmCfg {
  static constexpr std::size_t kSize = 268;
  static constexpr std::size_t kOutputDuration = 0;  // seconds
  // The links end at 12 + 16 * 8 = 140, exactly where the schedules begin.
  static constexpr std::size_t kLinks = 12;
  static constexpr std::size_t kSchedules = 140;
  static constexpr std::size_t kRuleCount = 16;
};

// A link rule (8 bytes); bytes 2 and 4 are reserved.
struct AlmLink {
  static constexpr std::size_t kSize = 8;
  static constexpr std::size_t kKind = 0;  // alarm kind (TAlmType)
  static constexpr std::size_t kSourceChannel = 1;
  static constexpr std::size_t kRecord = 3;
  static constexpr std::size_t kSwitchOutput = 5;
  static constexpr std::size_t kOutputChannel = 6;
  static constexpr std::size_t kPreset = 7;  // 0 none, 1..128
};

inline constexpr int kAlmTypeMax = 12;  // Alm_OtherMax

// Kinds are limited to 0..kAlmTypeMax and presets to 0..128. The reserved bytes 2 and 4 have no
// entry, so the table neither reads nor checks them.
inline constexpr std::array kAlmLinkFields = {
    fld::U8("kind", AlmLink::kKind, 0, kAlmTypeMax),
    fld::U8("sourceChannel", AlmLink::kSourceChannel),
    fld::Flag8("record", AlmLink::kRecord),
    fld::Flag8("switchOutput", AlmLink::kSwitchOutput),
    fld::U8("outputChannel", AlmLink::kOutputChannel),
    fld::U8("preset", AlmLink::kPreset, 0, 128),
};
inline constexpr Layout kAlmLinkLayout{"AlmLink", AlmLink::kSize, kAlmLinkFields};

inline constexpr std::array kAlmCfgFields = {
    fld::I32("outputDuration", AlmCfg::kOutputDuration, 0, 180),
    fld::Repeat(fld::Group("links", AlmCfg::kLinks, kAlmLinkLayout), AlmCfg::kRuleCount,
                AlmLink::kSize),
    fld::Repeat(fld::Group("schedules", AlmCfg::kSchedules, kScheduleLayout), AlmCfg::kRuleCount,
                ScheduleEntry::kSize),
};
inline constexpr Layout kAlmCfgLayout{"AlmCfg", AlmCfg::kSize, kAlmCfgFields};
static_assert(LayoutIsSound(kAlmCfgLayout));

}  // namespace kw::rec
