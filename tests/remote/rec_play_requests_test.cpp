// The remote player's request rules: the fast speeds, the seek threshold and the speed
// and position every request repeats.
#include "remote/rec_play_requests.h"

#include <gtest/gtest.h>

namespace kw::remote {
namespace {

TEST(RecPlayRequests, FastSpeedsDoubleAndWrapAndRestartOnTheOtherButton) {
  RecPlayRequests r;
  std::vector<int> speeds;
  for (int i = 0; i < 6; ++i) speeds.push_back(r.Fast(PS_FastForward).speed);
  EXPECT_EQ(speeds, (std::vector<int>{2, 4, 8, 16, 32, 2}));
  const RecRequest back = r.Fast(PS_FastBackward);
  EXPECT_EQ(back.code, PS_FastBackward);
  EXPECT_EQ(back.speed, 2);
  EXPECT_EQ(r.Fast(PS_FastBackward).speed, 4);
  EXPECT_EQ(r.Fast(PS_FastForward).speed, 2);
  // Other buttons leave the fast speed alone.
  r.Pause();
  EXPECT_EQ(r.Fast(PS_FastForward).speed, 4);
}

TEST(RecPlayRequests, RequestsRepeatTheLastSpeedAndPosition) {
  RecPlayRequests r;
  r.SetPosition(5000);
  EXPECT_EQ(r.Play(), (RecRequest{PS_Play, 1, 5000}));
  r.Fast(PS_FastForward);
  r.Fast(PS_FastForward);
  EXPECT_EQ(r.Stop(), (RecRequest{PS_Stop, 4, 5000}));
  EXPECT_EQ(r.StepForward(), (RecRequest{PS_StepForward, 1, 5000}));
  EXPECT_EQ(r.StepBackward(), (RecRequest{PS_StepBackward, 1, 5000}));
  EXPECT_EQ(r.Pause(), (RecRequest{PS_Pause, 1, 5000}));
}

TEST(RecPlayRequests, ADragSeeksOnlyBeyondAHundredthOfTheMaximum) {
  struct Case {
    int from, to, maximum;
    bool seeks;
  };
  const Case cases[] = {
      {0, 100, 10000, false},                            // exactly a hundredth
      {0, 101, 10000, true},                             // beyond it
      {5000, 4900, 10000, false},                        // backwards, a hundredth
      {5000, 4899, 10000, true},  {0, 10, 1000, false},  // the bar's range before the first frame
      {0, 11, 1000, true},
  };
  for (const Case& c : cases) {
    RecPlayRequests r;
    r.Fast(PS_FastForward);  // speed 2, repeated by both requests
    r.SetPosition(c.from);
    const auto sent = r.Drag(c.to, c.maximum);
    if (!c.seeks) {
      EXPECT_TRUE(sent.empty()) << c.from << "->" << c.to;
      EXPECT_EQ(r.Position(), c.from);
      continue;
    }
    ASSERT_EQ(sent.size(), 2u) << c.from << "->" << c.to;
    EXPECT_EQ(sent[0], (RecRequest{PS_Pause, 2, c.from}));
    EXPECT_EQ(sent[1], (RecRequest{PS_DragPos, 2, c.to}));
    EXPECT_EQ(r.Position(), c.to);
  }
}

}  // namespace
}  // namespace kw::remote
