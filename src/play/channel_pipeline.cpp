/*
 * Carries one channel's frames from their source to the sound output and the windows. Feed hands
 * each frame to the cache and any recorder, then either queues it for DecodeLoop or decodes it
 * inline. Both paths meet in Decode, which decodes and composes under mediaMu_; Show draws
 * afterwards with no lock held. Setup members reopen the decoder under the same lock.
 */
#include "play/channel_pipeline.h"

#include <condition_variable>

#include "media/avdecode_codecs.h"
#include "platform/lib_clock.h"
#include "platform/library_thread.h"
#include "platform/log.h"
#include "play/pacing.h"
#include "stream/frame_head.h"

namespace kw {
namespace {

using stream::FrameHeadLayout;
using stream::TFrameHead;

// Sound blocks a receive thread does not decode: PCM shorter than a whole block, MP3 of
// a block or more.
constexpr std::size_t kSoundBlock = 1024;

// The live sound rule with blocks of 1024: 512 bytes of PCM are dropped and 1024 kept; 1024 bytes
// of MP3 are dropped and 600 kept; other codecs are always kept.
bool DropsSound(int audioType, std::size_t payload) {
  if (audioType == media::kAudioPcm) return payload < kSoundBlock;
  if (audioType == media::kAudioMp3) return payload >= kSoundBlock;
  return false;
}

// Sleeps up to ms; a stop request ends the sleep at once.
void SleepFor(std::stop_token stop, std::chrono::milliseconds ms) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  // The predicate is never true, so the wait ends only on a stop request or after ms.
  cv.wait_for(lock, stop, ms, [] { return false; });
}

}  // namespace

ChannelPipeline::ChannelPipeline(int chl, MediaOwner& owner, media::TWaveOut& sound,
                                 bool decodeThread)
    : chl_(chl), owner_(owner), sound_(sound), render_(std::make_shared<media::TRender>()) {
  if (decodeThread) {
    queue_ = std::make_unique<media::TDataQueue>();
    queue_->SetCapacity(media::TDataQueue::kDecodeQueueBytes);
  }
}

ChannelPipeline::~ChannelPipeline() {
  Stop();
}

void ChannelPipeline::Start() {
  if (!queue_ || decodeThread_.joinable()) return;
  decodeThread_ = std::jthread([this](std::stop_token st) { DecodeLoop(st); });
}

void ChannelPipeline::Stop() {
  if (!decodeThread_.joinable()) return;
  decodeThread_.request_stop();
  // A thread cannot join itself; called from DecodeLoop, Stop only requests the stop.
  if (decodeThread_.get_id() == std::this_thread::get_id()) return;  // joined by the owner
  decodeThread_.join();
}

void ChannelPipeline::Feed(std::span<const uint8_t> frame, const TFrameHead& head, FeedMode mode) {
  if (owner_.WantsCache()) cache_.Add(frame);
  // The atomic flag spares the lock for channels without a recorder; the pointer is copied out so
  // Write runs with no lock held.
  if (hasSink_) {
    std::shared_ptr<FrameSink> sink;
    {
      std::lock_guard lock(sinkMu_);
      sink = sink_;
    }
    if (sink) sink->Write(frame);
  }
  // Queued frames lose their FeedMode: DecodeLoop decodes each without the sound rule and composes
  // it.
  if (queue_) {
    // The arrival time goes with the frame (32 bits of the monotonic milliseconds): the
    // decode thread paces the pictures against it.
    queue_->Push(frame, static_cast<uint32_t>(MonotonicMs()));
    return;
  }
  // Only kLive applies the sound rule; kDecodeOnly skips composing, so Decode returns null and
  // nothing is shown.
  if (auto render = Decode(head, frame, mode == FeedMode::kLive, mode != FeedMode::kDecodeOnly))
    Show(*render);
}

void ChannelPipeline::ShowAgain() {
  Show(*Renderer());
}

std::shared_ptr<media::TRender> ChannelPipeline::Decode(const TFrameHead& head,
                                                        std::span<const uint8_t> frame,
                                                        bool soundRule, bool compose) {
  const auto payload = frame.subspan(FrameHeadLayout::kSize);
  std::lock_guard lock(mediaMu_);
  if (decoder_.DecodeStyle() == Decode_None) return nullptr;
  // A sound frame never yields a picture, so every sound path returns null.
  if (head.Flag == stream::kMarkerAudio) {
    if (!owner_.WantsSound(chl_)) return nullptr;
    if (soundRule && DropsSound(decoder_.AudioType(), payload.size())) return nullptr;
    if (decoder_.DecodeAudio(payload) && sound_.Active()) sound_.Write(decoder_.Sound());
    return nullptr;
  }
  if (head.Flag != stream::kMarkerVideo) return nullptr;
  if (!decoder_.AdmitVideo(head.IsIFrame != 0)) return nullptr;
  std::shared_ptr<media::TRender> render = Renderer();
  // Decided before decoding, from the windows as they are now, so a window that has
  // grown gets the filtered picture from this frame on.
  skip_.Before(
      decoder_, payload, head.IsIFrame != 0,
      owner_.AllowsPaneDecode() && !owner_.WantsRenderAfter() &&
          render->SmallPanesOnly(chl_, owner_.Targets(), decoder_.Width(), decoder_.Height()));
  if (!media::Succeeded(decoder_.DecodeVideo(payload)) || !compose) return nullptr;

  const int w = decoder_.Width();
  const int h = decoder_.Height();
  // Resizes and tells the owner only on a change, e.g. a 704x576 renderer meeting a 1280x720
  // picture.
  if (w != render->Width() || h != render->Height()) {
    render->SetSize(w, h);
    owner_.OnPictureSize(chl_, w, h);
  }
  owner_.BeforeDraw(chl_, head.Time, *render);
  // The hook is installed or removed only when the owner's wish changes; renderHookSet_ records
  // what the current renderer has.
  if (const bool wanted = owner_.WantsRenderAfter(); wanted != renderHookSet_) {
    if (wanted)
      render->SetRenderAfter([this](KwDC* dc, int ch) { owner_.RenderAfter(dc, ch); });
    else
      render->SetRenderAfter({});
    renderHookSet_ = wanted;
  }
  if (!render->Compose(decoder_.Picture())) return nullptr;
  return render;
}

void ChannelPipeline::Show(media::TRender& render) {
  render.Show(chl_, owner_.Targets());
}

void ChannelPipeline::DecodeLoop(std::stop_token stop) {
  MarkLibraryThread();
  MarkOwnerThread(&owner_);
  std::vector<uint8_t> frame;
  DeadlinePacer pacer;
  while (!stop.stop_requested()) {
    uint32_t arrived = 0;
    // When TakeWait yields no frame, the loop goes back to its stop check.
    if (!queue_->TakeWait(frame, stop, &arrived)) continue;
    const auto head = TFrameHead::Read(frame);
    if (!head) continue;
    try {
      std::shared_ptr<media::TRender> render = Decode(*head, frame, false, true);
      if (!render) continue;
      const uint64_t now = MonotonicMs();
      // The arrival in full: now less the frame's age, taken modulo 2^32.
      const uint64_t arrivedMs = now - static_cast<uint32_t>(static_cast<uint32_t>(now) - arrived);
      const uint64_t due = pacer.Due(head->Time, arrivedMs, now);
      // SleepFor wakes at once on a stop request, and the check below then drops the picture
      // rather than showing it late.
      if (due > now) SleepFor(stop, std::chrono::milliseconds(due - now));
      if (stop.stop_requested()) break;
      Show(*render);
    } catch (...) {
      // The frame is dropped; the thread goes on with the next.
      LogCaught(owner_.Context(), "decode thread: channel " + std::to_string(chl_));
    }
  }
}

bool ChannelPipeline::Prepare(const ChannelSetup& setup) {
  std::shared_ptr<media::TRender> render = Renderer();
  std::lock_guard lock(mediaMu_);
  render->SetDspCutScale(setup.cutScale);
  render->SetSize(setup.width, setup.height);
  decoder_.SetWidth(setup.width);
  decoder_.SetHeight(setup.height);
  // A video decoder that fails to open ends the setup before the audio decoder is touched.
  if (!ReopenVideoLocked(setup.videoType)) return false;
  // The audio decoder is reopened only when the codec changes.
  if (decoder_.AudioType() != setup.audioType) {
    decoder_.CloseAudio();
    decoder_.SetAudioType(setup.audioType);
    // PCM is passed through and needs no decoder.
    if (media::IsMp3Audio(setup.audioType) && !decoder_.OpenAudio()) {
      decoder_.CloseAudio();
      return false;
    }
  }
  return true;
}

bool ChannelPipeline::ReopenVideoLocked(int videoType) {
  decoder_.CloseVideo();
  skip_.Reset(decoder_);
  decoder_.SetVideoType(videoType);
  if (decoder_.OpenVideo()) return true;
  decoder_.CloseVideo();
  return false;
}

bool ChannelPipeline::SetVideoType(int videoType) {
  std::lock_guard lock(mediaMu_);
  // Same codec with an open decoder: nothing is reopened and the decoder's state is kept.
  if (decoder_.VideoType() == videoType && decoder_.VideoOpen()) return true;
  return ReopenVideoLocked(videoType);
}

void ChannelPipeline::SetDecodeStyle(uint8_t style) {
  std::lock_guard lock(mediaMu_);
  decoder_.SetDecodeStyle(style);
}

bool ChannelPipeline::SetAudioType(int audioType) {
  std::lock_guard lock(mediaMu_);
  decoder_.SetAudioType(audioType);
  // Only MP3 needs an open audio decoder; one already open is kept.
  if (!media::IsMp3Audio(audioType) || decoder_.AudioOpen()) return true;
  return decoder_.OpenAudio();
}

int ChannelPipeline::AudioType() {
  std::lock_guard lock(mediaMu_);
  return decoder_.AudioType();
}

void ChannelPipeline::RebuildRenderer() {
  std::lock_guard lock(mediaMu_);
  // Holding mediaMu_ keeps Decode from composing into the old renderer mid-swap; a thread already
  // drawing keeps the old one through its shared_ptr.
  std::shared_ptr<media::TRender> old = Renderer();
  auto fresh = std::make_shared<media::TRender>();
  fresh->SetDspCutScale(old->DspCutScale());
  fresh->SetSize(old->Width(), old->Height());
  {
    std::lock_guard pointer(renderMu_);
    render_ = std::move(fresh);
  }
  // The fresh renderer has no render-after hook, so the next Decode installs it again if wanted.
  renderHookSet_ = false;
}

std::shared_ptr<media::TRender> ChannelPipeline::Renderer() const {
  std::lock_guard lock(renderMu_);
  return render_;
}

bool ChannelPipeline::SaveToJpg(const std::string& fileName, int width, int height) {
  std::shared_ptr<media::TRender> render = Renderer();
  {
    // The media lock keeps the renderer's picture the one the kept frames end with.
    std::lock_guard lock(mediaMu_);
    // While the filter is skipped, a separate decoder of the same codec and size rebuilds a
    // filtered picture for the file.
    if (skip_.Active()) {
      media::TAVDecode filtered;
      filtered.SetVideoType(decoder_.VideoType());
      filtered.SetWidth(decoder_.Width());
      filtered.SetHeight(decoder_.Height());
      if (filtered.OpenVideo() && skip_.FilteredPicture(filtered)) {
        const media::PictureView picture = filtered.Picture();
        return render->SaveToJpg(chl_, fileName, width, height, &picture);
      }
    }
  }
  // Falls back to the renderer's own picture when no skip is active or the filtered decode fails.
  return render->SaveToJpg(chl_, fileName, width, height);
}

bool ChannelPipeline::SkipsLoopFilter() {
  std::lock_guard lock(mediaMu_);
  return skip_.Active();
}

void ChannelPipeline::SetRecorder(std::shared_ptr<FrameSink> sink) {
  std::lock_guard lock(sinkMu_);
  // A Feed that sees the flag but then a null pointer just skips the write.
  hasSink_ = sink != nullptr;
  sink_ = std::move(sink);
}

void ChannelPipeline::ResetCache(int seconds) {
  cache_.Clear();
  cache_.SetSeconds(seconds);
}

}  // namespace kw
