#pragma once
// How long a decode thread or a file player waits before it shows the next picture: the
// distance of the two pictures' time stamps less the time the last picture took (for a
// decode thread, halved while the queue has fallen behind).
#include <cstdint>

namespace kw {

// Frames pending beyond which the waits are halved.
inline constexpr int kPacingBacklog = 20;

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

// previousUs, currentUs: time stamps (microseconds) of the previous and the current
// picture; spentMs: milliseconds spent since the current frame was taken; pending:
// frames waiting in the queue then. Returns the milliseconds to sleep (0: none); a
// halved wait that would vanish stays whole. No wait across a gap of a second or more.
constexpr uint32_t PacingWaitMs(uint64_t previousUs, uint64_t currentUs, uint32_t spentMs,
                                int pending) {
  const uint32_t wait = GapWaitMs(previousUs, currentUs, spentMs, 1000);
  if (pending > kPacingBacklog && wait / 2 > 0) return wait / 2;
  return wait;
}

// File playback runs at the recorded speed: the wait before the next picture of a record
// file, across gaps below ten seconds (a longer gap in a recording is not waited out).
inline constexpr uint32_t kFileGapLimitMs = 10000;
constexpr uint32_t FileWaitMs(uint64_t previousUs, uint64_t currentUs, uint32_t spentMs) {
  return GapWaitMs(previousUs, currentUs, spentMs, kFileGapLimitMs);
}

static_assert(PacingWaitMs(1'000'000, 1'040'000, 0, 30) == 20);
static_assert(PacingWaitMs(1'000'000, 1'040'000, 0, 5) == 40);
static_assert(PacingWaitMs(1'000'000, 1'040'000, 50, 5) == 0);  // late: the wrap is no wait

}  // namespace kw
