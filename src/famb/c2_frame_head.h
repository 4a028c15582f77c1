#pragma once
// TC2FrameHead: the 16-byte header in front of every frame on the video and audio
// connections; the payload of the announced length follows it directly.
//   0 frame magic 0xB2010000 (the bytes 00 00 01 B2) | 4 not read
//   | 8 int32 video payload length (1..65535) | 12 uint16 audio payload length (1..8191)
//   | 14 uint16 frame flag (32: key frame)
// Video payloads are H.264; audio payloads are handed on as audio type 101.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "stream/le_bytes.h"

namespace kw::famb {

struct C2FrameHeadLayout {
  static constexpr std::size_t kSize = 16;
  static constexpr std::size_t kMagic = 0;
  static constexpr std::size_t kVideoLength = 8;
  static constexpr std::size_t kAudioLength = 12;
  static constexpr std::size_t kFlag = 14;
};
static_assert(C2FrameHeadLayout::kFlag + 2 == C2FrameHeadLayout::kSize);

inline constexpr uint32_t kFrameMagic = 0xB2010000;
inline constexpr uint16_t kKeyFrameFlag = 32;
inline constexpr std::array<uint8_t, 4> kFrameMagicBytes = {0x00, 0x00, 0x01, 0xB2};

enum class StreamKind : uint32_t { Video = 1, Audio = 2 };

// The largest payload each connection accepts.
constexpr std::size_t MaxPayload(StreamKind kind) {
  return kind == StreamKind::Video ? 65535 : 8191;
}

// The video and audio codec types the frames are handed on as.
inline constexpr int kVideoTypeH264 = 2;
inline constexpr int kAudioType = 101;

struct TC2FrameHead {
  uint32_t magic = 0;
  int64_t length = 0;  // as announced for the header's connection
  bool keyFrame = false;

  static TC2FrameHead Parse(std::span<const uint8_t, C2FrameHeadLayout::kSize> b, StreamKind kind) {
    using L = C2FrameHeadLayout;
    TC2FrameHead h;
    h.magic = stream::LoadU32(b, L::kMagic);
    h.length = kind == StreamKind::Video ? stream::LoadLE<int32_t>(b, L::kVideoLength)
                                         : stream::LoadLE<uint16_t>(b, L::kAudioLength);
    h.keyFrame = stream::LoadLE<uint16_t>(b, L::kFlag) == kKeyFrameFlag;
    return h;
  }

  // A good magic and a length the connection accepts.
  bool Acceptable(StreamKind kind) const {
    return magic == kFrameMagic && length >= 1 && length <= static_cast<int64_t>(MaxPayload(kind));
  }

  // A header for a payload of `length` bytes (the simulator's side).
  static std::array<uint8_t, C2FrameHeadLayout::kSize> Build(StreamKind kind, std::size_t length,
                                                             bool keyFrame) {
    using L = C2FrameHeadLayout;
    std::array<uint8_t, L::kSize> b{};
    stream::StoreU32(b, L::kMagic, kFrameMagic);
    if (kind == StreamKind::Video)
      stream::StoreLE<int32_t>(b, L::kVideoLength, static_cast<int32_t>(length));
    else
      stream::StoreLE<uint16_t>(b, L::kAudioLength, static_cast<uint16_t>(length));
    stream::StoreLE<uint16_t>(b, L::kFlag, keyFrame ? kKeyFrameFlag : 0);
    return b;
  }
};

}  // namespace kw::famb
