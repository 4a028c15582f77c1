// How long a decode thread waits before it shows the next picture.
#include "play/pacing.h"

#include <gtest/gtest.h>

namespace kw::test {
namespace {

TEST(KwPlayPacing, WaitsFollowTheTimeStampsAndHalveWhenBehind) {
  struct Case {
    uint64_t previous, current;
    uint32_t spent;
    int pending;
    uint32_t wait;
  };
  const Case cases[] = {
      {1'000'000, 1'040'000, 0, 30, 20},  // behind: half of 40 ms
      {1'000'000, 1'040'000, 0, 20, 40},  // 20 pending is not behind
      {1'000'000, 1'040'000, 15, 5, 25},  // decoding took 15 ms
      {1'000'000, 1'040'000, 40, 5, 0},   // no time left
      {1'000'000, 1'040'000, 60, 5, 0},   // late
      {0, 1'040'000, 0, 5, 0},            // first picture
      {1'040'000, 1'000'000, 0, 5, 0},    // time stamps going back
      {1'000'000, 2'500'000, 0, 5, 0},    // a gap of a second or more
      {1'000'000, 1'001'500, 0, 30, 1},   // 1 ms is not halved to nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(PacingWaitMs(c.previous, c.current, c.spent, c.pending), c.wait)
        << c.previous << " " << c.current << " " << c.spent << " " << c.pending;
}

// A file plays at its recorded speed: the gap less the time the turn took, up to ten
// seconds; a longer gap in the recording is not waited out.
TEST(FilePacing, WaitsOutGapsBelowTenSeconds) {
  struct Case {
    uint64_t previous, current;
    uint32_t spent, wait;
  };
  const Case cases[] = {
      {1'000'000, 1'040'000, 10, 30},  // 40 ms apart, 10 ms spent
      {1'000'000, 1'040'000, 40, 0},   // no time left
      {1'000'000, 1'040'000, 90, 0},   // late
      {1'000'000, 1'000'000 + 9'999'000, 0, 9'999},
      {1'000'000, 1'000'000 + 10'000'000, 0, 0},       // ten seconds or more
      {1'000'000, 1'000'000 + 10'005'000, 10, 9'995},  // what is left after the turn counts
      {0, 1'040'000, 0, 0},                            // first picture
      {1'040'000, 1'000'000, 0, 0},                    // back in time
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileWaitMs(c.previous, c.current, c.spent), c.wait) << c.previous << " " << c.current;
}

}  // namespace
}  // namespace kw::test
