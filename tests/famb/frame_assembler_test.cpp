// Cutting family-B frames out of a byte stream: pieces of any size, bad headers and
// lengths, resynchronisation.
#include "famb/frame_assembler.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace kw::famb {
namespace {

// One frame as the callback delivered it: the bytes after the assembler's leading room, copied
// out, and the key flag.
struct Got {
  std::vector<uint8_t> payload;
  bool key;
};

// The callback reaches frames through a captured this, so a Collector must outlive the assemblers
// it makes; each test declares it before the assembler for that reason.
struct Collector {
  std::vector<Got> frames;
  FrameAssembler Make(StreamKind kind) {
    return FrameAssembler(kind, [this](std::span<uint8_t> f, bool key) {
      // The span begins with kRoom bytes ahead of the payload; the check keeps the slice below
      // from starting past the end.
      ASSERT_GE(f.size(), FrameAssembler::kRoom);
      frames.push_back({{f.begin() + FrameAssembler::kRoom, f.end()}, key});
    });
  }
};

std::vector<uint8_t> Payload(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> p(n);
  // iota wraps past 255, so long payloads repeat. The OR below sets bit 4 in every byte, so seed 1
  // gives 0x11, 0x12, ... and 0x00 becomes 0x10.
  std::iota(p.begin(), p.end(), seed);
  for (auto& b : p) b |= 0x10;  // never the frame magic inside
  return p;
}

void Append(std::vector<uint8_t>& wire, StreamKind kind, const std::vector<uint8_t>& payload,
            bool key) {
  // On the wire, each frame is a header built from the kind, the payload size and the key flag,
  // followed at once by the payload.
  const auto h = TC2FrameHead::Build(kind, payload.size(), key);
  wire.insert(wire.end(), h.begin(), h.end());
  wire.insert(wire.end(), payload.begin(), payload.end());
}

TEST(FrameAssembler, FramesArriveWhateverTheReadSizes) {
  std::vector<uint8_t> wire;
  const auto a = Payload(1000, 1), b = Payload(1, 2), c = Payload(65535, 3);
  Append(wire, StreamKind::Video, a, true);
  Append(wire, StreamKind::Video, b, false);
  Append(wire, StreamKind::Video, c, false);
  // Piece sizes run from one byte, which splits every 16-byte header, up to the whole wire in a
  // single Feed. Each size gets a fresh Collector and assembler so the runs stay apart.
  for (std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{1460}, wire.size()}) {
    Collector got;
    auto asm_ = got.Make(StreamKind::Video);
    for (std::size_t at = 0; at < wire.size(); at += piece)
      asm_.Feed(std::span(wire).subspan(at, std::min(piece, wire.size() - at)));
    ASSERT_EQ(got.frames.size(), 3u) << piece;
    EXPECT_EQ(got.frames[0].payload, a);
    EXPECT_TRUE(got.frames[0].key);
    EXPECT_EQ(got.frames[1].payload, b);
    EXPECT_FALSE(got.frames[1].key);
    EXPECT_EQ(got.frames[2].payload, c);
    // Nothing is held back once the last frame's final byte has arrived.
    EXPECT_EQ(asm_.Pending(), 0u);
    EXPECT_EQ(asm_.BadHeaders(), 0u);
  }
}

TEST(FrameAssembler, LengthLimitsPerConnection) {
  struct Case {
    StreamKind kind;
    int64_t length;  // announced
    bool accepted;
  };
  // Video lengths sit in a signed 32-bit field at byte 8 and audio lengths in a 16-bit field at
  // byte 12. Video accepts 1 to 65535 and audio 1 to 8191, and -1 checks that a negative video
  // length is refused.
  const Case cases[] = {
      {StreamKind::Video, 0, false},    {StreamKind::Video, 1, true},
      {StreamKind::Video, 65535, true}, {StreamKind::Video, 65536, false},
      {StreamKind::Video, -1, false},   {StreamKind::Audio, 0, false},
      {StreamKind::Audio, 8191, true},  {StreamKind::Audio, 8192, false},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 16> h{};
    stream::StoreU32(h, 0, kFrameMagic);
    if (c.kind == StreamKind::Video)
      stream::StoreLE<int32_t>(h, 8, static_cast<int32_t>(c.length));
    else
      stream::StoreLE<uint16_t>(h, 12, static_cast<uint16_t>(c.length));
    // Parse is told the kind because the length field's place and width differ between the two.
    EXPECT_EQ(TC2FrameHead::Parse(h, c.kind).Acceptable(c.kind), c.accepted)
        << static_cast<int>(c.kind) << " " << c.length;
  }
}

// A bad header (wrong magic, a length out of range) is dropped and the frames after it
// still arrive, wherever the read boundaries fall.
TEST(FrameAssembler, ResynchronisesAfterBadHeaders) {
  // good2 is 8191 bytes, the largest audio payload accepted and one short of the refused header
  // below.
  const auto good1 = Payload(300, 5), good2 = Payload(8191, 6), good3 = Payload(40, 7);
  std::vector<uint8_t> wire;
  Append(wire, StreamKind::Audio, good1, false);
  // Garbage, with zero bytes and a partial magic in it.
  for (uint8_t g : {0x00, 0x00, 0x01, 0x33, 0x00, 0x00, 0x00, 0x01, 0x77, 0xAB}) wire.push_back(g);
  // A header announcing too much for audio, then its would-be payload.
  const auto tooLong = TC2FrameHead::Build(StreamKind::Audio, 8192, false);
  wire.insert(wire.end(), tooLong.begin(), tooLong.end());
  // These 50 would-be payload bytes of the refused header are not taken as a frame, and good2
  // after them must still arrive.
  wire.insert(wire.end(), 50, 0x42);
  Append(wire, StreamKind::Audio, good2, true);
  // A header with a wrong magic whose bytes hold the start of the next real frame.
  wire.insert(wire.end(), {0x11, 0x22, 0x33});
  Append(wire, StreamKind::Audio, good3, false);

  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{64}, wire.size()}) {
    Collector got;
    auto asm_ = got.Make(StreamKind::Audio);
    for (std::size_t at = 0; at < wire.size(); at += piece)
      asm_.Feed(std::span(wire).subspan(at, std::min(piece, wire.size() - at)));
    ASSERT_EQ(got.frames.size(), 3u) << piece;
    EXPECT_EQ(got.frames[0].payload, good1);
    EXPECT_EQ(got.frames[1].payload, good2);
    EXPECT_TRUE(got.frames[1].key);
    EXPECT_EQ(got.frames[2].payload, good3);
    // This is only a lower bound: the garbage and the 8192-byte header both count, and how the
    // garbage runs are counted is left open.
    EXPECT_GE(asm_.BadHeaders(), 2u);
    EXPECT_EQ(asm_.Pending(), 0u);
  }
}

// A zero-length video header is refused and counted once, and a frame fed in a later call still
// arrives whole.
TEST(FrameAssembler, ZeroLengthVideoHeaderIsDropped) {
  Collector got;
  auto asm_ = got.Make(StreamKind::Video);
  const auto zero = TC2FrameHead::Build(StreamKind::Video, 0, true);
  asm_.Feed(zero);
  std::vector<uint8_t> wire;
  Append(wire, StreamKind::Video, Payload(10, 9), true);
  asm_.Feed(wire);
  ASSERT_EQ(got.frames.size(), 1u);
  EXPECT_EQ(got.frames[0].payload.size(), 10u);
  EXPECT_EQ(asm_.BadHeaders(), 1u);
}

}  // namespace
}  // namespace kw::famb
