#pragma once
// TavCache: the pre-alarm cache of one channel. It keeps the frames of the last
// `seconds` seconds in a TDataQueue of `seconds` MiB, so that an alarm recording can
// begin with the pictures from before the alarm.
//
// Threads: the session's receive thread calls Add for every frame; the thread that
// opens an alarm recording calls SaveToFile; the session calls Clear and SetSeconds when
// play starts. The queue's lock covers the frames; seconds_ is a single atomic value.
// SaveToFile writes the frames that were pending when it began; a recorder that wants
// the frames arriving meanwhile to follow without a gap calls it on the receive thread,
// between two frames.
#include <atomic>
#include <cstdint>
#include <span>

#include "media/data_queue.h"

namespace kw::media {

// An open record file that SaveToFile appends frames to.
class FrameFile {
 public:
  virtual ~FrameFile() = default;
  // Byte offset of the end of the file, where the next Append lands; negative when
  // the file cannot tell.
  virtual int64_t End() = 0;
  // Appends bytes at the end; false unless all of them were written.
  virtual bool Append(std::span<const uint8_t> bytes) = 0;
};

class TavCache {
 public:
  static constexpr int64_t kBytesPerSecond = 1048576;
  // Audio and video frames are stamped apart and arrive interleaved, so a frame may be
  // stamped a little after the one that follows it. Only a frame stamped more than this
  // after a new one counts as from before a clock set back.
  static constexpr uint64_t kSetBackUs = 1'000'000;
  // The owner value stored with the cache's entries.
  static constexpr uint32_t kOwnerTag = 0x43414348u;  // "HCAC"

  // When s differs from the current seconds: stores it and gives the queue s MiB
  // (none for s <= 0), emptying it. False when that storage cannot be had; the cache
  // then holds nothing and Add refuses.
  bool SetSeconds(int s);
  int Seconds() const { return seconds_.load(std::memory_order_relaxed); }

  // Marks every cached frame taken.
  void Clear() { queue_.TakeAll(); }

  // Expires the frames that are seconds or more older than frame (or newer than it)
  // and stores a copy of frame. False when the cache is off, frame is shorter than a
  // frame header, or frame does not fit the cache.
  bool Add(std::span<const uint8_t> frame);

  // Takes every pending frame and appends those from the first video key frame on to
  // file, each with LastIFramePos set to the latest key frame written before it (the
  // first key frame points at itself). lastKeyPos ends as the offset of the last key
  // frame written, or the file's end at the start when none was. False when the cache
  // is off, the file cannot tell its end, or an append fails (the rest stays pending).
  bool SaveToFile(FrameFile& file, uint32_t& lastKeyPos);

  int PendingCount() const { return queue_.PendingCount(); }

 private:
  TDataQueue queue_;
  std::atomic<int> seconds_{0};
};

}  // namespace kw::media
