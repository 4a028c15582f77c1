#include "media/av_cache.h"

#include <vector>

#include "media/queue_frame_head.h"

namespace kw::media {

using H = FrameHeadView;

bool TavCache::SetSeconds(int s) {
  if (s == Seconds()) return true;
  seconds_.store(s, std::memory_order_relaxed);
  return queue_.SetCapacity(s > 0 ? int64_t(s) * kBytesPerSecond : 0);
}

bool TavCache::Add(std::span<const uint8_t> frame) {
  const int seconds = Seconds();
  if (seconds == 0) return false;
  if (frame.size() < H::kSize) return false;
  const uint64_t now = LoadU64(frame, H::kTime);
  const uint64_t keepUs = uint64_t(seconds) * 1'000'000;
  // Frames stamped well after the new one belong to a clock that has been set back
  // since; they go first, newest first. The frames left are then in stamp order but for
  // the interleaving of audio and video, so the ones that have grown too old are the
  // oldest, and go oldest first.
  const auto setBack = [now](uint64_t stamp) { return stamp > now && stamp - now > kSetBackUs; };
  queue_.DropNewestWhile([&](std::span<const uint8_t> old) {
    return old.size() < H::kSize || setBack(LoadU64(old, H::kTime));
  });
  queue_.TakeWhile([&](std::span<const uint8_t> old) {
    if (old.size() < H::kSize) return true;
    const uint64_t stamp = LoadU64(old, H::kTime);
    return setBack(stamp) || (stamp <= now && now - stamp >= keepUs);
  });
  return queue_.Push(frame, kOwnerTag);
}

bool TavCache::SaveToFile(FrameFile& file, uint32_t& lastKeyPos) {
  if (Seconds() == 0) return false;
  const int64_t end = file.End();
  if (end < 0) return false;
  lastKeyPos = static_cast<uint32_t>(end);
  int64_t pos = end;
  bool writing = false;
  std::vector<uint8_t> frame;
  for (int k = queue_.PendingCount(); k > 0; --k) {
    if (!queue_.Take(frame)) break;
    if (frame.size() < H::kSize) continue;
    // A header whose Len claims more than the stored record is not written: its
    // bytes are not there. The file starts at a key frame that is written.
    const uint64_t len = uint64_t(LoadU32(frame, H::kLen)) + H::kLenBase;
    if (len < H::kSize || len > frame.size()) continue;
    const bool key = IsVideoKeyFrame(frame);
    if (!writing && !key) continue;
    writing = true;
    StoreU32(frame, H::kLastIFramePos, lastKeyPos);
    if (!file.Append(std::span<const uint8_t>(frame.data(), len))) return false;
    if (key) lastKeyPos = static_cast<uint32_t>(pos);
    pos += static_cast<int64_t>(len);
  }
  return true;
}

}  // namespace kw::media
