#pragma once
// TFrameHead: the 24-byte header of every stream frame (also the header of a frame in
// the frame queue and in a record file). Flag is kMarkerVideo or kMarkerAudio.
//   0 Flag (marker) | 4 Len = 16 + payload | 8 Time, microseconds since 1970, local
//   16 Channel | 17 IsIFrame | 18 two reserved bytes | 20 LastIFramePos | 24 payload
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stream/frame_markers.h"
#include "stream/le_bytes.h"

namespace kw::stream {

struct FrameHeadLayout {
  static constexpr std::size_t kSize = 24;
  static constexpr std::size_t kFlag = 0;
  static constexpr std::size_t kLen = 4;
  static constexpr std::size_t kTime = 8;
  static constexpr std::size_t kChannel = 16;
  static constexpr std::size_t kIsIFrame = 17;
  static constexpr std::size_t kReserved = 18;
  static constexpr std::size_t kLastIFramePos = 20;
  // Flag and Len, the 8 bytes in front of what Len counts (the framing a frame shares
  // with every unit on the wire).
  static constexpr std::size_t kPrefixSize = 8;
  // Len counts the header bytes after the prefix plus the payload.
  static constexpr uint32_t kLenOverhead = kSize - kPrefixSize;
};
static_assert(FrameHeadLayout::kLenOverhead == 16);
static_assert(FrameHeadLayout::kLen + 4 == FrameHeadLayout::kPrefixSize);
static_assert(FrameHeadLayout::kLastIFramePos + 4 == FrameHeadLayout::kSize);

struct TFrameHead {
  uint32_t Flag = 0;
  uint32_t Len = FrameHeadLayout::kLenOverhead;
  uint64_t Time = 0;
  uint8_t Channel = 0;
  uint8_t IsIFrame = 0;
  std::array<uint8_t, 2> Reserved{};
  uint32_t LastIFramePos = 0;

  // Payload bytes behind the header (0 when Len is below 16).
  std::size_t PayloadSize() const {
    return Len >= FrameHeadLayout::kLenOverhead ? Len - FrameHeadLayout::kLenOverhead : 0;
  }
  // Header plus payload, as stored in a queue or file.
  std::size_t TotalSize() const { return FrameHeadLayout::kPrefixSize + std::size_t{Len}; }

  // Nothing when fewer than 24 bytes are given.
  static std::optional<TFrameHead> Read(std::span<const uint8_t> b) {
    using L = FrameHeadLayout;
    if (b.size() < L::kSize) return std::nullopt;
    TFrameHead h;
    h.Flag = LoadU32(b, L::kFlag);
    h.Len = LoadU32(b, L::kLen);
    h.Time = LoadLE<uint64_t>(b, L::kTime);
    h.Channel = b[L::kChannel];
    h.IsIFrame = b[L::kIsIFrame];
    h.Reserved = {b[L::kReserved], b[L::kReserved + 1]};
    h.LastIFramePos = LoadU32(b, L::kLastIFramePos);
    return h;
  }

  // Writes the 24 header bytes; false (nothing written) when b is shorter.
  bool Write(std::span<uint8_t> b) const {
    using L = FrameHeadLayout;
    if (b.size() < L::kSize) return false;
    StoreU32(b, L::kFlag, Flag);
    StoreU32(b, L::kLen, Len);
    StoreLE<uint64_t>(b, L::kTime, Time);
    b[L::kChannel] = Channel;
    b[L::kIsIFrame] = IsIFrame;
    b[L::kReserved] = Reserved[0];
    b[L::kReserved + 1] = Reserved[1];
    StoreU32(b, L::kLastIFramePos, LastIFramePos);
    return true;
  }
};

// A whole frame unit ready to send: the head, with Len set for the payload, then the
// payload.
inline std::vector<uint8_t> BuildFrameUnit(TFrameHead head, std::span<const uint8_t> payload) {
  head.Len = static_cast<uint32_t>(FrameHeadLayout::kLenOverhead + payload.size());
  std::vector<uint8_t> unit(FrameHeadLayout::kSize + payload.size());
  head.Write(unit);
  std::copy(payload.begin(), payload.end(), unit.begin() + FrameHeadLayout::kSize);
  return unit;
}

}  // namespace kw::stream
