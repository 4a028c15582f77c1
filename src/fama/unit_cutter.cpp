/*
 * Keeps received bytes between begin_ and end_ in one buffer. CompleteUnitSize skips ahead to an
 * accepted header, Space makes room for the next read, and Take drains bytes to a direct reader.
 */
#include "fama/unit_cutter.h"

#include <algorithm>
#include <cstring>

namespace kw::fama {

UnitCutter::UnitCutter(MarkerSet markers, std::size_t capacity)
    : buf_(std::max(capacity, UnitHeadLayout::kSize)), markers_(markers) {}

std::size_t UnitCutter::CompleteUnitSize() {
  // A unit longer than the buffer could never complete, so its header is treated as garbage.
  const std::size_t maxBody = buf_.size() - UnitHeadLayout::kSize;
  while (end_ - begin_ >= UnitHeadLayout::kSize) {
    const std::span<const uint8_t> rest(buf_.data() + begin_, end_ - begin_);
    const UnitHead head = *ReadUnitHead(rest);
    if (!markers_.Contains(head.marker) || head.length > maxBody) {
      ++begin_;
      ++dropped_;
      continue;
    }
    // An incomplete unit returns 0 and leaves begin_ on its header for the next read.
    return rest.size() >= head.UnitSize() ? head.UnitSize() : 0;
  }
  return 0;
}

std::span<uint8_t> UnitCutter::Space() {
  if (begin_ == end_) begin_ = end_ = 0;
  if (begin_ > 0) {
    // Move the unfinished unit to the front when the rest of it would not fit behind.
    bool compact = end_ == buf_.size();
    if (const auto head = ReadUnitHead({buf_.data() + begin_, end_ - begin_}))
      compact = compact || begin_ + head->UnitSize() > buf_.size();
    if (compact) {
      std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
  }
  return {buf_.data() + end_, buf_.size() - end_};
}

void UnitCutter::Commit(std::size_t n) {
  end_ = std::min(end_ + n, buf_.size());
}

std::size_t UnitCutter::Take(std::span<uint8_t> dst) {
  const std::size_t n = std::min(dst.size(), Buffered());
  if (n == 0) return 0;
  std::memcpy(dst.data(), buf_.data() + begin_, n);
  begin_ += n;
  if (begin_ == end_) begin_ = end_ = 0;
  return n;
}

}  // namespace kw::fama
