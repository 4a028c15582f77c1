// A channel shown only in small panes lets its H.264 decoder skip the loop filter; a
// snapshot and a window grown to full size must still get exactly the picture of a
// decoder that never skipped. Two channels are fed the same frames, one allowed to skip
// and one not, and their snapshots and full-size windows are compared byte for byte.
#include "play/loop_filter_skip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media/dsp_info_list.h"
#include "media/render.h"
#include "media/test_pattern_encoder.h"
#include "media/wave_out.h"
#include "platform/window_table.h"
#include "play/channel_pipeline.h"
#include "play/media_owner.h"
#include "stream/frame_head.h"
#include "stream/frame_markers.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 704, kH = 576;

class PaneOwner : public MediaOwner {
 public:
  explicit PaneOwner(bool allowSkip) : allowSkip_(allowSkip) {}
  void FrameHook(std::span<const uint8_t>) override {}
  bool WantsRenderAfter() const override { return false; }
  void RenderAfter(KwDC*, int) override {}
  void BeforeDraw(int, uint64_t, media::TRender&) override {}
  void OnPictureSize(int, int, int) override {}
  bool WantsSound(int) const override { return false; }
  bool WantsCache() const override { return false; }
  bool AllowsPaneDecode() const override { return allowSkip_; }
  const media::TDspInfoLst& Targets() const override { return targets_; }
  LogContext Context() const override { return {}; }
  media::TDspInfoLst& List() { return targets_; }

 private:
  bool allowSkip_;
  media::TDspInfoLst targets_;
};

// One channel with one window, fed frame by frame on the test's thread.
struct Channel {
  explicit Channel(bool allowSkip)
      : owner(allowSkip), pipeline(0, owner, sound, /*decodeThread=*/false) {
    hwnd = CreateWindow(kW, kH, nullptr);
    target.DspHandle = hwnd;
    target.Channel = 0;
    owner.List().Add(&target);
  }
  ~Channel() { DestroyWindow(hwnd); }

  void Show(TxRect r) {
    SetWindowSize(hwnd, r.Right, r.Bottom);
    target.DspRect = r;
  }
  std::vector<uint8_t> Pixels() const {
    std::vector<uint8_t> px(static_cast<size_t>(target.DspRect.Right) * target.DspRect.Bottom * 4);
    if (!ReadWindowPixels(hwnd, px.data(), target.DspRect.Right * 4)) px.clear();
    return px;
  }

  PaneOwner owner;
  media::TWaveOut sound;
  ChannelPipeline pipeline;
  TxDspInfo target{};
  int hwnd = 0;
};

std::vector<uint8_t> FrameRecord(const media::EncodedFrame& f, int index) {
  stream::TFrameHead head;
  head.Flag = stream::kMarkerVideo;
  head.Len = static_cast<uint32_t>(stream::FrameHeadLayout::kLenOverhead + f.bytes.size());
  head.Time = 1'700'000'000'000'000ULL + static_cast<uint64_t>(index) * 40'000;
  head.IsIFrame = f.key ? 1 : 0;
  std::vector<uint8_t> rec(head.TotalSize());
  head.Write(rec);
  std::copy(f.bytes.begin(), f.bytes.end(), rec.begin() + stream::FrameHeadLayout::kSize);
  return rec;
}

std::vector<uint8_t> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class LoopFilterSkipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clip = media::EncodeTestPattern(H264, kW, kH, kFrames, kGop, media::TestScene::kCamera);
    ASSERT_EQ(clip.frames.size(), static_cast<size_t>(kFrames));
    for (Channel* c : {&skipping, &filtering}) {
      ASSERT_TRUE(c->pipeline.Prepare({H264, 0, kW, kH, 0.03}));
      c->pipeline.SetDecodeStyle(Decode_All);
      c->Show({0, 0, 320, 240});  // under half of the shown 662 x 541
    }
    dir = fs::path(::testing::TempDir()) / ("kw_skip_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void FeedUpTo(int end) {
    for (; next < end; ++next) {
      const std::vector<uint8_t> rec = FrameRecord(clip.frames[next], next);
      const auto head = stream::TFrameHead::Read(rec);
      for (Channel* c : {&skipping, &filtering}) c->pipeline.Feed(rec, *head);
    }
  }

  static constexpr int kFrames = 30, kGop = 10;
  media::EncodedClip clip;
  Channel skipping{true}, filtering{false};
  int next = 0;
  fs::path dir;
};

TEST_F(LoopFilterSkipTest, SnapshotsAndGrownWindowsGetTheFilteredPicture) {
  FeedUpTo(15);  // skipping starts at the key frame 10
  EXPECT_TRUE(skipping.pipeline.SkipsLoopFilter());
  EXPECT_FALSE(filtering.pipeline.SkipsLoopFilter());
  // The panes differ: the skipped filter shows (slightly) in the pictures.
  EXPECT_NE(skipping.Pixels(), filtering.Pixels());

  const fs::path a = dir / "skipping.jpg", b = dir / "filtering.jpg";
  ASSERT_TRUE(skipping.pipeline.SaveToJpg(a.string(), 0, 0));
  ASSERT_TRUE(filtering.pipeline.SaveToJpg(b.string(), 0, 0));
  EXPECT_EQ(FileBytes(a), FileBytes(b));
  EXPECT_TRUE(skipping.pipeline.SkipsLoopFilter());  // a snapshot does not end skipping

  // Grown to full size in the middle of a group of pictures: from the next frame on the
  // window shows exactly what the never-skipping channel shows.
  for (Channel* c : {&skipping, &filtering}) c->Show({0, 0, kW, kH});
  FeedUpTo(17);
  EXPECT_FALSE(skipping.pipeline.SkipsLoopFilter());
  EXPECT_EQ(skipping.Pixels(), filtering.Pixels());

  // Back to a pane: skipping starts again only at the next key frame.
  for (Channel* c : {&skipping, &filtering}) c->Show({0, 0, 320, 240});
  FeedUpTo(19);
  EXPECT_FALSE(skipping.pipeline.SkipsLoopFilter());
  FeedUpTo(21);
  EXPECT_TRUE(skipping.pipeline.SkipsLoopFilter());
}

TEST_F(LoopFilterSkipTest, PanesOverHalfTheSizeKeepTheFilter) {
  for (Channel* c : {&skipping, &filtering}) c->Show({0, 0, 400, 300});
  FeedUpTo(25);
  EXPECT_FALSE(skipping.pipeline.SkipsLoopFilter());
  EXPECT_EQ(skipping.Pixels(), filtering.Pixels());
}

}  // namespace
}  // namespace kw::test
