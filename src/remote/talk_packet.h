#pragma once
// The talk packet: one block of captured sound on its way to a family-A device, over
// the talk TCP connection to the device's data port or as one UDP datagram.
//   0 marker 0xDDDDDDDD | 4 n, the sound bytes (at most 4096) | 8 the device's address
//   text (20, NUL-terminated) | 28 the device's data port | 32 n bytes of PCM
// A packet is n + 32 bytes. Its first eight bytes sit where the 8-byte unit framing of
// the device connections has its marker and length, but n counts only the sound: the
// address and port fields come on top.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "fama/framing.h"
#include "fama/text_field.h"
#include "stream/le_bytes.h"

namespace kw::remote {

inline constexpr uint32_t kMarkerTalk = 0xDDDDDDDDu;

struct TalkPacketLayout {
  static constexpr std::size_t kMarker = 0;
  static constexpr std::size_t kLength = 4;
  static constexpr std::size_t kDevIp = 8;
  static constexpr std::size_t kDevIpSize = 20;
  static constexpr std::size_t kDataPort = 28;
  static constexpr std::size_t kHeadSize = 32;
  static constexpr std::size_t kMaxSound = 4096;
  static constexpr std::size_t kMaxSize = kHeadSize + kMaxSound;
};
static_assert(TalkPacketLayout::kDevIp + TalkPacketLayout::kDevIpSize ==
              TalkPacketLayout::kDataPort);
static_assert(TalkPacketLayout::kDataPort + 4 == TalkPacketLayout::kHeadSize);
static_assert(TalkPacketLayout::kMaxSize == 4128);
static_assert(TalkPacketLayout::kMarker == fama::UnitHeadLayout::kMarker &&
              TalkPacketLayout::kLength == fama::UnitHeadLayout::kLength);

// A whole packet's room; the sender keeps one and fills it block by block.
using TalkPacketBuffer = std::array<uint8_t, TalkPacketLayout::kMaxSize>;

// Writes the marker, the address text and the port (n stays for WriteTalkSound); false
// (nothing written) when the address with its NUL does not fit its 20 bytes.
inline bool WriteTalkHead(std::span<uint8_t> packet, std::string_view devIp, uint32_t dataPort) {
  if (packet.size() < TalkPacketLayout::kHeadSize ||
      !fama::PutTextField(packet, TalkPacketLayout::kDevIp, TalkPacketLayout::kDevIpSize, devIp))
    return false;
  stream::StoreU32(packet, TalkPacketLayout::kMarker, kMarkerTalk);
  stream::StoreU32(packet, TalkPacketLayout::kLength, 0);
  stream::StoreU32(packet, TalkPacketLayout::kDataPort, dataPort);
  return true;
}

// Puts n and the sound behind a head written by WriteTalkHead; the packet's bytes, or
// an empty span when the sound is longer than 4096 bytes or the packet too small.
inline std::span<const uint8_t> WriteTalkSound(std::span<uint8_t> packet,
                                               std::span<const uint8_t> sound) {
  const std::size_t size = TalkPacketLayout::kHeadSize + sound.size();
  if (sound.size() > TalkPacketLayout::kMaxSound || packet.size() < size) return {};
  stream::StoreU32(packet, TalkPacketLayout::kLength, static_cast<uint32_t>(sound.size()));
  std::copy(sound.begin(), sound.end(), packet.begin() + TalkPacketLayout::kHeadSize);
  return packet.first(size);
}

// A received packet, its fields pointing into the bytes it was read from.
struct TalkPacketView {
  std::string_view devIp;
  uint32_t dataPort = 0;
  std::span<const uint8_t> sound;
};

// The size of the packet whose first eight bytes are given: n + 32; nothing when the
// marker is not the talk marker or n is above 4096 (the stream cannot be trusted).
inline std::optional<std::size_t> TalkPacketSize(std::span<const uint8_t> bytes) {
  if (bytes.size() < fama::UnitHeadLayout::kSize) return std::nullopt;
  const uint32_t n = stream::LoadU32(bytes, TalkPacketLayout::kLength);
  if (stream::LoadU32(bytes, TalkPacketLayout::kMarker) != kMarkerTalk ||
      n > TalkPacketLayout::kMaxSound)
    return std::nullopt;
  return TalkPacketLayout::kHeadSize + n;
}

// Reads one whole packet: nothing unless the marker is right, n is at most 4096 and the
// bytes are exactly n + 32 long.
inline std::optional<TalkPacketView> ReadTalkPacket(std::span<const uint8_t> bytes) {
  const std::optional<std::size_t> size = TalkPacketSize(bytes);
  if (!size || bytes.size() != *size) return std::nullopt;
  return TalkPacketView{
      fama::TextField(bytes, TalkPacketLayout::kDevIp, TalkPacketLayout::kDevIpSize),
      stream::LoadU32(bytes, TalkPacketLayout::kDataPort),
      bytes.subspan(TalkPacketLayout::kHeadSize)};
}

}  // namespace kw::remote
