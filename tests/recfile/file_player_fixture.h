#pragma once
// A file player driven through the C interface, with everything it reports recorded:
// progress messages (through a message window), frame callbacks (which frame of the
// file each one carries), and the pictures drawn (which frame of the test pattern each
// render-after surface shows).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "media/decode_clips.h"
#include "platform/teardown_thread.h"
#include "platform/util_temp_dir.h"
#include "play/play_lifetime.h"
#include "recfile/file_player.h"
#include "recfile/record_fixture.h"
#include "support/wait_util.h"

namespace kw::recfile::testing {

inline constexpr unsigned kProgress = 0x2B72;
inline constexpr unsigned kStopped = 0x2B73;
inline constexpr uint64_t kT0 = 1'700'000'000'000'000ull;
inline constexpr uint64_t kLongGapUs = 5'000'000;  // the player waits here: time to steer

// Time stamps: stepUs apart, with slowFrom and every frame after it kLongGapUs apart.
inline std::vector<uint64_t> Times(int n, uint64_t stepUs, int slowFrom = 1 << 30) {
  std::vector<uint64_t> t;
  uint64_t now = kT0;
  for (int i = 0; i < n; ++i) {
    if (i > 0) now += i >= slowFrom ? kLongGapUs : stepUs;
    t.push_back(now);
  }
  return t;
}

// Video frames with a key frame every gop, payloads that name their index; an audio
// frame after each video frame when withAudio.
inline std::vector<FrameDesc> FakeVideo(const std::vector<uint64_t>& times, int gop,
                                        bool withAudio = false) {
  std::vector<FrameDesc> v;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const bool key = i % static_cast<std::size_t>(gop) == 0;
    std::vector<uint8_t> data(key ? 400 : 80, 0x11);
    std::memcpy(data.data(), &i, sizeof i);
    v.push_back({true, key, 0, times[i], data});
    if (withAudio) {
      std::vector<uint8_t> sound(64, 0x22);
      std::memcpy(sound.data(), &i, sizeof i);
      v.push_back({false, false, 0, times[i] + 1000, sound});
    }
  }
  return v;
}

// Real H.264 pictures of the moving test pattern (176 x 144), one per time stamp.
inline constexpr int kPicW = 176, kPicH = 144;
inline std::vector<FrameDesc> RealVideo(const std::vector<uint64_t>& times, int gop) {
  const auto& clip = media::testing::Clip(H264, kPicW, kPicH, static_cast<int>(times.size()), gop);
  std::vector<FrameDesc> v;
  for (std::size_t i = 0; i < clip.frames.size() && i < times.size(); ++i)
    v.push_back({true, clip.frames[i].key, 0, times[i], clip.frames[i].bytes});
  return v;
}

// Which frame of the test pattern a BGRA surface shows: the moving square's place.
inline int PatternIndex(const uint8_t* bits, int width, int height, int stride) {
  const int y = media::testing::SquareCentre(0, width, height).second;
  const uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * stride;
  for (int x = 0; x < width; ++x)
    if (row[x * 4 + 1] > 128) return (x + 4) / 8;
  return -1;
}

struct Recorded {
  struct Msg {
    unsigned msg;
    int w, l;
  };
  struct Video {
    int index;
    bool key;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Msg> msgs;
  std::vector<Video> video;
  int audio = 0;
  std::vector<int> pictures;  // the pattern index of each render-after call
};

class FilePlayerTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    current_ = this;
    av_log_set_level(AV_LOG_FATAL);  // the decoder's complaints about the fake payloads
    msgWnd_ = KwWnd_Create(0, 0, &FilePlayerTest::OnMsg, 0);
    ASSERT_GT(msgWnd_, 0);
  }
  void TearDown() override {
    if (handle_) KwFile_Close(handle_);
    CloseAndRelease(std::move(player_));
    FlushTeardown();
    KwWnd_Destroy(msgWnd_);
    current_ = nullptr;
    TempDirTest::TearDown();
  }

  // Writes frames to a file and opens a player for it, the callbacks set before its
  // first turn.
  void Open(const std::vector<FrameDesc>& frames, const RecordHeader& header = SampleHeader()) {
    Write(frames, header);
    player_ =
        FilePlayer::Open(built_.path, nullptr, {&OnVideo, &OnAudio, &OnRenderAfter, 0, msgWnd_});
    ASSERT_TRUE(player_);
    openState_ = player_->State();
  }
  // The same through the C interface (the first callbacks may come before they are set).
  void OpenThroughApi(const std::vector<FrameDesc>& frames) {
    Write(frames, SampleHeader());
    ASSERT_TRUE(KwFile_Open(built_.path.c_str(), &handle_));
    openState_ = KwFile_GetPlayState(handle_);
    KwFile_SetCallBack(handle_, &OnVideo, &OnAudio, &OnRenderAfter, 0, msgWnd_);
  }
  void Write(const std::vector<FrameDesc>& frames, const RecordHeader& header) {
    frames_ = frames;
    built_ = WriteRecord(dir_ + "f" + std::to_string(files_++) + ".ra2", frames, header);
    ASSERT_EQ(built_.offsets.size(), frames.size());
  }
  void Ctrl(int state, int speed = 0, int pos = 0) {
    if (player_)
      player_->PlayCtrl(state, speed, pos);
    else
      KwFile_PlayCtrl(handle_, state, speed, pos);
  }
  int State() const { return player_ ? player_->State() : KwFile_GetPlayState(handle_); }

  uint64_t End(std::size_t frame) const {
    return built_.offsets[frame] + 24 +
           (frames_[frame].data.empty() ? frames_[frame].payload : frames_[frame].data.size());
  }
  template <class Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return pred(rec_); });
  }
  Recorded Snapshot() {
    std::lock_guard lock(mu_);
    return rec_;
  }
  // Waits until the video callback of video frame n came.
  bool WaitVideo(int n) {
    return WaitFor(
        [&](const Recorded& r) { return !r.video.empty() && r.video.back().index == n; });
  }
  // Waits until the progress message for the frame at index `frame` arrived.
  bool WaitProgress(std::size_t frame, std::size_t after = 0) {
    const int l = static_cast<int>(End(frame));
    return WaitFor([&](const Recorded& r) {
      for (std::size_t i = after; i < r.msgs.size(); ++i)
        if (r.msgs[i].msg == kProgress && r.msgs[i].l == l) return true;
      return false;
    });
  }
  bool WaitState(int state) {
    return ::kw::test::WaitUntil([&] { return State() == state; });
  }
  // Steers the player and waits for the next video callback; its frame number.
  int CtrlAndNextVideo(int state, int speed = 0, int pos = 0) {
    const std::size_t before = Snapshot().video.size();
    Ctrl(state, speed, pos);
    if (!WaitFor([&](const Recorded& r) { return r.video.size() > before; })) return -1;
    return Snapshot().video[before].index;
  }

  // Runs after every close queued for the teardown thread so far.
  static void FlushTeardown() {
    std::promise<void> done;
    auto f = done.get_future();
    TearDownLater([&done] { done.set_value(); });
    f.wait_for(std::chrono::seconds(10));
  }

  // A hook run inside each kind of callback (on the playback thread).
  std::function<void()> inVideo_, inMsg_, inRenderAfter_;
  std::shared_ptr<FilePlayer> player_;
  int handle_ = 0;
  int openState_ = -1;
  int msgWnd_ = 0;
  BuiltFile built_;
  std::vector<FrameDesc> frames_;

 private:
  int IndexOf(const void* buf, int len) const {
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const auto& d = frames_[i].data;
      if (static_cast<int>(d.size()) == len && std::memcmp(d.data(), buf, d.size()) == 0) {
        int n = -1;
        for (std::size_t j = 0; j <= i; ++j) n += frames_[j].video == frames_[i].video;
        return n;
      }
    }
    return -1;
  }
  template <class F>
  static void Record(F&& f) {
    {
      std::lock_guard lock(current_->mu_);
      f(current_->rec_);
    }
    current_->cv_.notify_all();
  }
  static void OnMsg(int, unsigned msg, int w, int l, int) {
    Record([&](Recorded& r) { r.msgs.push_back({msg, w, l}); });
    if (current_->inMsg_) current_->inMsg_();
  }
  static void OnVideo(void* buf, int len, int, int key, int) {
    const int index = current_->IndexOf(buf, len);
    Record([&](Recorded& r) {
      r.video.push_back({index, (key & 0xFF) != 0, std::chrono::steady_clock::now()});
    });
    if (current_->inVideo_) current_->inVideo_();
  }
  static void OnAudio(void*, int, int, int, int) {
    Record([](Recorded& r) { ++r.audio; });
  }
  static void OnRenderAfter(KwDC* dc, int, int) {
    void* bits = nullptr;
    int w = 0, h = 0, stride = 0;
    int index = -1;
    if (KwDC_GetBits(dc, &bits, &w, &h, &stride))
      index = PatternIndex(static_cast<const uint8_t*>(bits), w, h, stride);
    Record([&](Recorded& r) { r.pictures.push_back(index); });
    if (current_->inRenderAfter_) current_->inRenderAfter_();
  }

  static inline FilePlayerTest* current_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  Recorded rec_;
  int files_ = 0;
};

}  // namespace kw::recfile::testing
