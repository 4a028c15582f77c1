// Live pictures of a family-A session: drawn into a window (on the receive thread and
// on decode threads), size changes told to the application window, snapshots.
#include <turbojpeg.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fama/records/catalogue.h"
#include "kw_play_fixture.h"

namespace kw::test {
namespace {

constexpr int kW = 352, kH = 288;  // the simulator's default picture

// Share of pixels of a window that are not black.
double LitShare(int wnd) {
  std::vector<uint8_t> px(static_cast<std::size_t>(kW) * kH * 4);
  if (!KwWnd_ReadPixels(wnd, px.data(), kW * 4)) return 0;
  std::size_t lit = 0;
  for (std::size_t i = 0; i < px.size(); i += 4) lit += (px[i] | px[i + 1] | px[i + 2]) > 16;
  return static_cast<double>(lit) / (kW * kH);
}

struct SizeNotices {
  static inline std::mutex mu;
  static inline std::vector<std::pair<int, int>> seen;  // wParam, lParam of 1281
  static void Proc(int, unsigned msg, int wParam, int lParam, int) {
    if (msg != fama::kNoticeSizeChanged) return;
    std::lock_guard lock(mu);
    seen.push_back({wParam, lParam});
  }
  static std::size_t Count() {
    std::lock_guard lock(mu);
    return seen.size();
  }
};

class KwPlayPictureTest : public KwPlayTest, public ::testing::WithParamInterface<int> {
 protected:
  // Connects a type-11 session with decode-thread mode `decodeThread`, shows channel 0
  // in a window and plays it.
  int ShowChannel0(int decodeThread) {
    wnd_ = KwWnd_Create(kW, kH, nullptr, 0);
    EXPECT_GT(wnd_, 0);
    info_ = TxDspInfo{wnd_, 0, {0, 0, kW, kH}};
    const int h = Init(11, decodeThread);
    EXPECT_EQ(KwNet_AddDspInfo(h, &info_), 1);
    EXPECT_EQ(Connect(h), 1);
    EXPECT_EQ(KwNet_Play(h, 1, 1, 0), 1);
    return h;
  }
  void TearDown() override {
    KwPlayTest::TearDown();
    if (wnd_) KwWnd_Destroy(wnd_);
    Kw_SetAppWindow(0);
    if (app_) KwWnd_Destroy(app_);
  }
  int wnd_ = 0;
  int app_ = 0;
  TxDspInfo info_{};
};

TEST_P(KwPlayPictureTest, PicturesAppearInTheWindow) {
  StartDevice();
  const int h = ShowChannel0(GetParam());
  EXPECT_TRUE(Eventually([&] { return LitShare(wnd_) > 0.3; }, 8s)) << LitShare(wnd_);
  int w = 0, hh = 0;
  EXPECT_EQ(KwNet_GetResolution(h, &w, &hh), 1);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(hh, kH);

  // A display change rebuilds the renderers; pictures go on.
  static std::atomic<int> presents{0};
  ASSERT_EQ(KwWnd_SetPresent(
                wnd_, [](int, int) { ++presents; }, 0),
            1);
  EXPECT_EQ(KwWnd_SendMessage(Play(h).Wnd, fama::kMsgDisplayChange, 0, 0), 1);
  const int before = presents;
  EXPECT_TRUE(Eventually([&] { return presents > before + 5; }, 8s));
}

INSTANTIATE_TEST_SUITE_P(ReceiveAndDecodeThreads, KwPlayPictureTest, ::testing::Values(0, 1));

TEST_F(KwPlayPictureTest, PictureOfAnotherSizeThanConfiguredIsToldToTheApplication) {
  StartDevice();
  app_ = KwWnd_Create(0, 0, &SizeNotices::Proc, 0);
  Kw_SetAppWindow(app_);
  // The configuration promises 704 x 576; the stream carries 352 x 288.
  const std::array<uint8_t, 8> size = {0xC0, 0x02, 0, 0, 0x40, 0x02, 0, 0};
  ASSERT_TRUE(device_->PatchImage(rec::ImageOffset(rec::RecordId::VideoCfg, 0) + 16, size));
  const int h = ShowChannel0(0);
  int w = 0, hh = 0;
  EXPECT_EQ(KwNet_GetResolution(h, &w, &hh), 1);
  EXPECT_EQ(w, 704);
  ASSERT_TRUE(Eventually([] { return SizeNotices::Count() >= 1; }, 8s));
  {
    std::lock_guard lock(SizeNotices::mu);
    EXPECT_EQ(SizeNotices::seen[0], std::make_pair(h, 0));
  }
  EXPECT_EQ(KwNet_GetResolution(h, &w, &hh), 1);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(hh, kH);
  EXPECT_TRUE(Eventually([&] { return LitShare(wnd_) > 0.3; }, 8s));
  // One change, one notice.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(SizeNotices::Count(), 1u);
}

TEST_F(KwPlayPictureTest, SnapshotIsADecodableJpegNamedByTimeAndChannel) {
  StartDevice();
  const int h = ShowChannel0(0);
  ASSERT_TRUE(Eventually([&] { return LitShare(wnd_) > 0.3; }, 8s));
  const std::string base = ::testing::TempDir() + "kwplay_snap_" + std::to_string(getpid());
  std::filesystem::remove_all(base);
  KwNet_SetRecPath(h, "", "", base.c_str());
  ASSERT_EQ(KwNet_SaveToJpg(h, 0, ""), 1);
  const std::string folder = base + "/127.0.0.1_" + std::to_string(device_->Port()) + "/";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  // yyyymmdd_hhnnss_mmm_0.jpg
  EXPECT_EQ(name.size(), 25u) << name;
  EXPECT_EQ(name.substr(name.size() - 6), "_0.jpg");

  std::ifstream in(files[0], std::ios::binary);
  const std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), {});
  tjhandle tj = tjInitDecompress();
  int w = 0, hh = 0, sub = 0, cs = 0;
  EXPECT_EQ(tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &hh, &sub, &cs), 0);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * hh * 3);
  EXPECT_EQ(tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), w, 0, hh, TJPF_RGB, 0), 0);
  tjDestroy(tj);
  EXPECT_GT(w, kW / 2);
  EXPECT_GT(hh, kH / 2);

  // An existing file is never overwritten; a channel the object lacks is refused.
  EXPECT_EQ(KwNet_SaveToJpg(h, 0, files[0].c_str()), 0);
  EXPECT_EQ(KwNet_SaveToJpg(h, 1, ""), 0);
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace kw::test
