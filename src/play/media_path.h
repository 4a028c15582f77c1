#pragma once
// MediaPath: the media of one play object or player: a ChannelPipeline per channel and
// the one sound output they share. Every source of frames hands each stream frame to
// Dispatch, which raises the frame hook and passes the frame to its channel.
//
// Threads: Dispatch runs on the source's thread(s) (a receive or playback thread);
// the rest on any thread. Dispatch holds no lock while the frame hook runs. A frame of
// a channel the path has no pipeline for reaches only the hook.
// Ownership: owns the pipelines and the sound output; Stop (or the destructor) joins
// the decode threads. The owner outlives the path.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "media/wave_out.h"
#include "play/channel_pipeline.h"
#include "play/media_owner.h"

namespace kw {

class MediaPath {
 public:
  MediaPath(MediaOwner& owner, int channels, bool decodeThreads);
  ~MediaPath();
  MediaPath(const MediaPath&) = delete;
  MediaPath& operator=(const MediaPath&) = delete;

  // Starts and stops the channels' decode threads (queued mode).
  void Start();
  void Stop();

  // One stream frame (header and payload) from the source.
  void Dispatch(std::span<const uint8_t> frame);
  // One frame for channel chl, whatever channel its header names (a record file holds
  // one device channel and shows it as channel 0), fed in mode. The frame hook is not
  // raised for kDecodeOnly.
  void DispatchTo(int chl, std::span<const uint8_t> frame, FeedMode mode);

  int Channels() const { return static_cast<int>(channels_.size()); }
  ChannelPipeline& Channel(int chl) { return *channels_[static_cast<std::size_t>(chl)]; }
  media::TWaveOut& Sound() { return sound_; }
  // Seconds since 1970 (local) of the last frame dispatched.
  int64_t LastFrameSeconds() const { return lastFrameSeconds_; }

 private:
  // chl < 0: the channel the frame's header names.
  void Route(std::span<const uint8_t> frame, int chl, FeedMode mode);

  MediaOwner& owner_;
  media::TWaveOut sound_;
  std::vector<std::unique_ptr<ChannelPipeline>> channels_;
  std::atomic<int64_t> lastFrameSeconds_{0};
};

}  // namespace kw
