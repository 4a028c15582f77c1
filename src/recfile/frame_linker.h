#pragma once
// FrameLinker: the back links of a record file being written. Before a frame is
// appended its LastIFramePos becomes the current link; a video key frame then becomes
// the link for the frames after it. The linker works on the file's logical end, so
// frames can be linked on the thread that receives them and written later elsewhere.
//
// Threads: belongs to the one recording that writes the file.
#include <cstdint>
#include <span>

#include "stream/frame_head.h"

namespace kw::recfile {

class FrameLinker {
 public:
  // A new file whose frames begin at end (behind its header); until a key frame is
  // placed, the link is end itself, so the first key frame links to itself.
  FrameLinker() : FrameLinker(256) {}
  explicit FrameLinker(uint64_t end) : end_(end), link_(end) {}

  uint64_t End() const { return end_; }
  uint32_t Link() const { return static_cast<uint32_t>(link_); }

  // Takes over after bytes appended by someone else (the pre-alarm cache), which left
  // lastKey as the latest key frame.
  void Continue(uint64_t end, uint64_t lastKey) {
    end_ = end;
    link_ = lastKey;
  }

  // Sets frame's LastIFramePos and advances over it. frame holds the 24-byte header and
  // the payload; false (nothing changed) when it is shorter than its header.
  bool Place(std::span<uint8_t> frame) { return Place(frame, frame.size()); }
  // The same for a frame of `total` bytes of which head holds the header.
  bool Place(std::span<uint8_t> head, uint64_t total) {
    using H = stream::FrameHeadLayout;
    if (head.size() < H::kSize || total < H::kSize) return false;
    stream::StoreU32(head, H::kLastIFramePos, static_cast<uint32_t>(link_));
    if (IsKey(head)) link_ = end_;
    end_ += total;
    return true;
  }

  static bool IsKey(std::span<const uint8_t> frame) {
    using H = stream::FrameHeadLayout;
    return frame.size() >= H::kSize && stream::LoadU32(frame, H::kFlag) == stream::kMarkerVideo &&
           frame[H::kIsIFrame] != 0;
  }

 private:
  uint64_t end_;
  uint64_t link_;
};

}  // namespace kw::recfile
