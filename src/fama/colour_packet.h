/*
 * Builds and reads the set-colours command 1102. Build writes a 32-bit channel into a zero-filled
 * request and places the four one-byte values directly after it. Parse rejects any packet that is
 * not a command packet or has a different code, and reads the same offsets back, so a built packet
 * parses to equal fields.
 */
#pragma once
// Set colours (command 1102, no reply):
//   24 channel (32-bit) | 28 brightness | 29 contrast | 30 hue | 31 saturation
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fama/cmd_packet.h"

namespace kw::fama {

struct ColourLayout {
  static constexpr uint32_t kCommand = 1102;
  static constexpr std::size_t kChannel = 24;
  static constexpr std::size_t kBrightness = 28;
  static constexpr std::size_t kContrast = 29;
  static constexpr std::size_t kHue = 30;
  static constexpr std::size_t kSaturation = 31;
};
// The four colour bytes must start right after the 32-bit channel word, so the offsets of the
// channel and the brightness cannot drift apart.
static_assert(ColourLayout::kBrightness == ColourLayout::kChannel + 4);

struct ColourPacket {
  uint32_t channel = 0;
  uint8_t brightness = 0;
  uint8_t contrast = 0;
  uint8_t hue = 0;
  uint8_t saturation = 0;

  CmdPacket Build(uint32_t session) const {
    CmdPacket p = CmdPacket::Request(ColourLayout::kCommand, session);
    p.PutU32(ColourLayout::kChannel, channel);
    p.PutU8(ColourLayout::kBrightness, brightness);
    p.PutU8(ColourLayout::kContrast, contrast);
    p.PutU8(ColourLayout::kHue, hue);
    p.PutU8(ColourLayout::kSaturation, saturation);
    return p;
  }
  // Parse returns nullopt for a bad frame marker or length, or for another code, such as an alarm
  // 1020.
  static std::optional<ColourPacket> Parse(const CmdPacket& p) {
    if (!p.IsCommandPacket() || p.Command() != ColourLayout::kCommand) return std::nullopt;
    return ColourPacket{p.U32(ColourLayout::kChannel), p.U8(ColourLayout::kBrightness),
                        p.U8(ColourLayout::kContrast), p.U8(ColourLayout::kHue),
                        p.U8(ColourLayout::kSaturation)};
  }
};

}  // namespace kw::fama
