#pragma once
// The twelve configuration blocks of the simulated family-B device, kept as bytes by
// the parameter command that reads and writes each, with the defaults they were seeded
// with (factory settings restore those).
//
// Threads: any thread may call any member; mu_ guards the blocks.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim_config.h"

namespace kw::sim {

struct BlockSpec {
  uint16_t command;
  std::size_t size;
};

// The twelve blocks in the order a client reads them.
inline constexpr BlockSpec kFambBlocks[] = {
    {108, 376}, {146, 132}, {123, 840}, {109, 120}, {115, 160}, {117, 4},
    {272, 16},  {111, 464}, {114, 12},  {118, 16},  {110, 900}, {134, 72},
};

// The size of the block a command reads and writes; nothing for other commands.
std::optional<std::size_t> BlockSize(uint16_t command);

// What the default blocks are made from.
struct BlockSeed {
  std::string deviceName = "kwsim-b";
  std::vector<SimUser> users;  // first: the administrator; then system users (right 2)
                               // and guests (right 1), ten of each at most
  int width = 704;             // the stream's picture
  int height = 576;
  uint16_t dataPort = 3001;
  int frameRate = 25;
  int bitRateKbps = 1024;
};

using BlockBytes = std::map<uint16_t, std::vector<uint8_t>>;

// The twelve blocks a device with these settings starts with.
BlockBytes SeedBlocks(const BlockSeed& seed);

// Writes block bytes from JSON over the blocks:
//   { "blocks": [{"command": 109, "offset": 24, "hex": "1e000000"}, ...] }
// Each entry's bytes must stay inside its block. false (blocks unchanged) with *error
// set on any fault.
bool ApplyBlockSeedJson(BlockBytes& blocks, const std::string& text, std::string* error);

class BlockStore {
 public:
  explicit BlockStore(BlockBytes seeded);

  // A copy of the block; empty for a command that names no block.
  std::vector<uint8_t> Get(uint16_t command) const;
  // Stores the block; false (nothing stored) for a wrong size or a command that names
  // no block.
  bool Set(uint16_t command, std::span<const uint8_t> bytes);
  // Writes bytes at an offset inside a block; false outside it.
  bool Patch(uint16_t command, std::size_t offset, std::span<const uint8_t> bytes);
  // Back to the seeded blocks.
  void RestoreDefaults();

  // The role (3 administrator, 2 system user, 1 guest) of a name and password in the
  // users block, or nothing when no entry in use matches.
  std::optional<int> LookUpUser(std::string_view name, std::string_view password) const;

 private:
  mutable std::mutex mu_;
  BlockBytes blocks_;
  const BlockBytes defaults_;
};

}  // namespace kw::sim
