/*
 * Collects a unit's 8-byte framing and then its body across Feed calls. The marker is checked as
 * soon as four bytes are in, and the length once the framing is whole. Whole video and audio units
 * go to the handler, and the reader is reset for the next unit.
 */
#include "remote/rec_stream_reader.h"

#include <algorithm>

#include "stream/frame_head.h"
#include "stream/frame_markers.h"
#include "stream/le_bytes.h"

namespace kw::remote {

bool RecStreamReader::Accepted(uint32_t marker) {
  return std::find(kMarkers.begin(), kMarkers.end(), marker) != kMarkers.end();
}

void RecStreamReader::Reset() {
  unit_.clear();
  markerKnown_ = false;
  marker_ = 0;
  length_ = 0;
}

void RecStreamReader::Feed(std::span<const uint8_t> bytes, const FrameHandler& onFrame) {
  // Drops the unit begun and the rest of this read: the stream is out of step.
  auto resync = [&] {
    ++resyncs_;
    dropped_ += unit_.size() + bytes.size();
    Reset();
  };
  while (!bytes.empty()) {
    // While the framing is incomplete, the goal is the framing alone; after that it is the framing
    // plus the body. For example, a length of 100 gives a goal of 108 bytes.
    const std::size_t goal = unit_.size() < kHead ? kHead : kHead + length_;
    const std::size_t n = std::min(goal - unit_.size(), bytes.size());
    unit_.insert(unit_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
    if (!markerKnown_ && unit_.size() >= 4) {
      marker_ = stream::LoadU32(unit_, 0);
      if (!Accepted(marker_)) return resync();
      markerKnown_ = true;
    }
    if (unit_.size() < goal) continue;
    if (goal == kHead) {
      length_ = stream::LoadU32(unit_, 4);
      if (length_ > kMaxLength) return resync();
      // A zero length makes the unit whole at the framing alone, so the unit is counted at once.
      if (length_ > 0) continue;
    }
    ++units_;
    if ((marker_ == stream::kMarkerVideo || marker_ == stream::kMarkerAudio) &&
        unit_.size() > stream::FrameHeadLayout::kSize) {
      ++frames_;
      onFrame(unit_);
    }
    Reset();
  }
}

}  // namespace kw::remote
