#pragma once
// HideAreaCfg (72 bytes, one per channel): three privacy masks.
#include <array>

#include "fama/records/field_table.h"
#include "fama/records/rect.h"

namespace kw::rec {

struct HideAreaCfg {
  static constexpr std::size_t kSize = 72;
  static constexpr std::size_t kChannel = 0;
  static constexpr std::size_t kActiveOr = 4;  // OR of the three active flags; writers compute it
  static constexpr std::size_t kMasks = 8;
  static constexpr std::size_t kMaskSize = 20;
  static constexpr std::size_t kMaskCount = 3;
};

// One mask (20 bytes): int32 active flag, then the rectangle.
struct HideMask {
  static constexpr std::size_t kActive = 0;
  static constexpr std::size_t kRect = 4;
};

inline constexpr std::array kHideMaskFields = {
    fld::Flag32("active", HideMask::kActive),
    fld::Group("rect", HideMask::kRect, kRectLayout),
};
inline constexpr Layout kHideMaskLayout{"HideMask", HideAreaCfg::kMaskSize, kHideMaskFields};

inline constexpr std::array kHideAreaCfgFields = {
    fld::I32("channel", HideAreaCfg::kChannel, 0, 63),
    fld::Flag32("anyActive", HideAreaCfg::kActiveOr),
    fld::Repeat(fld::Group("masks", HideAreaCfg::kMasks, kHideMaskLayout), HideAreaCfg::kMaskCount,
                HideAreaCfg::kMaskSize),
};
inline constexpr Layout kHideAreaCfgLayout{"HideAreaCfg", HideAreaCfg::kSize, kHideAreaCfgFields};
static_assert(LayoutIsSound(kHideAreaCfgLayout));

}  // namespace kw::rec
