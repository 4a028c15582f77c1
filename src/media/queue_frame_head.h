#pragma once
// The media side's view of the 24-byte stream frame header (fama/frame_head.h holds
// its offsets): the frame queue, the pre-alarm cache and the audio path read or
// rewrite a few fields in place. A frame record is the header and its payload:
// Len + kLenBase bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fama/frame_head.h"
#include "fama/le_bytes.h"
#include "fama/markers.h"

namespace kw::media {

using fama::LoadU32;
using fama::LoadU64;
using fama::StoreU32;

struct FrameHeadView : fama::FrameHeadLayout {
  // Len counts the bytes after the Len field: the record is Len + kLenBase bytes.
  static constexpr std::size_t kLenBase = fama::UnitHeadLayout::kSize;

  static constexpr uint32_t kVideo = fama::kMarkerVideo;
  static constexpr uint32_t kAudio = fama::kMarkerAudio;
};
static_assert(FrameHeadView::kLenBase + FrameHeadView::kLenOverhead == FrameHeadView::kSize);

inline bool IsVideoKeyFrame(std::span<const uint8_t> frame) {
  return frame.size() >= FrameHeadView::kSize &&
         LoadU32(frame, FrameHeadView::kFlag) == FrameHeadView::kVideo &&
         frame[FrameHeadView::kIsIFrame] != 0;
}

}  // namespace kw::media
