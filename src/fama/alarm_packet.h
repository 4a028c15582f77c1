#pragma once
// Alarm packets.
// 1020 alarm (device to client): 24 alarm type | 28 time (seconds since 1970, local)
//                                | 32 channel | 56 flag
// 1021 alarm cleared (device to client): 32 channel
// 1021 clear alarm (client to device): 28 current time (seconds, local) | 32 channel;
//                                      the reply carries the result at 20
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fama/cmd_packet.h"

namespace kw::fama {

struct AlarmLayout {
  static constexpr uint32_t kAlarm = 1020;
  static constexpr uint32_t kClear = 1021;
  static constexpr std::size_t kType = 24;
  static constexpr std::size_t kTime = 28;
  static constexpr std::size_t kChannel = 32;
  static constexpr std::size_t kFlag = 56;
};
static_assert(AlarmLayout::kType == CmdPacketLayout::kPayload);

struct AlarmPacket {
  uint32_t type = 0;
  uint32_t time = 0;  // seconds since 1970, local
  int32_t channel = 0;
  uint32_t flag = 0;

  static std::optional<AlarmPacket> Parse(const CmdPacket& p) {
    if (!p.IsCommandPacket() || p.Command() != AlarmLayout::kAlarm) return std::nullopt;
    return AlarmPacket{p.U32(AlarmLayout::kType), p.U32(AlarmLayout::kTime),
                       static_cast<int32_t>(p.U32(AlarmLayout::kChannel)),
                       p.U32(AlarmLayout::kFlag)};
  }
  CmdPacket Build(uint32_t session) const {
    CmdPacket p = CmdPacket::Request(AlarmLayout::kAlarm, session);
    p.PutU32(AlarmLayout::kType, type);
    p.PutU32(AlarmLayout::kTime, time);
    p.PutU32(AlarmLayout::kChannel, static_cast<uint32_t>(channel));
    p.PutU32(AlarmLayout::kFlag, flag);
    return p;
  }
};

// Both directions of 1021: the time is written only by the client.
struct ClearAlarmPacket {
  uint32_t time = 0;  // seconds since 1970, local
  int32_t channel = 0;

  static std::optional<ClearAlarmPacket> Parse(const CmdPacket& p) {
    if (!p.IsCommandPacket() || p.Command() != AlarmLayout::kClear) return std::nullopt;
    return ClearAlarmPacket{p.U32(AlarmLayout::kTime),
                            static_cast<int32_t>(p.U32(AlarmLayout::kChannel))};
  }
  CmdPacket Build(uint32_t session) const {
    CmdPacket p = CmdPacket::Request(AlarmLayout::kClear, session);
    p.PutU32(AlarmLayout::kTime, time);
    p.PutU32(AlarmLayout::kChannel, static_cast<uint32_t>(channel));
    return p;
  }
};

}  // namespace kw::fama
