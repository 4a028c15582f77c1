/*
 * Unconsumed bytes stay in pending_ between calls. Each Feed scans them for headers with both
 * magics, hands every complete header-plus-capped-payload to the sink, and then erases all bytes
 * already used or skipped.
 */
#include "famb/command_cutter.h"

#include <algorithm>

#include "famb/c2_head.h"

namespace kw::famb {

void CommandCutter::Feed(std::span<const uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  std::size_t at = 0;
  while (pending_.size() - at >= C2HeadLayout::kSize) {
    const auto rest = std::span<const uint8_t>(pending_).subspan(at);
    if (!TC2Head::HasMagics(rest)) {
      ++at;
      continue;
    }
    const auto head = TC2Head::Parse(rest);
    const std::size_t total =
        C2HeadLayout::kSize + std::min<std::size_t>(head->length, kMaxPayload);
    // An incomplete packet stays in pending_ from its header on, so the next Feed finishes it.
    if (rest.size() < total) break;
    at += total;
    sink_(rest.first(total));
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace kw::famb
