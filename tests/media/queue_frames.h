#pragma once
// Builds stream frame records (24-byte header and payload) for the queue and cache tests.
#include <cstdint>
#include <vector>

#include "media/queue_frame_head.h"

namespace kw::media::test {

enum class Kind { kVideoKey, kVideo, kAudio };

// A frame of kind stamped `us` microseconds, with payload bytes all equal to `fill`.
inline std::vector<uint8_t> MakeFrame(Kind kind, uint64_t us, std::size_t payload, uint8_t fill) {
  using H = FrameHeadView;
  std::vector<uint8_t> f(H::kSize + payload, fill);
  StoreU32(f, H::kFlag, kind == Kind::kAudio ? H::kAudio : H::kVideo);
  StoreU32(f, H::kLen, uint32_t(16 + payload));
  StoreU32(f, H::kTime, uint32_t(us));
  StoreU32(f, H::kTime + 4, uint32_t(us >> 32));
  f[H::kChannel] = 0;
  f[H::kIsIFrame] = kind == Kind::kVideoKey ? 1 : 0;
  f[18] = f[19] = 0;
  StoreU32(f, H::kLastIFramePos, 0);
  return f;
}

inline uint64_t TimeOf(const std::vector<uint8_t>& f) {
  return LoadU64(f, FrameHeadView::kTime);
}

}  // namespace kw::media::test
