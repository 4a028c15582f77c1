// TKwPlay: the frame dispatcher. Every stream frame goes to the frame hook, the
// pre-alarm cache and the channel's decoder, directly or through its decode queue.
#include "fama/kw_play.h"
#include "fama/records/video_rules.h"
#include "stream/frame_head.h"

namespace kw::fama {
namespace {

// Sound blocks the receive thread does not decode: PCM shorter than a whole block, MP3
// of a block or more.
constexpr std::size_t kSoundBlock = 1024;

bool DropsSound(int audioType, std::size_t payload) {
  if (audioType == rec::kAudioCodecPcm) return payload < kSoundBlock;
  if (audioType == rec::kAudioCodecMp3) return payload >= kSoundBlock;
  return false;
}

}  // namespace

void TKwPlay::DispatchFrame(std::span<const uint8_t> frame) {
  if (frame.size() <= stream::FrameHeadLayout::kSize) return;
  const auto head = stream::TFrameHead::Read(frame);
  lastFrameTime_ = static_cast<int64_t>(head->Time / 1000000);

  if (const FrameHook hook = OnFrame.load()) {
    try {
      hook(this, frame.data(), static_cast<int>(frame.size()), 0);
    } catch (...) {
      // The application's fault; receiving goes on.
    }
  }
  // A channel the object has no media for is only passed to the hook.
  if (head->Channel >= channels_) return;
  try {
    Channel& c = chans_[head->Channel];
    if (Rec_AlmPrevTimeLen > 0) c.cache.Add(frame);
    if (c.queue) {
      c.queue->Push(frame);
      return;
    }
    DecodeInline(c, head->Channel, frame);
  } catch (...) {
    // A failed frame is dropped; the next one is handled as usual.
  }
}

void TKwPlay::DecodeInline(Channel& c, int chl, std::span<const uint8_t> frame) {
  const stream::TFrameHead head = *stream::TFrameHead::Read(frame);
  const auto payload = frame.subspan(stream::FrameHeadLayout::kSize);
  std::lock_guard lock(c.mediaMu);
  if (c.decoder.DecodeStyle() == Decode_None) return;
  if (head.Flag == stream::kMarkerVideo) {
    if (!c.decoder.AdmitVideo(head.IsIFrame != 0) || displayChanging_) return;
    if (media::Succeeded(c.decoder.DecodeVideo(payload))) AfterPicture(c, chl, head.Time, true);
  } else if (head.Flag == stream::kMarkerAudio) {
    if (((AudioPlayMask.load() >> chl) & 1) == 0) return;
    if (DropsSound(c.decoder.AudioType(), payload.size())) return;
    if (c.decoder.DecodeAudio(payload)) PlaySound(c);
  }
}

}  // namespace kw::fama
