#pragma once
// Device time: 1026 get (reply: seconds since 1970, local, at 20) and 1027 set
// (request: seconds at 20; reply: result at 20).
#include <cstddef>
#include <cstdint>

#include "fama/cmd_packet.h"

namespace kw::fama {

struct TimeLayout {
  static constexpr uint32_t kGet = 1026;
  static constexpr uint32_t kSet = 1027;
  static constexpr std::size_t kSeconds = CmdPacketLayout::kResult;
};

inline CmdPacket BuildGetTime(uint32_t session) {
  return CmdPacket::Request(TimeLayout::kGet, session);
}
inline CmdPacket BuildSetTime(uint32_t session, uint32_t seconds) {
  CmdPacket p = CmdPacket::Request(TimeLayout::kSet, session);
  p.PutU32(TimeLayout::kSeconds, seconds);
  return p;
}
// The seconds of a get or set packet (either direction).
inline uint32_t TimeSeconds(const CmdPacket& p) {
  return p.U32(TimeLayout::kSeconds);
}

}  // namespace kw::fama
