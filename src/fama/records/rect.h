#pragma once
// A rectangle of picture pixels as motion areas and privacy masks store it: four int32
// (left, top, right, bottom; right and bottom exclusive).
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct RectEntry {
  static constexpr std::size_t kSize = 16;
  static constexpr std::size_t kLeft = 0;
  static constexpr std::size_t kTop = 4;
  static constexpr std::size_t kRight = 8;
  static constexpr std::size_t kBottom = 12;
};

inline constexpr std::array kRectFields = {
    fld::I32("left", RectEntry::kLeft),
    fld::I32("top", RectEntry::kTop),
    fld::I32("right", RectEntry::kRight),
    fld::I32("bottom", RectEntry::kBottom),
};
inline constexpr Layout kRectLayout{"Rect", RectEntry::kSize, kRectFields};
static_assert(LayoutIsSound(kRectLayout));

}  // namespace kw::rec
