#pragma once
// The media side's view of the 24-byte stream frame header (stream/frame_head.h holds
// its offsets): the frame queue, the pre-alarm cache and the audio path read or
// rewrite a few fields in place. A frame record is the header and its payload:
// Len + kLenBase bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "stream/frame_head.h"
#include "stream/le_bytes.h"

namespace kw::media {

using stream::LoadU32;
using stream::LoadU64;
using stream::StoreU32;

struct FrameHeadView : stream::FrameHeadLayout {
  // Len counts the bytes after the Len field: the record is Len + kLenBase bytes.
  static constexpr std::size_t kLenBase = stream::FrameHeadLayout::kPrefixSize;

  static constexpr uint32_t kVideo = stream::kMarkerVideo;
  static constexpr uint32_t kAudio = stream::kMarkerAudio;
};
static_assert(FrameHeadView::kLenBase + FrameHeadView::kLenOverhead == FrameHeadView::kSize);

inline bool IsVideoKeyFrame(std::span<const uint8_t> frame) {
  return frame.size() >= FrameHeadView::kSize &&
         LoadU32(frame, FrameHeadView::kFlag) == FrameHeadView::kVideo &&
         frame[FrameHeadView::kIsIFrame] != 0;
}

}  // namespace kw::media
