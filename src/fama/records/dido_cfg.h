#pragma once
// DiDoCfg (528 bytes): 64 digital inputs and 64 digital outputs, each an active flag and
// a level (0 low / normally closed, 1 high / normally open). Only as many entries as
// DevInfo's input and output counts are used.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct DiDoCfg {
  static constexpr std::size_t kSize = 528;
  static constexpr std::size_t kInputs = 4;
  static constexpr std::size_t kOutputs = 268;
  static constexpr std::size_t kEntrySize = 4;
  static constexpr std::size_t kEntryCount = 64;
  static constexpr std::size_t kActive = 0;  // in an entry
  static constexpr std::size_t kLevel = 1;
};

inline constexpr std::array kDiDoEntryFields = {
    fld::Flag8("active", DiDoCfg::kActive),
    fld::U8("level", DiDoCfg::kLevel, 0, 1),
};
inline constexpr Layout kDiDoEntryLayout{"DiDoEntry", DiDoCfg::kEntrySize, kDiDoEntryFields};

inline constexpr std::array kDiDoCfgFields = {
    fld::Repeat(fld::Group("inputs", DiDoCfg::kInputs, kDiDoEntryLayout), DiDoCfg::kEntryCount,
                DiDoCfg::kEntrySize),
    fld::Repeat(fld::Group("outputs", DiDoCfg::kOutputs, kDiDoEntryLayout), DiDoCfg::kEntryCount,
                DiDoCfg::kEntrySize),
};
inline constexpr Layout kDiDoCfgLayout{"DiDoCfg", DiDoCfg::kSize, kDiDoCfgFields};
static_assert(LayoutIsSound(kDiDoCfgLayout));

}  // namespace kw::rec
