#include "play/media_path.h"

#include "platform/log.h"
#include "stream/frame_head.h"

namespace kw {

MediaPath::MediaPath(MediaOwner& owner, int channels, bool decodeThreads) : owner_(owner) {
  for (int i = 0; i < channels; ++i)
    channels_.push_back(std::make_unique<ChannelPipeline>(i, owner, sound_, decodeThreads));
}

MediaPath::~MediaPath() {
  Stop();
  sound_.SetActive(false);
}

void MediaPath::Start() {
  for (auto& c : channels_) c->Start();
}

void MediaPath::Stop() {
  for (auto& c : channels_) c->Stop();
}

void MediaPath::Dispatch(std::span<const uint8_t> frame) {
  Route(frame, -1, FeedMode::kLive);
}

void MediaPath::DispatchTo(int chl, std::span<const uint8_t> frame, FeedMode mode) {
  if (chl >= 0) Route(frame, chl, mode);
}

void MediaPath::Route(std::span<const uint8_t> frame, int chl, FeedMode mode) {
  if (frame.size() <= stream::FrameHeadLayout::kSize) return;
  const auto head = stream::TFrameHead::Read(frame);
  lastFrameSeconds_ = static_cast<int64_t>(head->Time / 1000000);
  if (mode != FeedMode::kDecodeOnly) owner_.FrameHook(frame);
  const std::size_t target = chl < 0 ? head->Channel : static_cast<std::size_t>(chl);
  if (target >= channels_.size()) return;
  try {
    channels_[target]->Feed(frame, *head, mode);
  } catch (...) {
    // A failed frame is dropped; the next one is handled as usual.
    LogCaught(owner_.Context(), "frame of channel " + std::to_string(target));
  }
}

}  // namespace kw
