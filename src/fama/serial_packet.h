#pragma once
// Serial pass-through (command 1018, serial form): payload 0 (4 bytes), then up to 100
// data bytes at packet offset 28, and the data length at packet offset 128.
#include <optional>
#include <span>

#include "fama/cmd_packet.h"

namespace kw::fama {

struct SerialPacketLayout {
  static constexpr uint32_t kCommand = 1018;
  static constexpr std::size_t kZero = 24;
  static constexpr std::size_t kData = 28;
  static constexpr std::size_t kMaxData = 100;
  static constexpr std::size_t kDataLen = 128;
};
static_assert(SerialPacketLayout::kData + SerialPacketLayout::kMaxData ==
              SerialPacketLayout::kDataLen);
static_assert(SerialPacketLayout::kDataLen - CmdPacketLayout::kPayload == 104);

// The packet for data, or nothing when data is empty (there is nothing to pass on) or
// longer than 100 bytes (refused rather than cut, so the device never receives a
// silently shortened message).
inline std::optional<CmdPacket> BuildSerialPacket(std::span<const uint8_t> data,
                                                  uint32_t session = 0) {
  if (data.empty() || data.size() > SerialPacketLayout::kMaxData) return std::nullopt;
  CmdPacket p = CmdPacket::Request(SerialPacketLayout::kCommand, session);
  p.PutU32(SerialPacketLayout::kZero, 0);
  p.PutBytes(SerialPacketLayout::kData, data);
  p.PutU32(SerialPacketLayout::kDataLen, static_cast<uint32_t>(data.size()));
  return p;
}

}  // namespace kw::fama
