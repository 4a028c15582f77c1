// TKwPlay: the decode thread of one channel (decode-thread mode). It takes the frames
// the receive thread queued, decodes and draws them, and paces the pictures by their
// time stamps.
#include <condition_variable>

#include "fama/kw_play.h"
#include "fama/kw_play_pacing.h"
#include "platform/lib_clock.h"
#include "stream/frame_head.h"

namespace kw::fama {
namespace {

// Sleeps up to ms; a stop request ends the sleep at once.
void SleepFor(std::stop_token stop, std::chrono::milliseconds ms) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, ms, [] { return false; });
}

constexpr std::chrono::milliseconds kIdleWait{10};

}  // namespace

void TKwPlay::DecodeLoop(std::stop_token stop, int chl) {
  Channel& c = chans_[chl];
  std::vector<uint8_t> frame;
  uint64_t previous = 0;  // time stamp of the previous picture
  while (!stop.stop_requested()) {
    if (!IsConnect) {
      SleepFor(stop, kIdleWait);
      continue;
    }
    const uint64_t t0 = MonotonicMs();
    const int pending = c.queue->PendingCount();
    if (!c.queue->TakeWait(frame, stop, kIdleWait)) continue;
    const auto head = stream::TFrameHead::Read(frame);
    if (!head || frame.size() < stream::FrameHeadLayout::kSize) continue;
    const auto payload = std::span<const uint8_t>(frame).subspan(stream::FrameHeadLayout::kSize);
    try {
      std::unique_lock lock(c.mediaMu);
      if (c.decoder.DecodeStyle() == Decode_None) continue;
      if (head->Flag == stream::kMarkerAudio) {
        if (((AudioPlayMask.load() >> chl) & 1) != 0 && c.decoder.DecodeAudio(payload))
          PlaySound(c);
        continue;
      }
      if (head->Flag != stream::kMarkerVideo) continue;
      if (!c.decoder.AdmitVideo(head->IsIFrame != 0) || displayChanging_) continue;
      const uint64_t cur = head->Time;
      if (!media::Succeeded(c.decoder.DecodeVideo(payload))) continue;
      AfterPicture(c, chl, cur, !displayChanging_);
      lock.unlock();
      const uint32_t spent = static_cast<uint32_t>(MonotonicMs() - t0);
      if (const uint32_t wait = PacingWaitMs(previous, cur, spent, pending))
        SleepFor(stop, std::chrono::milliseconds(wait));
      previous = cur;
    } catch (...) {
      // A frame that fails is dropped; the thread goes on with the next.
    }
  }
}

}  // namespace kw::fama
