// Sub-streams of a live family-A session: a channel played with the sub mask shows the
// device's sub-stream (H.264 704x576 from the simulator), with the video mask its main
// stream (MPEG-4 352x288), and a play with other masks switches the channel between the
// two while its window goes on being drawn, at the new picture size.
#include <atomic>
#include <cstdint>

#include "kw_play_fixture.h"

namespace kw::test {
namespace {

constexpr int kMainW = 352, kMainH = 288;  // the simulator's main stream, also the window
constexpr int kSubW = 704, kSubH = 576;    // its default sub-stream

constexpr uint32_t Pack(int w, int h) {
  return static_cast<uint32_t>(w) << 16 | static_cast<uint32_t>(h);
}

// What the current test's window was drawn with. The render-after hook and the present
// callback run on the session's drawing thread, the test reads on its own.
struct Drawn {
  static inline std::atomic<int> presents{0};
  static inline std::atomic<uint32_t> size{0};  // Pack(width, height) of the last picture
  static void OnPresent(int, int) { ++presents; }
  static void OnRenderAfter(KwDC* dc, int, int) {
    void* bits = nullptr;
    int w = 0, h = 0, stride = 0;
    if (KwDC_GetBits(dc, &bits, &w, &h, &stride)) size = Pack(w, h);
  }
};

class KwPlaySubStreamTest : public KwPlayTest {
 protected:
  void SetUp() override {
    Drawn::presents = 0;
    Drawn::size = 0;
  }
  // The simulator with its sub-stream in subCodec (704x576); false when the device has
  // no sub-stream (no H.264 encoder).
  bool StartSim(sim::VideoCodec subCodec = sim::VideoCodec::H264) {
    sim::SimConfig cfg;
    cfg.subPattern.codec = subCodec;
    StartDevice(cfg);
    return device_ && device_->HasSubStream();
  }
  void TearDown() override {
    KwPlayTest::TearDown();
    if (wnd_) KwWnd_Destroy(wnd_);
  }

  // A connected type-11 session that draws channel 0 into a window of its own.
  int ShowChannel0(int decodeThread) {
    wnd_ = KwWnd_Create(kMainW, kMainH, nullptr, 0);
    EXPECT_GT(wnd_, 0);
    info_ = TxDspInfo{wnd_, 0, {0, 0, kMainW, kMainH}};
    const int h = Init(11, decodeThread);
    EXPECT_EQ(KwNet_SetCallBack(h, &Recorder::OnVideo, &Recorder::OnAudio, &Recorder::OnAlarm,
                                &Drawn::OnRenderAfter, rec_.Id()),
              1);
    EXPECT_EQ(KwWnd_SetPresent(wnd_, &Drawn::OnPresent, 0), 1);
    EXPECT_EQ(KwNet_AddDspInfo(h, &info_), 1);
    EXPECT_EQ(Connect(h), 1);
    return h;
  }

  // Plays the masks; true once pictures of w x h are drawn and ten more presents of that
  // size followed.
  static bool PlaysAtSize(int h, unsigned video, unsigned sub, int w, int hh) {
    EXPECT_EQ(KwNet_Play(h, video, 0, sub), 1);
    if (!Eventually([&] { return Drawn::size == Pack(w, hh); }, 10s)) {
      ADD_FAILURE() << "drawn at " << (Drawn::size >> 16) << "x" << (Drawn::size & 0xFFFF);
      return false;
    }
    const int before = Drawn::presents;
    return Eventually([&] { return Drawn::presents >= before + 10; }, 10s) &&
           Drawn::size == Pack(w, hh);
  }

  int wnd_ = 0;
  TxDspInfo info_{};
};

struct MaskCase {
  const char* name;
  unsigned video, sub;
  int width, height;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
  *os << c.name;
}

class KwPlaySubStreamMasks : public KwPlaySubStreamTest,
                             public ::testing::WithParamInterface<MaskCase> {};

TEST_P(KwPlaySubStreamMasks, ChannelShowsTheStreamItsMasksAskFor) {
  const MaskCase& c = GetParam();
  if (!StartSim()) GTEST_SKIP() << "no H.264 encoder for the sub-stream";
  const int h = ShowChannel0(0);
  EXPECT_TRUE(PlaysAtSize(h, c.video, c.sub, c.width, c.height));
  int w = 0, hh = 0;
  EXPECT_EQ(KwNet_GetResolution(h, &w, &hh), 1);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(hh, c.height);
}

INSTANTIATE_TEST_SUITE_P(Masks, KwPlaySubStreamMasks,
                         ::testing::Values(MaskCase{"Main", 1, 0, kMainW, kMainH},
                                           MaskCase{"Sub", 0, 1, kSubW, kSubH},
                                           MaskCase{"BothTheSubWins", 1, 1, kSubW, kSubH}),
                         [](const auto& i) { return std::string(i.param.name); });

// Main, sub and main again on one connection: each play switches the channel to the
// other stream's size, and to its codec when the two differ, on the receive thread
// (Inline) and on a decode thread (Queued).
struct SwitchCase {
  const char* name;
  int decodeThread;
  sim::VideoCodec subCodec;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class KwPlaySubStreamSwitch : public KwPlaySubStreamTest,
                              public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(KwPlaySubStreamSwitch, PlayWithOtherMasksSwitchesStreamsAndKeepsDrawing) {
  const SwitchCase& c = GetParam();
  if (!StartSim(c.subCodec)) GTEST_SKIP() << "no encoder for the sub-stream";
  const int h = ShowChannel0(c.decodeThread);
  EXPECT_TRUE(PlaysAtSize(h, 1, 0, kMainW, kMainH)) << "main";
  EXPECT_TRUE(PlaysAtSize(h, 0, 1, kSubW, kSubH)) << "to the sub-stream";
  EXPECT_TRUE(PlaysAtSize(h, 1, 0, kMainW, kMainH)) << "back to the main stream";
  EXPECT_EQ(KwNet_IsConnect(h), 1);
  EXPECT_EQ(device_->Observations().loginsAccepted, 2) << "no reconnect on the way";
}

INSTANTIATE_TEST_SUITE_P(Streams, KwPlaySubStreamSwitch,
                         ::testing::Values(SwitchCase{"H264Inline", 0, sim::VideoCodec::H264},
                                           SwitchCase{"H264Queued", 1, sim::VideoCodec::H264},
                                           SwitchCase{"SameCodecQueued", 1,
                                                      sim::VideoCodec::Mpeg4}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kw::test
