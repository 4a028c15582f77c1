#pragma once
// ChannelPipeline: the media path of one channel, the same for every source of frames.
// A stream frame goes to the pre-alarm cache and the recorder slot, then, directly or
// through the channel's decode queue and thread, to the decoder; a decoded picture gets
// its owner's overlays and is drawn by the renderer into the channel's windows; decoded
// sound goes to the object's sound output. The channel also counts its video bytes per
// second.
//
// Threads:
// - the source's thread (receive or playback thread) calls Feed, ShowAgain and
//   CountBytes;
// - in queued mode the channel's decode thread decodes, draws and paces the pictures;
//   without it the source's thread does;
// - any other thread calls Prepare, SetDecodeStyle, RebuildRenderer, SaveToJpg,
//   SetRecorder, ResetCache and the rate members.
// mediaMu_ serialises the decoder and the composing of a picture (decode, overlays,
// conversion) between the decoding thread and the threads that reopen decoders or
// rebuild the renderer. It is never held while application code runs: the frame hook
// runs before the pipeline is entered, the render-after hook and the windows' present
// callbacks run in TRender::Show after mediaMu_ is released. renderMu_ guards only the
// renderer pointer; a picture keeps its renderer alive while it is drawn, so a rebuild
// never pulls a renderer from under the thread drawing with it.
// Ownership: owns the decoder, the renderer, the cache, the queue and the decode thread
// (started by Start, joined by Stop or the destructor, never on itself). The owner and
// the sound output outlive the pipeline.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>

#include "media/av_cache.h"
#include "media/avdecode.h"
#include "media/data_queue.h"
#include "media/render.h"
#include "media/wave_out.h"
#include "play/frame_sink.h"
#include "play/loop_filter_skip.h"
#include "play/media_owner.h"
#include "stream/frame_head.h"

namespace kw {

// How a frame fed to a channel is treated.
enum class FeedMode : uint8_t {
  kLive,        // a device stream: decoded inline, the receive thread's sound rule applies
  kFile,        // a file: every frame is decoded, sound blocks of any length included
  kDecodeOnly,  // a file catching up to a picture: decoded, neither composed nor shown
};

// What a channel's decoders and renderer are set up for when a source connects.
struct ChannelSetup {
  int videoType = 0;
  int audioType = 0;
  int width = 0;  // 0: learnt from the stream
  int height = 0;
  double cutScale = 0.03;
};

class ChannelPipeline {
 public:
  ChannelPipeline(int chl, MediaOwner& owner, media::TWaveOut& sound, bool decodeThread);
  ~ChannelPipeline();
  ChannelPipeline(const ChannelPipeline&) = delete;
  ChannelPipeline& operator=(const ChannelPipeline&) = delete;

  // Starts the decode thread (queued mode only); Stop joins it.
  void Start();
  void Stop();

  // One frame of this channel and its header, as the path read it.
  void Feed(std::span<const uint8_t> frame, const stream::TFrameHead& head,
            FeedMode mode = FeedMode::kLive);
  // Shows the last picture again, with the render-after hook (a paused file player).
  void ShowAgain();

  // Reopens the decoders for setup and sizes the renderer; false when a decoder cannot
  // be opened (that decoder is left closed).
  bool Prepare(const ChannelSetup& setup);
  void SetDecodeStyle(uint8_t style);
  // Reopens the video decoder for another codec (the channel switched streams); the
  // decoder then waits for a key frame and keeps the size it expects, so the first
  // picture of another size is a size change. Nothing happens for the codec it has.
  // False when the decoder cannot be opened (it is left closed).
  bool SetVideoType(int videoType);
  // Reopens the audio decoder for another codec (an MPEG layer 3 decoder for MP3);
  // false when it cannot be opened.
  bool SetAudioType(int audioType);
  int AudioType();

  // A renderer built anew with the old one's cut and size.
  void RebuildRenderer();
  std::shared_ptr<media::TRender> Renderer() const;
  // The last picture as a JPEG file; see TRender::SaveToJpg. While the decoder skips
  // the loop filter, the picture is first decoded again with the filter on.
  bool SaveToJpg(const std::string& fileName, int width, int height);
  // Whether the decoder is skipping the H.264 loop filter now (small windows only).
  bool SkipsLoopFilter();

  // The recording that receives this channel's frames; null for none.
  void SetRecorder(std::shared_ptr<FrameSink> sink);
  // Empties the pre-alarm cache and sizes it for seconds.
  void ResetCache(int seconds);
  media::TavCache& Cache() { return cache_; }

  // Video payload bytes: counted by the source, moved on once a second.
  void CountBytes(int n) { bytesNow_ += n; }
  void TickRates() { bytesLast_ = bytesNow_.exchange(0); }
  void ClearRates() {
    bytesNow_ = 0;
    bytesLast_ = 0;
  }
  int BytesLastSecond() const { return bytesLast_; }

 private:
  // Decodes one frame under mediaMu_; for a picture, the overlays are laid and it is
  // composed unless compose is false. Returns the renderer to show it with, or null when
  // there is nothing to show. soundRule applies the receive thread's sound rule.
  std::shared_ptr<media::TRender> Decode(const stream::TFrameHead& head,
                                         std::span<const uint8_t> frame, bool soundRule,
                                         bool compose);
  void Show(media::TRender& render);
  // Closes the video decoder and opens it for videoType; expects mediaMu_ held.
  bool ReopenVideoLocked(int videoType);
  void DecodeLoop(std::stop_token stop);

  const int chl_;
  MediaOwner& owner_;
  media::TWaveOut& sound_;

  std::mutex mediaMu_;  // guards decoder_, skip_ and renderHookSet_
  media::TAVDecode decoder_;
  LoopFilterSkip skip_;
  bool renderHookSet_ = false;

  mutable std::mutex renderMu_;  // guards render_ (the pointer)
  std::shared_ptr<media::TRender> render_;

  media::TavCache cache_;
  std::unique_ptr<media::TDataQueue> queue_;  // queued mode only
  std::jthread decodeThread_;                 // queued mode only

  std::mutex sinkMu_;  // guards sink_
  std::shared_ptr<FrameSink> sink_;
  std::atomic<bool> hasSink_{false};

  std::atomic<int> bytesNow_{0};
  std::atomic<int> bytesLast_{0};
};

}  // namespace kw
