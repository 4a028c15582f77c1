// The block table in read order, the blocks of one device, and the blocks' text rule.
#include "famb/block_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kw::famb {
namespace {

TEST(BlockTable, ReadOrderCommandsAndSizes) {
  const std::vector<std::pair<uint16_t, std::size_t>> expected = {
      {108, 376}, {146, 132}, {123, 840}, {109, 120}, {115, 160}, {117, 4},
      {272, 16},  {111, 464}, {114, 12},  {118, 16},  {110, 900}, {134, 72}};
  std::vector<std::pair<uint16_t, std::size_t>> table;
  for (const BlockInfo& b : kBlockTable) {
    table.emplace_back(b.command, b.size);
    EXPECT_EQ(b.parameter, 0) << b.name;
  }
  EXPECT_EQ(table, expected);
}

// Each block id reaches its own bytes of the block's size, none shared with another.
TEST(DeviceBlocks, BlockByIdIsItsOwnStorage) {
  DeviceBlocks d;
  std::set<const uint8_t*> seen;
  for (const BlockInfo& b : kBlockTable) {
    const auto bytes = d.Block(b.id);
    ASSERT_EQ(bytes.size(), b.size) << b.name;
    for (const uint8_t& byte : bytes) EXPECT_TRUE(seen.insert(&byte).second) << b.name;
    std::fill(bytes.begin(), bytes.end(), static_cast<uint8_t>(b.id) + 1);
    const DeviceBlocks& constant = d;
    EXPECT_EQ(constant.Block(b.id).data(), bytes.data());
  }
  EXPECT_EQ(d.extra[0], 12);
  EXPECT_EQ(d.net[375], 1);
}

TEST(BlockText, WriterClearsAndCopiesAtMostTheWidth) {
  struct Case {
    std::string text;
    std::vector<uint8_t> field;  // the 6 bytes from offset 1 of 0xEE-filled bytes
    std::string read;
  };
  const Case cases[] = {
      {"abc", {'a', 'b', 'c', 0, 0, 0xEE}, "abc"},
      {"abcde", {'a', 'b', 'c', 'd', 'e', 0xEE}, "abcde"},     // full: no NUL
      {"abcdefgh", {'a', 'b', 'c', 'd', 'e', 0xEE}, "abcde"},  // cut to the width
      {"", {0, 0, 0, 0, 0, 0xEE}, ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(7, 0xEE);
    PutText(b, 1, 5, c.text);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1, b.end()), c.field) << c.text;
    EXPECT_EQ(GetText(b, 1, 5), c.read) << c.text;
    EXPECT_EQ(b[0], 0xEE);
  }
  // Fields running past the bytes are cut there; fields outside them are not touched.
  std::vector<uint8_t> b(4, 0xEE);
  PutText(b, 2, 5, "xyz");
  EXPECT_EQ(b, (std::vector<uint8_t>{0xEE, 0xEE, 'x', 'y'}));
  PutText(b, 9, 5, "xyz");
  EXPECT_EQ(GetText(b, 9, 5), "");
  EXPECT_EQ(GetText(b, 2, 5), "xy");
}

}  // namespace
}  // namespace kw::famb
