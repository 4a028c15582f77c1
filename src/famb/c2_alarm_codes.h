#pragma once
// Alarm notifications of family B: a bare TC2Head with command 12 on the command
// connection, the alarm kind in the sub-code. Kinds outside the table are ignored.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "famb/c2_commands.h"
#include "famb/c2_head.h"
#include "kwsdk/kwsdk.h"

namespace kw::famb {

inline constexpr std::array<std::pair<uint16_t, TAlmType>, 5> kAlarmKinds = {{
    {2, Alm_MotionDetection},
    {3, Alm_VideoLost},
    {4, Alm_DigitalInput},
    {5, Alm_None},
    {7, Alm_VideoBlind},
}};

constexpr std::optional<TAlmType> AlarmOfKind(uint16_t kind) {
  for (const auto& [k, type] : kAlarmKinds)
    if (k == kind) return type;
  return std::nullopt;
}

// The alarm a read of the command connection carries: only a read of exactly one
// header with command 12 and a kind of the table counts.
inline std::optional<TAlmType> ParseAlarmNotification(std::span<const uint8_t> read) {
  if (read.size() != C2HeadLayout::kSize) return std::nullopt;
  const auto head = TC2Head::Parse(read);
  if (!head || head->command != Code(DevCommand::Alarm)) return std::nullopt;
  return AlarmOfKind(head->subCode);
}

}  // namespace kw::famb
