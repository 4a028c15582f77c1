#include "play/loop_filter_skip.h"

namespace kw {

std::span<const uint8_t> LoopFilterSkip::Frame(size_t i) const {
  const size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::span<const uint8_t>(bytes_).subspan(begin, ends_[i] - begin);
}

void LoopFilterSkip::Clear() {
  bytes_.clear();
  ends_.clear();
}

void LoopFilterSkip::Reset(media::TAVDecode& decoder) {
  active_ = false;
  waitKey_ = false;
  decoder.SetSkipLoopFilter(false);
  // A long stretch once kept is given back rather than held for the channel's life.
  std::vector<uint8_t>().swap(bytes_);
  std::vector<size_t>().swap(ends_);
}

void LoopFilterSkip::Stop(media::TAVDecode& decoder) {
  active_ = false;
  decoder.SetSkipLoopFilter(false);
  if (!ends_.empty()) {
    decoder.FlushVideo();
    for (size_t i = 0; i < ends_.size(); ++i) decoder.DecodeVideo(Frame(i));
  }
  Clear();
}

void LoopFilterSkip::Before(media::TAVDecode& decoder, std::span<const uint8_t> payload, bool key,
                            bool wanted) {
  if (key) waitKey_ = false;
  if (active_ && !wanted) Stop(decoder);
  if (!active_) {
    if (!wanted || !key || waitKey_ || decoder.VideoType() != H264 || !decoder.VideoOpen()) return;
    active_ = true;
    decoder.SetSkipLoopFilter(true);
  }
  if (key) Clear();
  if (bytes_.size() + payload.size() > kMaxBytes || ends_.size() >= kMaxFrames) {
    Stop(decoder);
    waitKey_ = true;
    return;
  }
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
  ends_.push_back(bytes_.size());
}

bool LoopFilterSkip::FilteredPicture(media::TAVDecode& fresh) const {
  if (!active_ || ends_.empty()) return false;
  fresh.SetSkipLoopFilter(false);
  media::VideoResult last = media::VideoResult::kFailed;
  for (size_t i = 0; i < ends_.size(); ++i) last = fresh.DecodeVideo(Frame(i));
  return last == media::VideoResult::kPicture;
}

}  // namespace kw
