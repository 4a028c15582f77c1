// When a decode thread shows each picture, and how long a file player waits.
#include "play/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kw::test {
namespace {

constexpr uint64_t kStart = 1'000'000;               // monotonic milliseconds of the first arrival
constexpr uint64_t kStamp0 = 1'700'000'000'000'000;  // microseconds
constexpr uint64_t kFrameMs = 40;

struct SimFrame {
  uint64_t stampUs;
  uint64_t arrivedMs;
  uint64_t costMs;  // decoding and drawing
};

// 25 frames a second, each arriving as its stamp says, at the costs given in turn.
std::vector<SimFrame> Steady(int count, std::vector<uint64_t> costs) {
  std::vector<SimFrame> frames;
  for (int k = 0; k < count; ++k)
    frames.push_back({kStamp0 + k * kFrameMs * 1000, kStart + k * kFrameMs,
                      costs[static_cast<size_t>(k) % costs.size()]});
  return frames;
}

// A decode thread on a simulated clock: it takes a frame once it has arrived and the
// previous picture is shown, decodes it, and shows it at the pacer's deadline or at once.
std::vector<uint64_t> ShowTimes(const std::vector<SimFrame>& frames) {
  DeadlinePacer pacer;
  std::vector<uint64_t> shown;
  uint64_t free = 0;
  for (const SimFrame& f : frames) {
    const uint64_t now = std::max(f.arrivedMs, free) + f.costMs;
    free = std::max(pacer.Due(f.stampUs, f.arrivedMs, now), now);
    shown.push_back(free);
  }
  return shown;
}

// Every picture from `from` on is shown within a frame interval of its arrival plus its
// decoding: nothing has piled up, whatever happened before.
void ExpectKeepsUpFrom(const std::vector<SimFrame>& frames, const std::vector<uint64_t>& shown,
                       size_t from) {
  ASSERT_EQ(shown.size(), frames.size());
  for (size_t k = from; k < frames.size(); ++k)
    ASSERT_LE(shown[k], frames[k].arrivedMs + kFrameMs + frames[k].costMs) << "picture " << k;
}

TEST(DecodeThreadPacing, PicturesKeepUpWithTheStream) {
  struct Case {
    const char* name;
    std::function<std::vector<SimFrame>()> frames;
    size_t keepsUpFrom;  // every picture from here on keeps up
  };
  const Case cases[] = {
      // A minute of pictures whose decoding costs up to almost a frame interval: the
      // last is as close to its arrival as the first (no drift).
      {"steady, varying costs",
       [] {
         return Steady(1500, {5, 30, 12, 39, 1, 22});
       },
       0},
      // Frames arriving up to 35 ms after their stamps say.
      {"jittered arrivals",
       [] {
         auto f = Steady(500, {8});
         for (size_t k = 0; k < f.size(); ++k) f[k].arrivedMs += (k * 7919) % 36;
         return f;
       },
       0},
      // The stream is held up for 300 ms on its way; the frames come later from then on.
      {"held-up stream",
       [] {
         auto f = Steady(200, {10});
         for (size_t k = 50; k < f.size(); ++k) f[k].arrivedMs += 300;
         return f;
       },
       0},
      // 25 frames held back for a second arrive at once with the next one.
      {"burst after a stall",
       [] {
         auto f = Steady(200, {10});
         for (size_t k = 50; k < 75; ++k) f[k].arrivedMs = f[75].arrivedMs;
         return f;
       },
       100},
      // One picture takes half a second; the queue behind it drains.
      {"slow picture",
       [] {
         auto f = Steady(200, {10});
         f[50].costMs = 500;
         return f;
       },
       70},
      // The camera's clock runs 0.5 % slower than this one: frames arrive ever earlier
      // than the first anchor says.
      {"slow camera clock",
       [] {
         auto f = Steady(3000, {10});
         for (size_t k = 0; k < f.size(); ++k) f[k].arrivedMs = kStart + k * 199 / 5;
         return f;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frames = c.frames();
    const auto shown = ShowTimes(frames);
    ExpectKeepsUpFrom(frames, shown, c.keepsUpFrom);
  }
}

TEST(DecodeThreadPacing, BacklogIsShownFasterThanItsStamps) {
  auto frames = Steady(200, {10});
  for (size_t k = 50; k < 75; ++k) frames[k].arrivedMs = frames[75].arrivedMs;
  const auto shown = ShowTimes(frames);
  // 25 frames of one second of stamps, shown in less than half of that.
  EXPECT_LT(shown[75] - shown[50], 25 * kFrameMs / 2);
}

// Direct readings of the deadline. Every case starts with two pictures on time (the
// first shown at once, the second at its deadline), then: a picture that arrives early
// waits for its deadline; a late one, one after a jump of the stamps either way, or one
// that arrived too early for the anchor, is shown at once and anchors the next.
TEST(DecodeThreadPacing, DeadlinesAndNewAnchors) {
  struct Step {
    uint64_t stampMs;  // past kStamp0
    uint64_t arrivedMs, nowMs;
    uint64_t due;  // 0: at once (due == arrivedMs)
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // after the two on time
  };
  const uint64_t s = kStart;
  // clang-format off
  const Case cases[] = {
      {"early ones wait",                   {{80, s + 70, s + 75, s + 80},      {120, s + 115, s + 119, s + 120}}},
      {"late by less than an interval",     {{80, s + 110, s + 115, s + 80},    {120, s + 119, s + 121, s + 120}}},
      {"late by more than an interval",     {{80, s + 200, s + 205, 0},         {120, s + 230, s + 235, s + 240}}},
      {"stamps jump ahead ten seconds",     {{10'040, s + 50, s + 55, 0},       {10'080, s + 85, s + 90, s + 90}}},
      {"stamps nine seconds ahead",         {{9'040, s + 80, s + 85, 0},        {9'080, s + 120, s + 125, s + 120}}},
      {"stamps go back",                    {{20, s + 80, s + 85, 0},           {60, s + 100, s + 105, s + 120}}},
      {"arrived more than an interval early", {{200, s + 100, s + 105, 0},      {240, s + 130, s + 135, s + 140}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeadlinePacer pacer;
    std::vector<Step> steps{{0, s, s + 5, 0}, {40, s + 40, s + 45, s + 40}};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    for (const Step& st : steps)
      EXPECT_EQ(pacer.Due(kStamp0 + st.stampMs * 1000, st.arrivedMs, st.nowMs),
                st.due ? st.due : st.arrivedMs)
          << "stamp +" << st.stampMs;
  }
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
