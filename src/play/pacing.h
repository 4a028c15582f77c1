#pragma once
// When a decode thread or a file player shows the next picture.
//
// A decode thread shows each picture at a deadline on the monotonic clock: the arrival
// of an anchor frame plus how far the picture's time stamp lies past the anchor's
// (DeadlinePacer). Deadlines are absolute, so the time spent decoding and drawing and
// the lateness of each wake-up do not add up from picture to picture: pictures are
// shown at the rate they arrive, and the queue does not grow. A file player waits the
// distance of two time stamps less the time its turn took (FileWaitMs).
#include <cstdint>

namespace kw {

// The distance of two time stamps (microseconds) less spentMs, in milliseconds, when
// that is above 0 and below limitMs; otherwise 0: no wait for the first picture
// (previousUs 0), for time stamps that do not advance, for a picture already late, or
// for a gap of limitMs or more (a pause or a jump in the stream).
constexpr uint32_t GapWaitMs(uint64_t previousUs, uint64_t currentUs, uint32_t spentMs,
                             uint32_t limitMs) {
  if (previousUs == 0 || currentUs <= previousUs) return 0;
  const uint64_t gap = (currentUs - previousUs) / 1000;
  if (gap <= spentMs) return 0;
  const uint64_t wait = gap - spentMs;
  return wait < limitMs ? static_cast<uint32_t>(wait) : 0;
}

// File playback runs at the recorded speed: the wait before the next picture of a record
// file, across gaps below ten seconds (a longer gap in a recording is not waited out).
inline constexpr uint32_t kFileGapLimitMs = 10000;
constexpr uint32_t FileWaitMs(uint64_t previousUs, uint64_t currentUs, uint32_t spentMs) {
  return GapWaitMs(previousUs, currentUs, spentMs, kFileGapLimitMs);
}

// The deadlines of one channel's pictures. The anchor is a frame's arrival time and time
// stamp; a picture's deadline is anchor arrival + (its stamp - anchor stamp). A picture
// is shown at its deadline, or at once when that has passed: a backlog (the thread was
// held up, or frames came in a burst) is shown as fast as it decodes until the pictures
// are due again, with no separate catch-up rule.
//
// The picture becomes the new anchor, and is shown at once, when
// - it is the first;
// - its stamp goes back, or jumps ahead by kJumpUs or more (a new stream, a clock set);
// - it is late by more than a frame interval (the step of the stamps before it; a
//   larger step of its own does not widen the check for itself): the stream
//   was held up on its way and its old anchor would leave every later picture late; or
// - it arrived more than a frame interval before its deadline: the anchor was late (a
//   held-up frame, or a camera clock slower than this one), and keeping it would show
//   every later picture that much after its arrival.
// So a picture that keeps up is shown at most one frame interval after it arrives, plus
// the time it takes to decode.
//
// Threads: one pacer per decode thread, used by that thread only.
class DeadlinePacer {
 public:
  static constexpr uint64_t kJumpUs = 10'000'000;

  // stampUs: the picture's time stamp (microseconds); arrivedMs: when its frame arrived;
  // nowMs: now, the picture decoded (monotonic milliseconds). Returns when to show it;
  // at or before nowMs: at once.
  constexpr uint64_t Due(uint64_t stampUs, uint64_t arrivedMs, uint64_t nowMs) {
    const bool jump = !anchored_ || stampUs < lastUs_ || stampUs - lastUs_ >= kJumpUs;
    const uint64_t interval = intervalMs_;
    if (!jump && stampUs > lastUs_) intervalMs_ = (stampUs - lastUs_) / 1000;
    lastUs_ = stampUs;
    if (!jump) {
      const uint64_t due = anchorMs_ + (stampUs - anchorUs_) / 1000;
      if (nowMs <= due + interval && due <= arrivedMs + interval) return due;
    }
    anchored_ = true;
    anchorMs_ = arrivedMs;
    anchorUs_ = stampUs;
    return arrivedMs;
  }

 private:
  bool anchored_ = false;
  uint64_t anchorMs_ = 0;
  uint64_t anchorUs_ = 0;
  uint64_t lastUs_ = 0;
  uint64_t intervalMs_ = 0;
};

}  // namespace kw
