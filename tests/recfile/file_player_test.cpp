// The file player through the C interface: opening, every play-control state, the drag
// walks, progress messages, mute, closing from callbacks, and frame-exact step backward.
#include <gtest/gtest.h>

#include <fstream>

#include "recfile/file_player_fixture.h"

namespace kw::recfile::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(FilePlayerTest, OpenRefusesFilesWithoutFramesAndDeadHandlesGiveZero) {
  { std::ofstream(dir_ + "h.ra2", std::ios::binary) << std::string(256, '\0'); }
  int h = 77;
  EXPECT_FALSE(KwFile_Open((dir_ + "none.ra2").c_str(), &h));
  EXPECT_EQ(h, 0);
  h = 77;
  EXPECT_FALSE(KwFile_Open((dir_ + "h.ra2").c_str(), &h));
  EXPECT_EQ(h, 0);
  EXPECT_FALSE(KwFile_Open(nullptr, &h));
  EXPECT_FALSE(KwFile_Open((dir_ + "h.ra2").c_str(), nullptr));

  OpenThroughApi(FakeVideo(Times(4, 40'000, 1), 2));
  EXPECT_EQ(openState_, PS_Play);
  const int live = handle_;
  ASSERT_EQ(KwFile_Close(live), 1);
  handle_ = 0;
  TxDspInfo info{};
  for (const int dead : {0, live, -5, 0x7FFF0001}) {
    EXPECT_EQ(KwFile_GetPlayState(dead), 0) << dead;
    EXPECT_EQ(KwFile_PlayCtrl(dead, PS_Pause, 0, 0), 0);
    EXPECT_EQ(KwFile_AudioMute(dead, 1), 0);
    EXPECT_EQ(KwFile_AddDspInfo(dead, &info), 0);
    EXPECT_EQ(KwFile_DelDspInfo(dead, &info), 0);
    EXPECT_EQ(KwFile_SetCallBack(dead, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(KwFile_SetExactStep(dead, 1), 0);
    EXPECT_EQ(KwFile_Close(dead), 0);
  }
}

// Progress for every frame read, in order, from lParam 0; at the end the stop notice,
// then the player rewinds and pauses; playing again starts at the first frame.
TEST_F(FilePlayerTest, ProgressFollowsEveryFrameAndTheEndRewindsAndPauses) {
  Open(FakeVideo(Times(5, 40'000), 2, true));
  ASSERT_TRUE(
      WaitFor([](const Recorded& r) { return !r.msgs.empty() && r.msgs.back().msg == kStopped; }));
  ASSERT_TRUE(WaitState(PS_Pause));
  const Recorded r = Snapshot();
  ASSERT_EQ(r.msgs.size(), frames_.size() + 2);
  const int size = static_cast<int>(built_.size);
  EXPECT_EQ(r.msgs[0].msg, kProgress);
  EXPECT_EQ(r.msgs[0].w, size);
  EXPECT_EQ(r.msgs[0].l, 0);
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    EXPECT_EQ(r.msgs[i + 1].msg, kProgress);
    EXPECT_EQ(r.msgs[i + 1].w, size);
    EXPECT_EQ(r.msgs[i + 1].l, static_cast<int>(End(i))) << i;
  }
  EXPECT_EQ(r.msgs.back().w, 0);
  EXPECT_EQ(r.msgs.back().l, 0);
  EXPECT_EQ(r.audio, 5);

  EXPECT_EQ(CtrlAndNextVideo(PS_Play), 0);
  EXPECT_TRUE(WaitProgress(0, r.msgs.size()));
}

// Pause reads nothing more but draws the picture again and again; PS_Stop sends the
// stop notice, rewinds and pauses.
TEST_F(FilePlayerTest, PauseHoldsAndRedrawsStopRewindsAndPauses) {
  Open(RealVideo(Times(10, 40'000, 3), 5));
  ASSERT_TRUE(WaitVideo(3));
  Ctrl(PS_Pause, 0, 0);
  std::size_t pictures = Snapshot().pictures.size();
  ASSERT_TRUE(WaitFor([&](const Recorded& r) { return r.pictures.size() >= pictures + 2; }));
  const Recorded held = Snapshot();
  ASSERT_TRUE(
      WaitFor([&](const Recorded& r) { return r.pictures.size() >= held.pictures.size() + 4; }));
  const Recorded later = Snapshot();
  EXPECT_EQ(later.msgs.size(), held.msgs.size());
  EXPECT_EQ(later.video.size(), held.video.size());
  EXPECT_EQ(later.pictures.back(), 3);  // the picture of frame 3 again

  Ctrl(PS_Stop, 0, 0);
  ASSERT_TRUE(WaitFor([&](const Recorded& r) {
    return r.msgs.size() > later.msgs.size() && r.msgs.back().msg == kStopped;
  }));
  ASSERT_TRUE(WaitState(PS_Pause));
  EXPECT_EQ(CtrlAndNextVideo(PS_Play), 0);
}

// Fast forward shows key frames only, 300 / speed ms apart; speed 0 is taken as 2
// (150 ms) while the state reads PS_FastForward.
TEST_F(FilePlayerTest, FastForwardShowsKeyFramesOnlyAndSpeedZeroActsAsTwo) {
  Open(FakeVideo(Times(80, 40'000, 2), 4));
  ASSERT_TRUE(WaitVideo(1));
  // Counted before the command: the first key frame may be shown before Ctrl returns.
  const std::size_t from = Snapshot().video.size();
  Ctrl(PS_FastForward, 0, 0);
  EXPECT_EQ(State(), PS_FastForward);
  ASSERT_TRUE(WaitFor([&](const Recorded& r) { return r.video.size() >= from + 4; }));
  const Recorded r = Snapshot();
  EXPECT_EQ(State(), PS_FastForward);
  for (std::size_t i = from; i < from + 4; ++i) {
    EXPECT_TRUE(r.video[i].key) << i;
    EXPECT_EQ(r.video[i].index, 4 * static_cast<int>(i - from + 1)) << i;
    if (i > from) {
      EXPECT_GE(r.video[i].at - r.video[i - 1].at, 140ms) << i;
    }
  }
}

// Fast backward walks the key frames back to the first and stays on it.
TEST_F(FilePlayerTest, FastBackwardWalksKeyFramesBackToTheFirst) {
  Open(FakeVideo(Times(20, 1'000, 14), 4));
  ASSERT_TRUE(WaitVideo(14));
  const std::size_t from = Snapshot().video.size();
  Ctrl(PS_FastBackward, 30, 0);
  ASSERT_TRUE(WaitFor([&](const Recorded& r) { return r.video.size() >= from + 6; }));
  const Recorded r = Snapshot();
  const std::vector<int> expected = {12, 8, 4, 0, 0, 0};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(r.video[from + i].key);
    EXPECT_EQ(r.video[from + i].index, expected[i]) << i;
  }
}

// Stepping forward goes on to the next key frame, stepping back to the key frame the
// current frame links to; each step pauses. At the first key frame a step back shows it
// again.
TEST_F(FilePlayerTest, StepsGoByKeyFramesAndPause) {
  Open(FakeVideo(Times(12, 1'000, 1), 4));
  ASSERT_TRUE(WaitVideo(1));
  Ctrl(PS_Pause, 0, 0);
  struct Step {
    int state;
    int shown;
  };
  for (const Step s : {Step{PS_StepForward, 4}, Step{PS_StepForward, 8}, Step{PS_StepBackward, 4},
                       Step{PS_StepBackward, 0}, Step{PS_StepBackward, 0}}) {
    EXPECT_EQ(CtrlAndNextVideo(s.state), s.shown) << s.state;
    EXPECT_TRUE(WaitState(PS_Pause));
  }
}

// Drag positions on a file with key frames at video frames 0, 4, 8, 12; every frame
// after the first is 5 s from the next, so the player waits after each frame it plays.
TEST_F(FilePlayerTest, DragWalksToTheKeyFrameAroundAPosition) {
  Open(FakeVideo(Times(16, 1'000, 1), 4));
  ASSERT_TRUE(WaitVideo(1));
  const int size = static_cast<int>(built_.size);
  struct Case {
    const char* what;
    int pos;
    int shown;     // the frame shown first
    int progress;  // the frame read next in play
  };
  const Case cases[] = {
      {"forward: the first key frame ending at or after the position", static_cast<int>(End(9)), 12,
       13},
      {"backward: the last key frame ending at or before it",
       static_cast<int>(built_.offsets[6]) + 1, 4, 5},
      {"into the first key frame from beyond it", 300, 0, 1},
      {"at the file size: on from the current frame", size, 2, 2},
      {"before the first frame: from the start", 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t msgs = Snapshot().msgs.size();
    const std::size_t videos = Snapshot().video.size();
    EXPECT_EQ(CtrlAndNextVideo(PS_DragPos, 0, c.pos), c.shown);
    EXPECT_TRUE(WaitState(PS_Play));
    EXPECT_TRUE(WaitProgress(static_cast<std::size_t>(c.progress), msgs));
    // The progress message comes before the frame is handled: the next case starts once
    // that frame has been shown too.
    EXPECT_TRUE(WaitFor([&](const Recorded& r) {
      return std::any_of(r.video.begin() + static_cast<long>(std::min(videos, r.video.size())),
                         r.video.end(), [&](const auto& v) { return v.index == c.progress; });
    }));
  }
}

TEST_F(FilePlayerTest, MuteStopsSoundCallbacksButNotVideo) {
  Open(FakeVideo(Times(200, 20'000), 10, true));
  ASSERT_TRUE(WaitFor([](const Recorded& r) { return r.audio >= 3; }));
  player_->SetMute(true);
  const Recorded muted = Snapshot();
  ASSERT_TRUE(
      WaitFor([&](const Recorded& r) { return r.video.size() >= muted.video.size() + 10; }));
  EXPECT_LE(Snapshot().audio, muted.audio + 1);  // one may have been under way
  player_->SetMute(false);
  const int before = Snapshot().audio;
  EXPECT_TRUE(WaitFor([&](const Recorded& r) { return r.audio >= before + 3; }));
}

// A file whose video type is unknown opens and plays (frames, progress) without pictures.
TEST_F(FilePlayerTest, UnknownVideoTypePlaysWithoutPictures) {
  Open(RealVideo(Times(6, 1'000), 3), SampleHeader(kPicW, kPicH, 9));
  ASSERT_TRUE(
      WaitFor([](const Recorded& r) { return !r.msgs.empty() && r.msgs.back().msg == kStopped; }));
  const Recorded r = Snapshot();
  EXPECT_EQ(r.video.size(), 6u);
  EXPECT_TRUE(r.pictures.empty());
}

// A player closed from inside each kind of its callbacks: the close returns 1 at once,
// the handle is dead, and no callback comes afterwards.
TEST_F(FilePlayerTest, ClosingFromInsideItsOwnCallbacks) {
  enum Where { kVideo, kMessage, kRenderAfter };
  for (const Where where : {kVideo, kMessage, kRenderAfter}) {
    SCOPED_TRACE(where);
    std::atomic<int> result{-1};
    std::atomic<std::size_t> callsAtClose{0};
    std::function<void()> closer = [&] {
      if (result != -1) return;
      const Recorded r = Snapshot();
      callsAtClose = r.msgs.size() + r.video.size() + r.pictures.size();
      result = KwFile_Close(handle_);
    };
    (where == kVideo ? inVideo_ : where == kMessage ? inMsg_ : inRenderAfter_) = closer;
    OpenThroughApi(RealVideo(Times(10, 40'000), 5));
    const int h = handle_;
    ASSERT_TRUE(::kw::test::WaitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 1);
    handle_ = 0;
    FlushTeardown();
    inVideo_ = inMsg_ = inRenderAfter_ = nullptr;
    EXPECT_EQ(KwFile_GetPlayState(h), 0);
    const Recorded r = Snapshot();
    EXPECT_EQ(r.msgs.size() + r.video.size() + r.pictures.size(), callsAtClose.load());
  }
}

// With exact steps, a step back shows the picture before the one shown, decoded on from
// the key frame before it; without, the key frame the current frame links to.
TEST_F(FilePlayerTest, ExactStepBackShowsThePreviousPicture) {
  Open(RealVideo(Times(12, 1'000, 8), 5));  // the player waits after showing frame 8
  ASSERT_TRUE(WaitVideo(8));
  Ctrl(PS_Pause, 0, 0);
  ASSERT_TRUE(
      WaitFor([](const Recorded& r) { return !r.pictures.empty() && r.pictures.back() == 8; }));
  player_->SetExactStep(true);
  for (const int expected : {7, 6, 5, 4, 3}) {
    EXPECT_EQ(CtrlAndNextVideo(PS_StepBackward), expected);
    EXPECT_TRUE(WaitState(PS_Pause));
    EXPECT_EQ(Snapshot().pictures.back(), expected);
  }
  player_->SetExactStep(false);
  EXPECT_EQ(CtrlAndNextVideo(PS_StepBackward), 0);
  EXPECT_TRUE(WaitState(PS_Pause));
  EXPECT_EQ(Snapshot().pictures.back(), 0);
  player_->SetExactStep(true);
  EXPECT_EQ(CtrlAndNextVideo(PS_StepBackward), 0);  // nothing before the first picture
  EXPECT_TRUE(WaitState(PS_Pause));
  EXPECT_EQ(Snapshot().pictures.back(), 0);
}

}  // namespace
}  // namespace kw::recfile::testing
