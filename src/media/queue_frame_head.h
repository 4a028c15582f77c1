#pragma once
// The fields of the 24-byte stream frame header that the frame queue, the pre-alarm
// cache and the audio path read or rewrite:
//   0 Flag (u32) | 4 Len (u32, 16 + payload) | 8 Time (u64, microseconds, local)
//   16 Channel (u8) | 17 IsIFrame (u8) | 18 two unused bytes | 20 LastIFramePos (u32)
// A frame record is the header and its payload: Len + 8 bytes.
//
// Private to src/media until the family-A frame header has a home of its own; then
// this file becomes one include of it.
#include <cstddef>
#include <cstdint>
#include <span>

namespace kw::media {

struct FrameHeadView {
  static constexpr std::size_t kSize = 24;
  static constexpr std::size_t kFlag = 0;
  static constexpr std::size_t kLen = 4;
  static constexpr std::size_t kTime = 8;
  static constexpr std::size_t kChannel = 16;
  static constexpr std::size_t kIsIFrame = 17;
  static constexpr std::size_t kLastIFramePos = 20;
  // Len counts the bytes after the Len field: the record is Len + kLenBase bytes.
  static constexpr std::size_t kLenBase = 8;

  static constexpr uint32_t kVideo = 0xBBBBBBBBu;
  static constexpr uint32_t kAudio = 0xCCCCCCCCu;
};
static_assert(FrameHeadView::kLastIFramePos + 4 == FrameHeadView::kSize);
static_assert(FrameHeadView::kTime + 8 == FrameHeadView::kChannel);

// Little-endian access; callers check that the bytes hold a whole header first.
inline uint32_t LoadU32(std::span<const uint8_t> b, std::size_t off) {
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
         uint32_t(b[off + 3]) << 24;
}
inline uint64_t LoadU64(std::span<const uint8_t> b, std::size_t off) {
  return uint64_t(LoadU32(b, off)) | uint64_t(LoadU32(b, off + 4)) << 32;
}
inline void StoreU32(std::span<uint8_t> b, std::size_t off, uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline bool IsVideoKeyFrame(std::span<const uint8_t> frame) {
  return frame.size() >= FrameHeadView::kSize &&
         LoadU32(frame, FrameHeadView::kFlag) == FrameHeadView::kVideo &&
         frame[FrameHeadView::kIsIFrame] != 0;
}

}  // namespace kw::media
