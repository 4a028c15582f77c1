// Cutting the command connection's packets: whole in any split, two in one read, junk
// and damaged headers skipped.
#include "famb/command_cutter.h"

#include <gtest/gtest.h>

#include <vector>

#include "famb/c2_head.h"

namespace kw::famb {
namespace {

std::vector<uint8_t> Packet(uint16_t command, uint16_t sub, std::size_t payload = 0) {
  const auto h =
      TC2Head{.command = command, .subCode = sub, .length = static_cast<uint32_t>(payload)}.Build();
  std::vector<uint8_t> b(h.begin(), h.end());
  b.resize(b.size() + payload, 0x5A);
  return b;
}

TEST(CommandCutter, PacketsComeOutWholeWhateverTheSplit) {
  std::vector<uint8_t> wire;
  for (uint8_t junk : {0x00, 0x78, 0xB6, 0x3A}) wire.push_back(junk);  // not a header
  const std::vector<uint8_t> a = Packet(12, 4), b = Packet(12, 7, 10);
  std::vector<uint8_t> damaged = Packet(12, 2);
  damaged[47] ^= 0xFF;  // tail magic broken: skipped
  for (const std::vector<uint8_t>& p : {a, damaged, b}) wire.insert(wire.end(), p.begin(), p.end());
  for (std::size_t piece : {std::size_t{1}, std::size_t{13}, std::size_t{48}, wire.size()}) {
    std::vector<std::vector<uint8_t>> got;
    CommandCutter cutter([&](std::span<const uint8_t> p) { got.emplace_back(p.begin(), p.end()); });
    for (std::size_t at = 0; at < wire.size(); at += piece)
      cutter.Feed(std::span(wire).subspan(at, std::min(piece, wire.size() - at)));
    ASSERT_EQ(got.size(), 2u) << piece;
    EXPECT_EQ(got[0], a);
    EXPECT_EQ(got[1], b);
    EXPECT_LT(cutter.Pending(), C2HeadLayout::kSize);
  }
}

}  // namespace
}  // namespace kw::famb
