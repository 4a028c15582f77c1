#pragma once
// Play request (command 1002, stream connection; no reply, the streams start). Sent
// with 0 in place of the second marker.
//   24 video channel mask | 28 audio channel mask | 32 0 | 36 sub-video channel mask
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fama/cmd_packet.h"

namespace kw::fama {

struct PlayLayout {
  static constexpr uint32_t kCommand = 1002;
  static constexpr std::size_t kVideoMask = 24;
  static constexpr std::size_t kAudioMask = 28;
  static constexpr std::size_t kZero = 32;
  static constexpr std::size_t kSubVideoMask = 36;
};
static_assert(PlayLayout::kVideoMask == CmdPacketLayout::kPayload);

struct PlayRequest {
  uint32_t videoMask = 0;
  uint32_t audioMask = 0;
  uint32_t subVideoMask = 0;

  CmdPacket Build(uint32_t session) const {
    CmdPacket p = CmdPacket::Request(PlayLayout::kCommand, session, /*secondMarker=*/false);
    p.PutU32(PlayLayout::kVideoMask, videoMask);
    p.PutU32(PlayLayout::kAudioMask, audioMask);
    p.PutU32(PlayLayout::kSubVideoMask, subVideoMask);
    return p;
  }
  static std::optional<PlayRequest> Parse(const CmdPacket& p) {
    if (!p.IsCommandPacket() || p.Command() != PlayLayout::kCommand) return std::nullopt;
    return PlayRequest{p.U32(PlayLayout::kVideoMask), p.U32(PlayLayout::kAudioMask),
                       p.U32(PlayLayout::kSubVideoMask)};
  }
};

}  // namespace kw::fama
