// A live family-A session decodes and draws each video type the device family sends,
// and plays the device's PCM sound through a real ALSA PCM (a `file` PCM in front of
// `null`, so no sound hardware is needed); a playback device that does not exist costs
// the sound only, never the pictures.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kw_play_fixture.h"
#include "media/render_geometry.h"
#include "media/test_pattern_encoder.h"
#include "tone_generator.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 352, kH = 288;  // picture and window

bool Near(const uint8_t* px, media::Bgra c, int tolerance) {
  return std::abs(px[0] - c.b) <= tolerance && std::abs(px[1] - c.g) <= tolerance &&
         std::abs(px[2] - c.r) <= tolerance;
}

// Bars of the test pattern (0..7) whose centre in the window shows the bar's colour.
// The window shows the picture without its cut border (0.03 for type 11), scaled to fit.
int BarsShown(int wnd) {
  std::vector<uint8_t> px(static_cast<std::size_t>(kW) * kH * 4);
  if (!KwWnd_ReadPixels(wnd, px.data(), kW * 4)) return 0;
  const media::PixelRect from = media::CutRect(kW, kH, 0.03);
  const int y = (kH * 3 / 8 - from.top) * kH / from.Height();
  int shown = 0;
  for (int bar = 0; bar < media::kTestPatternBars; ++bar) {
    const int srcX = (2 * bar + 1) * kW / (2 * media::kTestPatternBars);
    const int x = (srcX - from.left) * kW / from.Width();
    shown +=
        Near(&px[(static_cast<std::size_t>(y) * kW + x) * 4], media::TestPatternBarColour(bar), 16);
  }
  return shown;
}

class KwPlayMediaTest : public KwPlayTest {
 protected:
  // A type-11 session showing channel 0 in a window of its own, playing the given masks.
  int ShowAndPlay(unsigned videoMask, unsigned audioMask) {
    wnd_ = KwWnd_Create(kW, kH, nullptr, 0);
    EXPECT_GT(wnd_, 0);
    info_ = TxDspInfo{wnd_, 0, {0, 0, kW, kH}};
    const int h = Init(11);
    EXPECT_EQ(KwNet_AddDspInfo(h, &info_), 1);  // turns decoding on
    EXPECT_EQ(Connect(h), 1);
    EXPECT_EQ(KwNet_Play(h, videoMask, audioMask, 0), 1);
    return h;
  }
  void TearDown() override {
    KwPlayTest::TearDown();
    if (wnd_) KwWnd_Destroy(wnd_);
  }
  int wnd_ = 0;
  TxDspInfo info_{};
};

// ---- pictures of each video type

struct VideoCase {
  const char* name;
  sim::VideoCodec codec;
};

void PrintTo(const VideoCase& c, std::ostream* os) {
  *os << c.name;
}

class KwPlayVideoTypes : public KwPlayMediaTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(KwPlayVideoTypes, DecodesAndDrawsTheTestPattern) {
  sim::SimConfig cfg;
  cfg.pattern = {GetParam().codec, kW, kH, 25, 25};
  StartDevice(cfg);
  const int h = ShowAndPlay(1, 0);
  EXPECT_TRUE(Eventually([&] { return BarsShown(wnd_) == media::kTestPatternBars; }, 8s))
      << BarsShown(wnd_) << " of 8 bars";
  int w = 0, hh = 0;
  EXPECT_EQ(KwNet_GetResolution(h, &w, &hh), 1);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(hh, kH);
}

INSTANTIATE_TEST_SUITE_P(Codecs, KwPlayVideoTypes,
                         ::testing::Values(VideoCase{"Mpeg4", sim::VideoCodec::Mpeg4},
                                           VideoCase{"Mjpeg", sim::VideoCodec::Mjpeg},
                                           VideoCase{"H264", sim::VideoCodec::H264}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- sound through ALSA

struct SoundCase {
  const char* name;
  const char* device;
  bool reachesFile;
};

void PrintTo(const SoundCase& c, std::ostream* os) {
  *os << c.name;
}

// ALSA reads a configuration of this test's own: "kwfile" copies all it plays into
// sound.raw and throws it away. The previous configuration path comes back afterwards.
class KwPlaySound : public KwPlayMediaTest, public ::testing::WithParamInterface<SoundCase> {
 protected:
  static void SetUpTestSuite() {
    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) oldPath_ = old;
    char tmpl[] = "/tmp/kw_play_alsa_XXXXXX";
    dir_ = mkdtemp(tmpl);
    const fs::path conf = dir_ / "asound.conf";
    std::ofstream(conf) << "pcm.null { type null }\n"
                        << "pcm.kwfile { type file slave.pcm \"null\" format \"raw\" file \""
                        << (dir_ / "sound.raw").string() << "\" }\n";
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  }
  static void TearDownTestSuite() {
    Kw_SetAudioDevice("", nullptr);
    if (oldPath_)
      setenv("ALSA_CONFIG_PATH", oldPath_->c_str(), 1);
    else
      unsetenv("ALSA_CONFIG_PATH");
    fs::remove_all(dir_);
  }
  static std::vector<uint8_t> Played() {
    std::ifstream in(dir_ / "sound.raw", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static inline fs::path dir_;
  static inline std::optional<std::string> oldPath_;
};

TEST_P(KwPlaySound, PcmReachesTheDeviceUnchangedOrIsDroppedWithoutHarmingPictures) {
  const SoundCase& c = GetParam();
  fs::remove(dir_ / "sound.raw");
  ASSERT_EQ(Kw_SetAudioDevice(c.device, nullptr), 1);
  StartDevice();
  static std::atomic<int> presents{0};
  presents = 0;
  const int h = ShowAndPlay(1, 1);
  ASSERT_EQ(KwWnd_SetPresent(
                wnd_, [](int, int) { ++presents; }, 0),
            1);
  ASSERT_EQ(KwNet_AudioPlayMask(h, 1), 1);

  // About 1.5 s of sound (1024-byte blocks, 16 a second) while pictures keep coming.
  auto audioBlocks = [](const std::vector<FrameSeen>& f) {
    std::size_t n = 0;
    for (const auto& x : f) n += !x.video && x.len == 1024;
    return n;
  };
  ASSERT_TRUE(rec_.WaitFrames([&](const auto& f) { return audioBlocks(f) >= 24; }, 8s));
  EXPECT_TRUE(Eventually([] { return presents > 20; }, 5s)) << presents;
  EXPECT_EQ(KwNet_IsConnect(h), 1);
  EXPECT_EQ(BarsShown(wnd_), media::kTestPatternBars);

  KwNet_Free(h);  // closes the output, which ends the file
  handles_.clear();
  const std::vector<uint8_t> played = Played();
  if (!c.reachesFile) {
    EXPECT_TRUE(played.empty());
    return;
  }
  // What was played is the device's tone from its first sample on, byte for byte.
  ASSERT_GE(played.size(), 8u * 1024) << "too little sound reached the device";
  sim::ToneGenerator tone(sim::AudioFormat{});
  std::vector<uint8_t> expected;
  while (expected.size() < played.size()) {
    sim::AudioBlock b;
    tone.Next(b);
    expected.insert(expected.end(), b.pcm.begin(), b.pcm.end());
  }
  expected.resize(played.size());
  EXPECT_TRUE(played == expected);
}

INSTANTIATE_TEST_SUITE_P(Devices, KwPlaySound,
                         ::testing::Values(SoundCase{"FilePcm", "kwfile", true},
                                           SoundCase{"MissingDevice", "kw_no_such_pcm", false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kw::test
