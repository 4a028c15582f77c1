#pragma once
// The markers that open a stream frame: the first four bytes of its header say whether
// a video or an audio payload follows.
#include <cstdint>

namespace kw::stream {

inline constexpr uint32_t kMarkerVideo = 0xBBBBBBBBu;  // video frame
inline constexpr uint32_t kMarkerAudio = 0xCCCCCCCCu;  // audio frame

}  // namespace kw::stream
