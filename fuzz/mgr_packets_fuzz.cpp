// The management server's packet stream, from anywhere: the packet reader is fed the
// input in pieces of sizes the input chooses. Every packet handed on has an accepted
// marker and a length from 1 to 65535 matching its size, and the packets do not depend
// on how the stream was cut (the same bytes fed at once give the same packets).
//
// Input: one byte seeding the piece sizes, then the stream.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_ops.h"
#include "remote/mgr_packet_reader.h"
#include "stream/le_bytes.h"

namespace {

using kw::remote::MgrPacketReader;
using Packets = std::vector<std::vector<uint8_t>>;

void Feed(MgrPacketReader& r, std::span<const uint8_t> bytes, Packets& out) {
  r.Feed(bytes, [&](std::span<const uint8_t> p) {
    kw::fuzz::Check(p.size() > MgrPacketReader::kHeadSize);
    kw::fuzz::Check(MgrPacketReader::Accepted(kw::stream::LoadU32(p, 0)));
    const uint32_t length = kw::stream::LoadU32(p, 4);
    kw::fuzz::Check(length >= 1 && length <= MgrPacketReader::kMaxLength);
    kw::fuzz::Check(p.size() == length + MgrPacketReader::kHeadSize);
    out.emplace_back(p.begin(), p.end());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t state = data[0] * 2654435761u + 1;
  const std::span<const uint8_t> stream(data + 1, size - 1);

  MgrPacketReader split;
  Packets cut;
  for (std::size_t at = 0; at < stream.size();) {
    state = state * 1103515245u + 12345u;
    // Mostly small pieces, sometimes large ones.
    const std::size_t piece =
        (state >> 16) % 8 == 0 ? (state >> 8) % 70000 + 1 : (state >> 16) % 13 + 1;
    const std::size_t n = std::min(piece, stream.size() - at);
    Feed(split, stream.subspan(at, n), cut);
    at += n;
  }
  MgrPacketReader whole;
  Packets once;
  Feed(whole, stream, once);
  kw::fuzz::Check(cut == once);
  kw::fuzz::Check(split.Pending() == whole.Pending());
  return 0;
}
