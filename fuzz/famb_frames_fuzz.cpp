// Family-B video and audio byte streams from anywhere, cut into frames. Every frame
// handed out must carry a payload length the connection accepts, and the frames must
// not depend on how the stream was split into reads.
//
// Input: byte 0 = stream kind (bit 0) and the piece size of the split feed (bits 1..7,
// plus 1); the rest is the stream.
#include <cstdint>
#include <span>
#include <vector>

#include "famb/frame_assembler.h"
#include "fuzz_ops.h"

namespace {

using kw::famb::FrameAssembler;
using kw::famb::StreamKind;

struct Frame {
  std::vector<uint8_t> bytes;
  bool key;
  bool operator==(const Frame&) const = default;
};

std::vector<Frame> Cut(StreamKind kind, std::span<const uint8_t> stream, std::size_t piece) {
  std::vector<Frame> frames;
  FrameAssembler a(kind, [&](std::span<uint8_t> f, bool key) {
    kw::fuzz::Check(f.size() > FrameAssembler::kRoom &&
                    f.size() - FrameAssembler::kRoom <= kw::famb::MaxPayload(kind));
    frames.push_back({{f.begin() + FrameAssembler::kRoom, f.end()}, key});
  });
  for (std::size_t at = 0; at < stream.size(); at += piece)
    a.Feed(stream.subspan(at, std::min(piece, stream.size() - at)));
  kw::fuzz::Check(a.Frames() == frames.size());
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const StreamKind kind = (data[0] & 1) ? StreamKind::Audio : StreamKind::Video;
  const std::size_t piece = static_cast<std::size_t>(data[0] >> 1) + 1;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  const auto whole = Cut(kind, stream, stream.size() + 1);
  kw::fuzz::Check(Cut(kind, stream, piece) == whole);
  return 0;
}
