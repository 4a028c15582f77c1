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
  if (frame.size() <= stream::FrameHeadLayout::kSize) return;
  const auto head = stream::TFrameHead::Read(frame);
  lastFrameSeconds_ = static_cast<int64_t>(head->Time / 1000000);
  owner_.FrameHook(frame);
  if (head->Channel >= channels_.size()) return;
  try {
    channels_[head->Channel]->Feed(frame, *head);
  } catch (...) {
    // A failed frame is dropped; the next one is handled as usual.
    LogCaught(owner_.Context(), "frame of channel " + std::to_string(head->Channel));
  }
}

}  // namespace kw
