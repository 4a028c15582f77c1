// The remote player against the simulated record server: pictures in a window, the
// position bar, and every play-control request as the server carries it out.
#include "remote/rec_player.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fama/loopback_server.h"
#include "kwsdk/kwsdk.h"
#include "platform/teardown_thread.h"
#include "play/play_lifetime.h"
#include "rec_fixture.h"
#include "support/wait_util.h"

namespace kw::remote {
namespace {

using kw::test::WaitUntil;
using recfile::testing::kPicH;
using recfile::testing::kPicW;

// The 40'000 spacing passed to Times matches this 10 s span; kGop is passed to RealVideo, and the
// tests expect key frames only at indices divisible by it.
constexpr int kFrames = 250;  // 10 s at 25 frames a second
constexpr int kGop = 10;

// Each test plays the one clip built in SetUp into an off-screen window and checks both the
// player's side and what the simulated server saw.
class RecPlayerTest : public testing::RecServerTest {
 protected:
  void SetUp() override {
    RecServerTest::SetUp();
    // Keeps FFmpeg's own log down to fatal messages while the player decodes.
    av_log_set_level(AV_LOG_FATAL);
    built_ = AddFile("ch0/clip.ra2",
                     recfile::testing::RealVideo(recfile::testing::Times(kFrames, 40'000), kGop),
                     1000, 1010, recfile::testing::SampleHeader(kPicW, kPicH, H264));
    // IndexOf depends on built_.offsets having exactly one offset per frame.
    ASSERT_EQ(built_.offsets.size(), static_cast<std::size_t>(kFrames));
    StartServer();
    RecClient client;
    ASSERT_EQ(client.Connect(Server()), RecStatus::kOk);
    // entry_ is taken from a real search reply, so the player gets the entry exactly as the server
    // reports it; exactly one file must match.
    const auto found = client.Search({0, "127.0.0.1", 0, kRecTypeNormal, 0, 5000});
    ASSERT_EQ(found.entries.size(), 1u);
    entry_ = found.entries[0];
    wnd_ = KwWnd_Create(kPicW, kPicH, nullptr, 0);
    ASSERT_GT(wnd_, 0);
    // info_ is a member so the pointer handed to AddTarget stays valid until TearDown; the target
    // covers the whole kPicW × kPicH window.
    info_ = TxDspInfo{wnd_, 0, {0, 0, kPicW, kPicH}};
  }
  void TearDown() override {
    // The player is closed and released first, before the window it draws into and the server it
    // talks to go away.
    CloseAndRelease(std::move(player_));
    KwWnd_Destroy(wnd_);
    RecServerTest::TearDown();
  }

  void Play(RecServerLogin login) {
    // The progress callback only stores pos and max in atomics, which the test thread reads while
    // playback goes on.
    player_ = RecPlayer::Create({login, entry_, {}}, [this](int pos, int max) {
      lastProgress_ = pos;
      lastMaximum_ = max;
    });
    player_->SetMute(true);
    player_->AddTarget(&info_);
  }

  // The frames the server sent after its n-th play-control request (before the next).
  std::vector<sim::RecSentFrame> After(std::size_t n) const {
    std::vector<sim::RecSentFrame> out;
    // controlsBefore == n picks the frames sent while the server had received exactly n
    // play-control requests; n is 1 for the play right after the start.
    for (const auto& f : server_->Observations().frames)
      if (f.controlsBefore == n) out.push_back(f);
    return out;
  }
  bool Controls(std::size_t n) {
    // Waits up to 10 s until at least n requests have arrived, not exactly n.
    return server_->WaitFor([n](const auto& o) { return o.controls.size() >= n; },
                            std::chrono::seconds(10));
  }
  bool FramesAfter(std::size_t n, std::size_t count) {
    return WaitUntil([&] { return After(n).size() >= count; });
  }
  // Returns offsets.size() when the offset is not a frame start, so callers check the index
  // against size before using it.
  std::size_t IndexOf(uint64_t offset) const {
    return static_cast<std::size_t>(
        std::find(built_.offsets.begin(), built_.offsets.end(), offset) - built_.offsets.begin());
  }
  // The window is read as 4 bytes a pixel; a picture counts as shown once any pixel has one of its
  // first three bytes above 64, so a blank dark window reads as no picture.
  bool WindowShowsAPicture() const {
    std::vector<uint8_t> px(static_cast<std::size_t>(kPicW) * kPicH * 4);
    if (!KwWnd_ReadPixels(wnd_, px.data(), kPicW * 4)) return false;
    for (std::size_t i = 0; i < px.size(); i += 4)
      if (px[i] > 64 || px[i + 1] > 64 || px[i + 2] > 64) return true;
    return false;
  }

  recfile::testing::BuiltFile built_;
  RecFileEntry entry_;
  int wnd_ = 0;
  TxDspInfo info_{};
  std::shared_ptr<RecPlayer> player_;
  // -1 until the first progress callback.
  std::atomic<int> lastProgress_{-1};
  std::atomic<int> lastMaximum_{-1};
};

TEST_F(RecPlayerTest, PicturesReachTheWindowAndTheBarFollowsTheKeyFrames) {
  Play(Server());
  ASSERT_TRUE(
      WaitUntil([&] { return player_->Status().videoFrames >= 15 && WindowShowsAPicture(); }));
  const RecPlayerStatus s = player_->Status();
  EXPECT_TRUE(s.connected);
  // The bar's maximum is the file size in bytes, and the server's size must equal the built file's
  // size.
  EXPECT_EQ(s.maximum, static_cast<int>(entry_.size));
  EXPECT_EQ(entry_.size, built_.size);
  // The position is the latest frame's key frame link: the offset of a key frame.
  const std::size_t at = IndexOf(static_cast<uint64_t>(s.position));
  ASSERT_LT(at, built_.offsets.size());
  EXPECT_EQ(at % kGop, 0u);
  EXPECT_GE(lastProgress_.load(), 256);
  EXPECT_EQ(lastMaximum_.load(), s.maximum);
  const auto obs = server_->Observations();
  ASSERT_GE(obs.controls.size(), 1u);
  EXPECT_EQ(obs.controls[0].code, PS_Play);
  EXPECT_EQ(obs.controls[0].speed, 1);
  EXPECT_EQ(obs.opened, std::vector<std::string>{"/ch0/clip.ra2"});
  EXPECT_EQ(obs.started, std::vector<std::string>{"/ch0/clip.ra2"});
}

// Requests are numbered in the order sent, starting with the play the player sends itself; each
// wait lets the server handle one request before the next.
TEST_F(RecPlayerTest, EveryPlayControlRequestIsCarriedOut) {
  Play(Server());
  ASSERT_TRUE(FramesAfter(1, 3));  // request 1: the play asked for after the start

  player_->Pause();  // 2
  ASSERT_TRUE(Controls(2));
  player_->StepForward();  // 3
  ASSERT_TRUE(FramesAfter(3, 1));
  player_->FastForward();  // 4: speed 2
  player_->FastForward();  // 5: speed 4
  ASSERT_TRUE(FramesAfter(5, 3));
  player_->FastBackward();  // 6: speed 2 again
  ASSERT_TRUE(FramesAfter(6, 2));
  player_->BeginDrag();
  // One byte past frame 185's offset, so the seek has to land on the next key frame, frame 190
  // with kGop 10.
  const int target = static_cast<int>(built_.offsets[185]) + 1;
  player_->DragTo(target);  // 7 pause, 8 drag position
  player_->EndDrag();
  ASSERT_TRUE(FramesAfter(8, 5));
  player_->Stop();  // 9
  ASSERT_TRUE(Controls(9));
  player_->StepBackward();  // 10: a marker that the stop was handled before it
  ASSERT_TRUE(Controls(10));

  const auto obs = server_->Observations();
  std::vector<std::pair<int, int>> sent;
  for (const auto& c : obs.controls) sent.emplace_back(c.code, c.speed);
  // Pause, drag and stop repeat the last fast speed (2 after the fast backward); the steps carry
  // speed 1.
  const std::vector<std::pair<int, int>> expected = {
      {PS_Play, 1},        {PS_Pause, 1},        {PS_StepForward, 1}, {PS_FastForward, 2},
      {PS_FastForward, 4}, {PS_FastBackward, 2}, {PS_Pause, 2},       {PS_DragPos, 2},
      {PS_Stop, 2},        {PS_StepBackward, 1}};
  EXPECT_EQ(sent, expected);
  // Index 7 is the eighth request, the drag position, which carries the byte offset given to
  // DragTo.
  EXPECT_EQ(obs.controls[7].position, target);

  EXPECT_TRUE(After(2).empty()) << "frames after the pause";
  const auto step = After(3);
  ASSERT_EQ(step.size(), 1u);
  EXPECT_TRUE(step[0].video);
  // At both fast-forward speeds the server sends only key frames, at rising offsets.
  for (std::size_t n : {4u, 5u}) {
    const auto fast = After(n);
    for (std::size_t i = 0; i < fast.size(); ++i) {
      EXPECT_TRUE(fast[i].key) << n;
      if (i > 0) {
        EXPECT_GT(fast[i].offset, fast[i - 1].offset);
      }
    }
  }
  // Fast backward also sends only key frames, but at falling offsets.
  const auto back = After(6);
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_TRUE(back[i].key);
    if (i > 0) {
      EXPECT_LT(back[i].offset, back[i - 1].offset);
    }
  }
  EXPECT_TRUE(After(7).empty()) << "frames after the drag's pause";
  const auto dragged = After(8);
  ASSERT_FALSE(dragged.empty());
  EXPECT_EQ(dragged[0].offset, built_.offsets[190]);  // the key frame after the target
  EXPECT_TRUE(dragged[0].key);
  EXPECT_TRUE(After(9).empty()) << "frames after the stop";
}

TEST_F(RecPlayerTest, FramesLeaveTheBarAloneWhileTheUserDragsIt) {
  Play(Server());
  // A position above 256 means playback is under way before the bar is held.
  ASSERT_TRUE(WaitUntil([&] { return player_->Status().position > 256; }));
  player_->BeginDrag();
  const RecPlayerStatus held = player_->Status();
  // Two more key frames go by.
  ASSERT_TRUE(
      WaitUntil([&] { return player_->Status().videoFrames >= held.videoFrames + 2 * kGop; }));
  EXPECT_EQ(player_->Status().position, held.position);
  player_->EndDrag();
  ASSERT_TRUE(WaitUntil([&] { return player_->Status().position > held.position; }));
  // Only the initial play reached the server: BeginDrag and EndDrag by themselves send no request.
  EXPECT_EQ(server_->Observations().controls.size(), 1u) << "a drag without DragTo asks nothing";
}

TEST_F(RecPlayerTest, ALostConnectionStopsThePlayerAndPlayConnectsAgain) {
  Play(Server());
  ASSERT_TRUE(WaitUntil([&] { return player_->Status().frames >= 3; }));
  // After the drop Status must report disconnected, and Play then opens a new session, so the
  // server sees a second start.
  server_->DropConnections();
  ASSERT_TRUE(WaitUntil([&] { return !player_->Status().connected; }));
  const uint64_t before = player_->Status().frames;
  player_->Play();
  ASSERT_TRUE(WaitUntil([&] { return player_->Status().frames > before + 3; }));
  EXPECT_TRUE(player_->Status().connected);
  EXPECT_EQ(server_->Observations().started.size(), 2u);
}

TEST_F(RecPlayerTest, ARefusedLoginLeavesThePlayerWithoutPictures) {
  Play(Server("admin", "wrong"));
  // The wrong password is refused at login, so no session exists and no request or frame follows.
  ASSERT_TRUE(WaitUntil([&] { return player_->Status().lastError == RecStatus::kRefused; }));
  player_->Pause();  // dropped: there is no session
  EXPECT_FALSE(player_->Status().connected);
  EXPECT_EQ(player_->Status().frames, 0u);
  EXPECT_TRUE(server_->Observations().controls.empty());
}

TEST(RecPlayerClose, CloseEndsALoginWaitAtOnce) {
  // A peer that accepts and never answers: the player waits for the login reply (5 s).
  fama::test::ScriptedPeer silent(fama::test::PeerScript::Silent);
  auto player = RecPlayer::Create({{"127.0.0.1", silent.Port(), "admin", "admin", "127.0.0.1"},
                                   *RecFileEntry::Named("/a"),
                                   {}});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  player->Close();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // Well under the 5 s login time-out, so Close must cut the wait short; the error then reads
  // kCancelled.
  EXPECT_LT(ms, 4000) << "Close waited for the login reply's time-out";
  EXPECT_EQ(player->Status().lastError, RecStatus::kCancelled);
}

}  // namespace
}  // namespace kw::remote
