// Cutting a byte stream into units.
#include "fama/unit_cutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "unit_bytes.h"

namespace kw::fama {
namespace {

using test::Append;
using test::MakeUnit;
using Units = std::vector<std::vector<uint8_t>>;

// Feeds bytes in pieces of the given sizes (cycled) and collects the units.
Units Feed(UnitCutter& cutter, std::span<const uint8_t> bytes, std::vector<std::size_t> pieces) {
  Units units;
  std::size_t at = 0, k = 0;
  while (at < bytes.size()) {
    std::span<uint8_t> space = cutter.Space();
    EXPECT_FALSE(space.empty());
    if (space.empty()) break;
    const std::size_t n = std::min({space.size(), bytes.size() - at, pieces[k++ % pieces.size()]});
    std::memcpy(space.data(), bytes.data() + at, n);
    cutter.Commit(n);
    at += n;
    cutter.Cut([&](std::span<const uint8_t> u) { units.emplace_back(u.begin(), u.end()); });
  }
  return units;
}

TEST(UnitCutter, UnitsSplitIntoSingleBytesArriveWhole) {
  std::vector<uint8_t> stream;
  const Units sent = {MakeUnit(stream::kMarkerVideo, 300, 1), MakeUnit(kMarkerHeartbeat, 0),
                      MakeUnit(kMarkerCmd, 1452, 9), MakeUnit(stream::kMarkerAudio, 1, 5)};
  for (const auto& u : sent) Append(stream, u);
  UnitCutter cutter(kStreamConnMarkers, 4096);
  EXPECT_EQ(Feed(cutter, stream, {1}), sent);  // the empty heartbeat comes as 8 bytes
  EXPECT_EQ(cutter.DroppedBytes(), 0u);
}

TEST(UnitCutter, GarbageUnknownMarkersAndOversizedUnitsAreSkipped) {
  constexpr std::size_t kCapacity = 1024;
  std::vector<uint8_t> stream = {0x01, 0x02, 0xBB, 0xBB, 0xBB};  // garbage, a marker cut short
  Append(stream, MakeUnit(kMarkerCfgImage, 16));  // a marker this connection does not take
  Append(stream, MakeUnit(stream::kMarkerVideo, kCapacity - 8 + 1));  // one byte too long to hold
  const std::vector<uint8_t> good = MakeUnit(stream::kMarkerVideo, kCapacity - 8, 3);  // fills it
  Append(stream, good);
  const std::vector<uint8_t> tail = MakeUnit(kMarkerCmd, 4, 7);
  Append(stream, tail);

  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{100}, kCapacity}) {
    UnitCutter cutter(kStreamConnMarkers, kCapacity);
    const Units got = Feed(cutter, stream, {piece});
    ASSERT_EQ(got.size(), 2u) << piece;
    EXPECT_EQ(got[0], good) << piece;
    EXPECT_EQ(got[1], tail) << piece;
    EXPECT_EQ(cutter.DroppedBytes(), stream.size() - good.size() - tail.size());
  }
}

TEST(UnitCutter, TakeHandsTheRestOfTheStreamToADirectReader) {
  std::vector<uint8_t> stream = MakeUnit(stream::kMarkerVideo, 10);
  const std::vector<uint8_t> reply = MakeUnit(kMarkerCmd, 1452, 4);
  Append(stream, reply);
  UnitCutter cutter(kStreamConnMarkers, 4096);
  std::span<uint8_t> space = cutter.Space();
  std::memcpy(space.data(), stream.data(), 100);  // the frame and the reply's head
  cutter.Commit(100);
  std::size_t units = cutter.Cut([](auto) {}, [n = 0]() mutable { return n++ == 1; });
  EXPECT_EQ(units, 1u);  // halted at the boundary behind the frame
  std::vector<uint8_t> direct(reply.size());
  ASSERT_EQ(cutter.Take(direct), 100u - 18u);
  std::memcpy(direct.data() + 82, stream.data() + 100, stream.size() - 100);
  EXPECT_EQ(direct, reply);
  EXPECT_EQ(cutter.Buffered(), 0u);
}

// Random bytes, sprinkled with real headers, fed whole and in random pieces: the same
// units come out, each whole, accepted and within the buffer.
TEST(UnitCutter, RandomStreamsNeverBreakTheCutter) {
  std::mt19937 rng(20240611);
  constexpr std::size_t kCapacity = 2048;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> stream;
    while (stream.size() < 20000) {
      switch (rng() % 4) {
        case 0: {  // a real unit, sometimes too long
          const uint32_t m = kMarkers[rng() % kMarkers.size()].marker;
          Append(stream, MakeUnit(m, rng() % (kCapacity + 64), static_cast<uint8_t>(rng())));
          break;
        }
        case 1: {  // a header with a random length, then little or nothing
          std::vector<uint8_t> h = MakeUnit(stream::kMarkerVideo, 0);
          const uint32_t len = rng();
          std::memcpy(h.data() + 4, &len, 4);
          Append(stream, h);
          break;
        }
        default:
          for (int i = rng() % 64; i > 0; --i) stream.push_back(static_cast<uint8_t>(rng()));
      }
    }
    UnitCutter whole(kStreamConnMarkers, kCapacity);
    UnitCutter pieces(kStreamConnMarkers, kCapacity);
    const Units a = Feed(whole, stream, {kCapacity});
    const Units b = Feed(pieces, stream, {1 + rng() % 13, 1 + rng() % 700, 3});
    ASSERT_EQ(a, b) << "round " << round;
    for (const auto& u : a) {
      const UnitHead h = *ReadUnitHead(u);
      ASSERT_TRUE(kStreamConnMarkers.Contains(h.marker));
      ASSERT_EQ(h.UnitSize(), u.size());
      ASSERT_LE(u.size(), kCapacity);
    }
  }
}

}  // namespace
}  // namespace kw::fama
