#pragma once
// TC2Osd (160 bytes): the time, title and rate overlays of the device's picture.
#include <array>

#include "famb/block_layout.h"

namespace kw::famb {

struct TC2Osd {
  static constexpr std::size_t kSize = 160;
  static constexpr std::size_t kTimeShown = 0;  // int32, shown when greater than 0
  static constexpr std::size_t kTimeX = 4;      // uint16
  static constexpr std::size_t kTimeY = 6;
  static constexpr std::size_t kTitle = 8;
  static constexpr std::size_t kTitleWidth = 32;
  static constexpr std::size_t kTitleX = 40;
  static constexpr std::size_t kTitleY = 42;
  static constexpr std::size_t kRateShown = 152;  // int32, shown when equal to 1
  static constexpr std::size_t kRateX = 156;
  static constexpr std::size_t kRateY = 158;
};

inline constexpr std::array kTC2OsdFields = {
    rec::fld::I32("timeShown", TC2Osd::kTimeShown),
    U16("timeX", TC2Osd::kTimeX),
    U16("timeY", TC2Osd::kTimeY),
    rec::fld::Text("title", TC2Osd::kTitle, TC2Osd::kTitleWidth),
    U16("titleX", TC2Osd::kTitleX),
    U16("titleY", TC2Osd::kTitleY),
    Carried("carried44", 44, 108),
    rec::fld::I32("rateShown", TC2Osd::kRateShown),
    U16("rateX", TC2Osd::kRateX),
    U16("rateY", TC2Osd::kRateY),
};
inline constexpr rec::Layout kTC2OsdLayout{"TC2Osd", TC2Osd::kSize, kTC2OsdFields};
static_assert(BlockLayoutIsSound(kTC2OsdLayout));

}  // namespace kw::famb
