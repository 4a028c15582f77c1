// The forwarding routines between a play object's hooks and the C callbacks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/datetime.h"
#include "play_fixture.h"

namespace kw::test {
namespace {

// Holds the last call of one callback kind and a running count; fields that kind never fills keep
// their defaults of -1 or null.
struct Seen {
  int calls = 0;
  const void* buf = nullptr;
  int len = -1, chl = -1, iframe = -1, user = -1;
  int almType = -1, almTime = -1;
  KwDC* dc = nullptr;
};
// One record per callback kind; SetUp resets all four, so every test starts at zero calls.
Seen g_video, g_audio, g_alarm, g_render;

void OnVideo(void* b, int l, int c, int i, int u) {
  // The braced list fills calls, buf, len, chl, iframe and user in that order and puts almType,
  // almTime and dc back to their defaults.
  g_video = {g_video.calls + 1, b, l, c, i, u};
}
void OnAudio(void* b, int l, int c, int i, int u) {
  g_audio = {g_audio.calls + 1, b, l, c, i, u};
}
void OnAlarm(int type, int t, int chl, int u) {
  ++g_alarm.calls;
  g_alarm.almType = type;
  g_alarm.almTime = t;
  g_alarm.chl = chl;
  g_alarm.user = u;
}
void OnRender(KwDC* dc, int chl, int u) {
  ++g_render.calls;
  g_render.dc = dc;
  g_render.chl = chl;
  g_render.user = u;
}
// Throws a std::exception subclass, while ThrowingAlarm throws a plain int, so the test covers
// faults of a type outside std::exception too.
void Throwing(void*, int, int, int, int) {
  throw std::runtime_error("callback fault");
}
void ThrowingAlarm(int, int, int, int) {
  throw 42;
}

// Builds a 64-byte frame: the marker in bytes 0 to 3 in host byte order, the channel at byte 16
// and the key flag at byte 17, with the rest zero. The tests below show that the payload starts at
// byte 24.
std::array<uint8_t, 64> Frame(uint32_t marker, uint8_t chl, uint8_t key) {
  std::array<uint8_t, 64> f{};
  std::memcpy(f.data(), &marker, 4);
  f[16] = chl;
  f[17] = key;
  return f;
}

class CallbackTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    g_video = g_audio = g_alarm = g_render = {};
    ASSERT_EQ(KwNet_SetCallBack(handle_, OnVideo, OnAudio, OnAlarm, OnRender, 77), 1);
  }
  // Calls the hook installed on the mock, as the play object would, with the mock as sender and
  // the frame's own buffer.
  void RaiseFrame(const std::array<uint8_t, 64>& f, int len) {
    mock_->OnFrame.load()(mock_, f.data(), len, 0);
  }
};

TEST_F(CallbackTest, FramesGoToTheCallbackOfTheirMarker) {
  // Worked case: the 64-byte video frame reaches OnVideo as data()+24 with length 64−24=40, and
  // the 30-byte audio frame gives 30−24=6.
  const auto video = Frame(0xBBBBBBBB, 3, 1);
  RaiseFrame(video, 64);
  EXPECT_EQ(g_video.calls, 1);
  EXPECT_EQ(g_audio.calls, 0);
  EXPECT_EQ(g_video.buf, video.data() + 24);
  EXPECT_EQ(g_video.len, 40);
  EXPECT_EQ(g_video.chl, 3);
  EXPECT_EQ(g_video.iframe, 1);
  EXPECT_EQ(g_video.user, 77);

  const auto audio = Frame(0xCCCCCCCC, 200, 0);
  RaiseFrame(audio, 30);
  EXPECT_EQ(g_audio.calls, 1);
  EXPECT_EQ(g_audio.len, 6);
  EXPECT_EQ(g_audio.chl, 200);  // zero-extended, not sign-extended
  EXPECT_EQ(g_audio.iframe, 0);

  // Other markers, and frames shorter than their header, reach nobody.
  RaiseFrame(Frame(0xAAAAAAAA, 0, 0), 64);
  // 23 bytes is one short of the 24-byte header, so even a video marker is dropped.
  RaiseFrame(Frame(0xBBBBBBBB, 0, 0), 23);
  EXPECT_EQ(g_video.calls, 1);
  EXPECT_EQ(g_audio.calls, 1);
}

TEST_F(CallbackTest, UnsetCallbacksAndNullSendersAreSkipped) {
  ASSERT_EQ(KwNet_SetCallBack(handle_, nullptr, OnAudio, nullptr, nullptr, 1), 1);
  RaiseFrame(Frame(0xBBBBBBBB, 0, 1), 64);
  mock_->OnAlarm.load()(mock_, 1, 25569.5, 0, 0);
  // Without a render-after callback there is no hook at all (so small windows are
  // drawn in one pass, without a full-size surface for it).
  EXPECT_EQ(mock_->OnRenderAfter.load(), nullptr);
  // The audio callback is set, yet a frame raised with a null sender must still reach nobody.
  mock_->OnFrame.load()(nullptr, Frame(0xCCCCCCCC, 0, 0).data(), 64, 0);
  EXPECT_EQ(g_video.calls + g_alarm.calls + g_render.calls + g_audio.calls, 0);
}

TEST_F(CallbackTest, AlarmTimeIsTruncatedToSeconds) {
  // 1970-01-02 00:00:01 less a few microseconds: the second before.
  const double when = SecondsToDateTime(86401) - 3e-6 / 86400;
  // The value is three microseconds short of second 86401, expressed as a fraction of a day;
  // truncation must give 86400 rather than round up.
  mock_->OnAlarm.load()(mock_, Alm_VideoLost, when, 2, 9);
  EXPECT_EQ(g_alarm.calls, 1);
  EXPECT_EQ(g_alarm.almType, Alm_VideoLost);
  EXPECT_EQ(g_alarm.almTime, 86400);
  EXPECT_EQ(g_alarm.chl, 2);
  EXPECT_EQ(g_alarm.user, 77);
}

TEST_F(CallbackTest, RenderAfterPassesTheSurface) {
  // The test only stores and compares this pointer, so any address serves.
  auto* dc = reinterpret_cast<KwDC*>(0x1000);
  mock_->OnRenderAfter.load()(mock_, dc, 5);
  EXPECT_EQ(g_render.calls, 1);
  EXPECT_EQ(g_render.dc, dc);
  EXPECT_EQ(g_render.chl, 5);
  EXPECT_EQ(g_render.user, 77);
}

TEST_F(CallbackTest, FaultsInCallbacksAreCaught) {
  // The render-after callback is left null, so the three other kinds are the ones that throw.
  ASSERT_EQ(KwNet_SetCallBack(handle_, Throwing, Throwing, ThrowingAlarm, nullptr, 0), 1);
  EXPECT_NO_THROW(RaiseFrame(Frame(0xBBBBBBBB, 0, 1), 64));
  EXPECT_NO_THROW(RaiseFrame(Frame(0xCCCCCCCC, 0, 0), 64));
  EXPECT_NO_THROW(mock_->OnAlarm.load()(mock_, 1, 30000.0, 0, 0));
}

}  // namespace
}  // namespace kw::test
