/*
 * Describes the 96-byte MDCfg record. Three 20-byte areas, each an MDArea sub-record, fill bytes
 * 8..67 and end exactly where the three schedule entries begin at 68. The static assertion passes
 * only when those three schedule entries, placed ScheduleEntry::kSize apart, fit in the remaining
 * 28 bytes.
 */
#pragma once
// MDCfg (96 bytes, one per channel): three motion-detection areas and their schedules.
#include <array>

#include "fama/records/field_table.h"
#include "fama/records/rect.h"
#include "fama/records/schedule.h"

namespace kw::rec {

struct MDCfg {
  static constexpr std::size_t kSize = 96;
  static constexpr std::size_t kChannel = 0;
  static constexpr std::size_t kAnyActive = 4;  // writers compute it
  static constexpr std::size_t kAreas = 8;
  static constexpr std::size_t kAreaSize = 20;
  static constexpr std::size_t kSchedules = 68;
  static constexpr std::size_t kAreaCount = 3;
};

// One area (20 bytes): active flag, sensitivity in stored form, rectangle.
struct MDArea {
  static constexpr std::size_t kActive = 0;
  // Byte 1, between the active flag and the sensitivity, and byte 3 after the sensitivity are
  // reserved. The rectangle gets the last 16 bytes of the area.
  static constexpr std::size_t kSensitivity = 2;
  static constexpr std::size_t kRect = 4;
};

inline constexpr std::array kMDAreaFields = {
    fld::Flag8("active", MDArea::kActive),
    fld::U8("sensitivity", MDArea::kSensitivity),
    fld::Group("rect", MDArea::kRect, kRectLayout),
};
inline constexpr Layout kMDAreaLayout{"MDArea", MDCfg::kAreaSize, kMDAreaFields};

inline constexpr std::array kMDCfgFields = {
    fld::I32("channel", MDCfg::kChannel, 0, 63),
    fld::Flag32("anyActive", MDCfg::kAnyActive),
    fld::Repeat(fld::Group("areas", MDCfg::kAreas, kMDAreaLayout), MDCfg::kAreaCount,
                MDCfg::kAreaSize),
    fld::Repeat(fld::Group("schedules", MDCfg::kSchedules, kScheduleLayout), MDCfg::kAreaCount,
                ScheduleEntry::kSize),
};
inline constexpr Layout kMDCfgLayout{"MDCfg", MDCfg::kSize, kMDCfgFields};
static_assert(LayoutIsSound(kMDCfgLayout));

}  // namespace kw::rec
