#pragma once
// Unit framing as the simulated device reads and writes it: every unit is a 32-bit
// marker and a 32-bit body length, both little-endian, then the body. Also the 24-byte
// frame head that opens every video and audio frame.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kw::sim {

inline constexpr uint32_t kMarkerCommand = 0xAAAAAAAAu;
inline constexpr uint32_t kMarkerVideo = 0xBBBBBBBBu;
inline constexpr uint32_t kMarkerAudio = 0xCCCCCCCCu;
inline constexpr uint32_t kMarkerHeartbeat = 0x88888888u;
inline constexpr uint32_t kMarkerCfgBlock = 0x99999999u;
inline constexpr uint32_t kMarkerUpload = 0xEEEEEEEEu;

inline constexpr std::size_t kUnitHeaderSize = 8;
// Largest data block a client may send during an upload.
inline constexpr uint32_t kMaxUploadBlock = 8192;

inline uint32_t GetLe32(std::span<const uint8_t> b, std::size_t off) {
  if (off + 4 > b.size()) return 0;
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
         uint32_t(b[off + 3]) << 24;
}
inline void PutLe32(std::span<uint8_t> b, std::size_t off, uint32_t v) {
  if (off + 4 > b.size()) return;
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t GetLe64(std::span<const uint8_t> b, std::size_t off) {
  return uint64_t(GetLe32(b, off)) | uint64_t(GetLe32(b, off + 4)) << 32;
}
inline void PutLe64(std::span<uint8_t> b, std::size_t off, uint64_t v) {
  PutLe32(b, off, static_cast<uint32_t>(v));
  PutLe32(b, off + 4, static_cast<uint32_t>(v >> 32));
}

// Frame head: 0 marker | 4 Len = 16 + payload | 8 time (µs, local) | 16 channel |
// 17 key-frame flag | 18 two unused bytes | 20 last key-frame position (0 on the wire).
struct FrameHeadLayout {
  static constexpr std::size_t kSize = 24;
  static constexpr std::size_t kFlag = 0;
  static constexpr std::size_t kLen = 4;
  static constexpr std::size_t kTime = 8;
  static constexpr std::size_t kChannel = 16;
  static constexpr std::size_t kIsKey = 17;
  static constexpr std::size_t kLastKeyPos = 20;
  static constexpr uint32_t kLenBias = 16;  // Len counts the head bytes after offset 8
};
static_assert(FrameHeadLayout::kLastKeyPos + 4 == FrameHeadLayout::kSize);
static_assert(FrameHeadLayout::kSize - FrameHeadLayout::kLenBias == kUnitHeaderSize);

// One whole frame unit (head and payload) ready to send.
inline std::vector<uint8_t> BuildFrameUnit(uint32_t marker, uint64_t timeUs, uint8_t channel,
                                           bool key, std::span<const uint8_t> payload) {
  std::vector<uint8_t> unit(FrameHeadLayout::kSize + payload.size());
  std::span<uint8_t> b(unit);
  PutLe32(b, FrameHeadLayout::kFlag, marker);
  PutLe32(b, FrameHeadLayout::kLen,
          static_cast<uint32_t>(FrameHeadLayout::kLenBias + payload.size()));
  PutLe64(b, FrameHeadLayout::kTime, timeUs);
  b[FrameHeadLayout::kChannel] = channel;
  b[FrameHeadLayout::kIsKey] = key ? 1 : 0;
  std::copy(payload.begin(), payload.end(), unit.begin() + FrameHeadLayout::kSize);
  return unit;
}

// A unit of marker and body length with an empty or given body.
inline std::vector<uint8_t> BuildUnit(uint32_t marker, std::span<const uint8_t> body) {
  std::vector<uint8_t> unit(kUnitHeaderSize + body.size());
  PutLe32(unit, 0, marker);
  PutLe32(unit, 4, static_cast<uint32_t>(body.size()));
  std::copy(body.begin(), body.end(), unit.begin() + kUnitHeaderSize);
  return unit;
}

}  // namespace kw::sim
