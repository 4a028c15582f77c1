// A channel's decode thread fed as a device would feed it: pictures 40 ms apart that
// take up to 25 ms each to decode and draw, and once a stretch of frames held up on the
// way and arriving together. Every picture is shown, and once the held-up frames are
// shown the frames waiting stay few.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "media/dsp_info_list.h"
#include "media/render.h"
#include "media/test_pattern_encoder.h"
#include "media/wave_out.h"
#include "play/channel_pipeline.h"
#include "play/media_owner.h"
#include "stream/frame_head.h"
#include "stream/frame_markers.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

// Counts the pictures shown (through the render-after hook, which runs for every picture
// shown) and makes each picture cost the time given for it before it is composed.
class CountingOwner : public MediaOwner {
 public:
  void FrameHook(std::span<const uint8_t>) override {}
  bool WantsRenderAfter() const override { return true; }
  void RenderAfter(KwDC*, int) override {
    {
      std::lock_guard lock(mu_);
      ++shown_;
    }
    cv_.notify_all();
  }
  void BeforeDraw(int, uint64_t, media::TRender&) override {
    std::this_thread::sleep_for(drawn_++ % 2 ? 25ms : 5ms);
  }
  void OnPictureSize(int, int, int) override {}
  bool WantsSound(int) const override { return false; }
  bool WantsCache() const override { return false; }
  const media::TDspInfoLst& Targets() const override { return targets_; }
  LogContext Context() const override { return {}; }

  int Shown() {
    std::lock_guard lock(mu_);
    return shown_;
  }
  bool WaitShown(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 20s, [&] { return shown_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int shown_ = 0;
  int drawn_ = 0;  // decode thread only
  media::TDspInfoLst targets_;
};

TEST(DecodeThread, ShowsEveryPictureAndDrainsAHeldUpStretch) {
  constexpr int kSteady = 20, kHeld = 8, kAfter = 40;
  constexpr int kFrames = kSteady + kHeld + kAfter;
  const media::EncodedClip clip = media::EncodeTestPattern(H264, 176, 144, kFrames, kFrames);
  ASSERT_EQ(clip.frames.size(), static_cast<size_t>(kFrames));

  CountingOwner owner;
  media::TWaveOut sound;
  ChannelPipeline channel(0, owner, sound, /*decodeThread=*/true);
  ASSERT_TRUE(channel.Prepare({H264, 0, 176, 144, 0.0}));
  channel.SetDecodeStyle(Decode_All);
  channel.Start();

  // Frame k is due at start + 40 k ms and carries that time as its stamp; the held-up
  // frames come together with the first frame after them.
  const auto start = std::chrono::steady_clock::now() + 20ms;
  std::vector<int> waiting;  // frames fed and not yet shown, after each feed
  for (int k = 0; k < kFrames; ++k) {
    const bool held = k >= kSteady && k < kSteady + kHeld;
    std::this_thread::sleep_until(start + (held ? kSteady + kHeld : k) * 40ms);
    stream::TFrameHead head;
    head.Flag = stream::kMarkerVideo;
    head.Time = 1'700'000'000'000'000 + static_cast<uint64_t>(k) * 40'000;
    head.IsIFrame = clip.frames[static_cast<size_t>(k)].key ? 1 : 0;
    const auto unit = stream::BuildFrameUnit(head, clip.frames[static_cast<size_t>(k)].bytes);
    channel.Feed(unit, head);
    waiting.push_back(k + 1 - owner.Shown());
  }
  EXPECT_TRUE(owner.WaitShown(kFrames));
  channel.Stop();
  EXPECT_EQ(owner.Shown(), kFrames);

  // Half a second after the held-up frames came, the queue is back to what arrives while
  // a picture is decoded (the median, so that a moment off the cores does not count).
  std::vector<int> late(waiting.end() - (kAfter - 12), waiting.end());
  std::nth_element(late.begin(), late.begin() + late.size() / 2, late.end());
  EXPECT_LE(late[late.size() / 2], 2);
}

}  // namespace
}  // namespace kw::test
