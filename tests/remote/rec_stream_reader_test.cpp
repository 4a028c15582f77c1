// The record stream reader: which units reach the frame handler, whatever the reads'
// splits, and how it falls back into step after bytes it cannot take.
#include "remote/rec_stream_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "stream/le_bytes.h"

namespace kw::remote {
namespace {

using Bytes = std::vector<uint8_t>;

// A unit with marker and a body of n bytes of fill.
Bytes Unit(uint32_t marker, uint32_t n, uint8_t fill = 0x11) {
  // The unit is an 8-byte header, marker at byte 0 and body length at byte 4, then n fill bytes; a
  // whole frame is n + 8 bytes.
  Bytes u(8 + n, fill);
  stream::StoreU32(u, 0, marker);
  stream::StoreU32(u, 4, n);
  return u;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// kV and kA are the markers whose units reach the handler; the tests treat 0xAAAAAAAA, 0xEEEEEEEE
// and 0xFFFFFFFF as known markers that are read and skipped, and any other marker as unknown.
constexpr uint32_t kV = 0xBBBBBBBB, kA = 0xCCCCCCCC;

// Each Case feeds its reads to a fresh reader and lists the handler's frame sizes in order; sizes
// include the 8-byte header, so a 100-byte body gives 108.
struct Case {
  const char* name;
  std::vector<Bytes> reads;             // one Feed each
  std::vector<std::size_t> frameSizes;  // what reaches the handler, in order
};

TEST(RecStreamReader, HandsOnFramesAndSkipsTheRest) {
  const Bytes video = Unit(kV, 100), audio = Unit(kA, 40), tooLong = Unit(kA, 65536);
  // A 16-byte body makes a 24-byte unit and is dropped, while 17 makes 25 and passes; 65535 is the
  // largest length accepted, and 65536 throws away the rest of that read, including a whole unit
  // after it; the next read starts fresh.
  const Case cases[] = {
      {"one read", {Cat({video, audio})}, {108, 48}},
      {"other markers are read and skipped",
       {Cat({Unit(0xAAAAAAAA, 1452), Unit(0xEEEEEEEE, 0), video, Unit(0xFFFFFFFF, 3), audio})},
       {108, 48}},
      {"a frame of 24 bytes or less is ignored", {Cat({Unit(kV, 16), Unit(kA, 17)})}, {25}},
      {"the longest length is taken", {Cat({Unit(0xEEEEEEEE, 65535), video})}, {108}},
      {"an unknown marker drops the rest of its read",
       {Cat({video, Unit(0x12345678, 4), video}), video},
       {108, 108}},
      {"a length beyond 65535 drops the rest of its read",
       {Cat({Unit(kV, 0)}), Cat({Unit(kA, 65536), video}), audio},
       {48}},
      {"the bytes of a unit begun in an earlier read go too",
       {Bytes(tooLong.begin(), tooLong.begin() + 6),
        Cat({Bytes(tooLong.begin() + 6, tooLong.begin() + 8), video}), video},
       {108}},
      {"a body is never looked at for markers", {Unit(kV, 64, 0x12)}, {72}},
  };
  // A new reader for each case, so no leftover bytes or state carry from one case into the next.
  for (const Case& c : cases) {
    RecStreamReader r;
    std::vector<std::size_t> got;
    for (const Bytes& read : c.reads)
      r.Feed(read, [&](std::span<const uint8_t> f) { got.push_back(f.size()); });
    EXPECT_EQ(got, c.frameSizes) << c.name;
  }
}

TEST(RecStreamReader, AnySplitOfTheStreamGivesTheSameFrames) {
  // 308 + 28 + 85 + 33 + 8 = 462 bytes, so a piece of 1000 feeds it all in one read, and pieces of
  // 7, 8 and 9 cut just around an 8-byte header.
  const Bytes stream = Cat({Unit(kV, 300, 0xBB), Unit(0xAAAAAAAA, 20), Unit(kA, 77, 0xCC),
                            Unit(kV, 25, 0xBB), Unit(0xFFFFFFFF, 0)});
  for (std::size_t piece : {1u, 2u, 3u, 7u, 8u, 9u, 64u, 1000u}) {
    RecStreamReader r;
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const std::size_t n = std::min(piece, stream.size() - at);
      r.Feed(std::span(stream).subspan(at, n),
             [&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    }
    // Frames must come out whole and byte-identical, headers included, however the reads split
    // them.
    ASSERT_EQ(frames.size(), 3u) << piece;
    EXPECT_EQ(frames[0], Unit(kV, 300, 0xBB));
    EXPECT_EQ(frames[1], Unit(kA, 77, 0xCC));
    EXPECT_EQ(frames[2], Unit(kV, 25, 0xBB));
    // All five units are counted, the skipped ones too, and no resync happens since every marker
    // is known.
    EXPECT_EQ(r.Units(), 5u);
    EXPECT_EQ(r.Resyncs(), 0u);
  }
}

}  // namespace
}  // namespace kw::remote
