// What a family-B device sends on its command connection, from anywhere, cut into
// packets. Every packet handed out starts with both magics and is no longer than a
// header and the largest payload taken; the packets must not depend on how the stream
// was split into reads, and nothing may be held back but less than a header or one
// unfinished packet.
//
// Input: byte 0 = the piece size of the split feed (plus 1); the rest is the stream.
#include <cstdint>
#include <span>
#include <vector>

#include "famb/c2_alarm_codes.h"
#include "famb/c2_head.h"
#include "famb/command_cutter.h"
#include "fuzz_ops.h"

namespace {

using kw::famb::C2HeadLayout;
using kw::famb::CommandCutter;
using Packets = std::vector<std::vector<uint8_t>>;

Packets Cut(std::span<const uint8_t> stream, std::size_t piece) {
  Packets out;
  CommandCutter cutter([&](std::span<const uint8_t> p) {
    kw::fuzz::Check(p.size() >= C2HeadLayout::kSize &&
                    p.size() <= C2HeadLayout::kSize + CommandCutter::kMaxPayload &&
                    kw::famb::TC2Head::HasMagics(p));
    (void)kw::famb::ParseAlarmNotification(p.first(C2HeadLayout::kSize));
    out.emplace_back(p.begin(), p.end());
  });
  for (std::size_t at = 0; at < stream.size(); at += piece)
    cutter.Feed(stream.subspan(at, std::min(piece, stream.size() - at)));
  kw::fuzz::Check(cutter.Pending() <= C2HeadLayout::kSize + CommandCutter::kMaxPayload);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  kw::fuzz::Check(Cut(stream, piece) == Cut(stream, stream.size() + 1));
  return 0;
}
