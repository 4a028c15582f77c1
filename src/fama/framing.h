#pragma once
// The 8-byte framing in front of every unit on both connections:
//   0 marker | 4 length of the body that follows offset 8
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stream/frame_head.h"
#include "stream/le_bytes.h"

namespace kw::fama {

struct UnitHeadLayout {
  static constexpr std::size_t kSize = 8;
  static constexpr std::size_t kMarker = 0;
  static constexpr std::size_t kLength = 4;
};
static_assert(UnitHeadLayout::kLength + 4 == UnitHeadLayout::kSize);
// A stream frame is a unit: its header's Flag and Len are the unit's marker and length.
static_assert(stream::FrameHeadLayout::kPrefixSize == UnitHeadLayout::kSize &&
              stream::FrameHeadLayout::kFlag == UnitHeadLayout::kMarker &&
              stream::FrameHeadLayout::kLen == UnitHeadLayout::kLength);

// The receive buffer holds one whole unit: 8 framing bytes and at most 524280 body bytes.
inline constexpr std::size_t kUnitBufferSize = 524288;
inline constexpr std::size_t kMaxUnitBody = kUnitBufferSize - UnitHeadLayout::kSize;
static_assert(kMaxUnitBody == 524280);

struct UnitHead {
  uint32_t marker = 0;
  uint32_t length = 0;  // body bytes after the framing

  std::size_t UnitSize() const { return UnitHeadLayout::kSize + length; }
};

// Nothing when fewer than 8 bytes are given.
inline std::optional<UnitHead> ReadUnitHead(std::span<const uint8_t> bytes) {
  if (bytes.size() < UnitHeadLayout::kSize) return std::nullopt;
  return UnitHead{stream::LoadU32(bytes, UnitHeadLayout::kMarker),
                  stream::LoadU32(bytes, UnitHeadLayout::kLength)};
}

inline void WriteUnitHead(std::span<uint8_t> bytes, UnitHead head) {
  stream::StoreU32(bytes, UnitHeadLayout::kMarker, head.marker);
  stream::StoreU32(bytes, UnitHeadLayout::kLength, head.length);
}

// A whole unit ready to send: the framing for marker and body, then the body.
inline std::vector<uint8_t> BuildUnit(uint32_t marker, std::span<const uint8_t> body) {
  std::vector<uint8_t> unit(UnitHeadLayout::kSize + body.size());
  WriteUnitHead(unit, {marker, static_cast<uint32_t>(body.size())});
  std::copy(body.begin(), body.end(), unit.begin() + UnitHeadLayout::kSize);
  return unit;
}

}  // namespace kw::fama
