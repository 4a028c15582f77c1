// The management packet reader: which packets come out of a byte stream, however the
// stream is cut into feeds.
#include "remote/mgr_packet_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/mgr_bytes.h"

namespace {

using kw::remote::MgrPacketReader;
using kw::test::Bytes;
using kw::test::Cat;
using kw::test::Packet;
using kw::test::Pattern;
using kw::test::U32;

constexpr uint32_t kCmd = 0xAAAAAAAA;
constexpr uint32_t kCfg = 0x99999999;

// Feeds bytes in pieces of the sizes in cuts (repeated; empty: all at once); the packets
// that came out.
std::vector<Bytes> FeedAll(MgrPacketReader& r, const Bytes& bytes,
                           const std::vector<std::size_t>& cuts) {
  std::vector<Bytes> out;
  const auto sink = [&](std::span<const uint8_t> p) { out.emplace_back(p.begin(), p.end()); };
  std::size_t at = 0;
  for (std::size_t k = 0; at < bytes.size(); ++k) {
    const std::size_t n =
        cuts.empty() ? bytes.size() : std::min(cuts[k % cuts.size()], bytes.size() - at);
    r.Feed(std::span<const uint8_t>(bytes.data() + at, n), sink);
    at += n;
  }
  return out;
}

struct Row {
  std::string name;
  Bytes bytes;
  std::vector<std::size_t> cuts;
  std::vector<Bytes> expected;
  bool pendingAtEnd = false;  // a packet is still in progress after the last byte
};

std::vector<Row> Rows() {
  const Bytes cmd = Packet(kCmd, Pattern(1452, 1));
  const Bytes cfg = Packet(kCfg, Pattern(256, 2));
  const Bytes small = Packet(kCfg, {0x42});
  const Bytes largest = Packet(kCfg, Pattern(65535, 3));
  return {
      {"one command packet at once", cmd, {}, {cmd}},
      {"a configuration packet byte by byte", cfg, {1}, {cfg}},
      {"two packets cut across marker, length and payload",
       Cat({cmd, cfg}),
       {3, 5, 7, 1000},
       {cmd, cfg}},
      {"a one-byte payload", small, {2}, {small}},
      {"the largest length taken", largest, {4096}, {largest}},
      {"an unknown marker is skipped, the next 4 bytes are a marker",
       Cat({U32(0xBBBBBBBB), cfg}),
       {1},
       {cfg}},
      {"a run of unknown words before a packet",
       Cat({Pattern(4000, 9), U32(0), cmd}),
       {333},
       // Pattern bytes never repeat one byte 4 times in a row, so no word of them is a marker.
       {cmd}},
      {"length 70000 forgets the packet; the next bytes are a new marker",
       Cat({U32(kCfg), U32(70000), cfg}),
       {},
       {cfg}},
      {"length 65536 is skipped", Cat({U32(kCmd), U32(65536), cmd}), {6}, {cmd}},
      {"length 0 is skipped, never stalls", Cat({U32(kCfg), U32(0), cfg}), {1}, {cfg}},
      {"a negative length is skipped", Cat({U32(kCmd), U32(0xFFFFFFFF), cmd}), {5}, {cmd}},
      {"a skipped length's would-be payload is read as markers",
       Cat({U32(kCfg), U32(0x80000000), U32(kCfg), U32(1), {7}, small}),
       {2},
       {Packet(kCfg, {7}), small}},
      {"a packet cut off at the end stays pending",
       Cat({cfg, Bytes(cmd.begin(), cmd.begin() + 10)}),
       {64},
       {cfg},
       true},
      {"a marker cut off at the end stays pending",
       Cat({small, Bytes{0xAA, 0xAA}}),
       {1},
       {small},
       true},
  };
}

TEST(MgrPacketReader, SkipsAndCutsAsTheRulesSay) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    MgrPacketReader split;
    EXPECT_EQ(FeedAll(split, row.bytes, row.cuts), row.expected);
    EXPECT_EQ(split.Pending() != 0, row.pendingAtEnd);
    // However the stream is cut, the same packets come out.
    for (const std::vector<std::size_t>& cuts : {std::vector<std::size_t>{}, {1}, {4}, {9, 2}}) {
      MgrPacketReader other;
      EXPECT_EQ(FeedAll(other, row.bytes, cuts), row.expected)
          << "cuts of " << (cuts.empty() ? 0 : cuts[0]);
    }
  }
}

TEST(MgrPacketReader, ResetForgetsAPacketInProgress) {
  const Bytes cfg = Packet(kCfg, Pattern(40, 4));
  MgrPacketReader r;
  EXPECT_TRUE(FeedAll(r, Bytes(cfg.begin(), cfg.begin() + 20), {}).empty());
  r.Reset();
  EXPECT_EQ(FeedAll(r, cfg, {}), std::vector<Bytes>{cfg});
}

}  // namespace
