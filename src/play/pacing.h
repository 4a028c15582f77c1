#pragma once
// How long a decode thread waits before it shows the next picture: the distance of
// the two pictures' time stamps less the time the last picture took, halved while the
// queue has fallen behind.
#include <cstdint>

namespace kw {

// Frames pending beyond which the waits are halved.
inline constexpr int kPacingBacklog = 20;

// previousUs, currentUs: time stamps (microseconds) of the previous and the current
// picture; spentMs: milliseconds spent since the current frame was taken; pending:
// frames waiting in the queue then. Returns the milliseconds to sleep (0: none); a
// halved wait that would vanish stays whole. No
// wait for the first picture, for time stamps that do not advance, or for gaps of a
// second or more (a pause or a jump in the stream).
constexpr uint32_t PacingWaitMs(uint64_t previousUs, uint64_t currentUs, uint32_t spentMs,
                                int pending) {
  if (previousUs == 0 || currentUs <= previousUs) return 0;
  const uint32_t wait = static_cast<uint32_t>((currentUs - previousUs) / 1000) - spentMs;
  if (wait == 0 || wait >= 1000) return 0;
  if (pending > kPacingBacklog && wait / 2 > 0) return wait / 2;
  return wait;
}

static_assert(PacingWaitMs(1'000'000, 1'040'000, 0, 30) == 20);
static_assert(PacingWaitMs(1'000'000, 1'040'000, 0, 5) == 40);
static_assert(PacingWaitMs(1'000'000, 1'040'000, 50, 5) == 0);  // late: the wrap is no wait

}  // namespace kw
