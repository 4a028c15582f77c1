/*
 * Builds the default bytes of each family-B configuration block and keeps the live copy behind a
 * mutex. SeedBlocks zero-fills every block listed in kFambBlocks, then writes the seed's name,
 * port, users, encoding and other settings at fixed offsets. ApplyBlockSeedJson can overwrite
 * bytes from JSON before the store is made. BlockStore serves whole-block reads and writes,
 * in-block patches, a reset to the seeded copy, and a user lookup that reads names and passwords
 * from block 123.
 */
#include "block_store.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "device_image.h"
#include "famb/c2_text.h"
#include "stream/le_bytes.h"

namespace kw::sim {
namespace {

using famb::PutC2Text;

// A user entry is a name field followed by a password field of kUserText bytes each, so one entry
// takes 40 bytes.
constexpr std::size_t kUserText = 20;
constexpr std::size_t kUserEntry = 2 * kUserText;
// Ten 40-byte system entries from byte 40 end at 440, where the guests begin. Ten guest entries
// end at 840, the size of block 123.
constexpr std::size_t kSystemUsers = 40;  // ten entries
constexpr std::size_t kGuests = 440;      // ten entries
constexpr std::size_t kUsersPerRole = 10;

// Whole-day schedule: 00:00 to 23:59 on every day (day code 9).
void PutWholeDay(std::span<uint8_t> b, std::size_t at, std::size_t dayCodeAt) {
  b[at] = 0;
  b[at + 1] = 0;
  b[at + 2] = 23;
  b[at + 3] = 59;
  b[dayCodeAt] = 9;
}

void SeedNet(std::span<uint8_t> b, const BlockSeed& s) {
  PutC2Text(b, 0, 24, s.deviceName);
  PutC2Text(b, 24, 16, "127.0.0.1");
  PutC2Text(b, 40, 16, "255.0.0.0");
  PutC2Text(b, 56, 16, "127.0.0.1");
  PutC2Text(b, 72, 16, "127.0.0.1");
  stream::StoreLE<uint16_t>(b, 104, s.dataPort);
  stream::StoreLE<uint16_t>(b, 108, 80);
  b[110] = 1;  // PAL
  const uint8_t mac[] = {0x02, 0x4B, 0x57, 0x53, 0x49, 0x42};
  std::copy(std::begin(mac), std::end(mac), b.begin() + 112);
  PutC2Text(b, 226, 50, "kwsim-b 1.0");
  PutC2Text(b, 326, 50, "kwsim-b 1.0 build 1");
}

void SeedUsers(std::span<uint8_t> b, const BlockSeed& s) {
  std::size_t system = 0, guests = 0;
  for (std::size_t i = 0; i < s.users.size(); ++i) {
    const SimUser& u = s.users[i];
    std::size_t at = 0;
    // The first user always takes the administrator entry at byte 0, whatever its right. Later
    // users fill system or guest slots in order by right, and any beyond ten of a role are
    // dropped. For example, the third system user lands at 40 + 2 * 40 = 120.
    if (i == 0)
      at = 0;
    else if (u.right >= 2 && system < kUsersPerRole)
      at = kSystemUsers + kUserEntry * system++;
    else if (u.right < 2 && guests < kUsersPerRole)
      at = kGuests + kUserEntry * guests++;
    else
      continue;
    PutC2Text(b, at, kUserText, u.name);
    PutC2Text(b, at + kUserText, kUserText, u.password);
  }
}

void SeedEncode(std::span<uint8_t> b, const BlockSeed& s) {
  // Widths of 704 and above store 2; narrower widths store 1.
  stream::StoreLE<int32_t>(b, 20, s.width >= 704 ? 2 : 1);
  // Offset 24 is capped at 25 while offset 28 keeps the seed's rate, so a 30 fps seed stores 25
  // and 30.
  stream::StoreLE<int32_t>(b, 24, std::min(s.frameRate, 25));
  stream::StoreLE<int32_t>(b, 28, s.frameRate);
  stream::StoreLE<int32_t>(b, 32, 0);  // constant bit rate
  stream::StoreLE<int32_t>(b, 40, 4);  // quality: the best but one
  stream::StoreLE<int32_t>(b, 44, s.bitRateKbps);
  stream::StoreLE<int32_t>(b, 48, 8000);
  stream::StoreLE<int32_t>(b, 52, 16);
}

void SeedOsd(std::span<uint8_t> b, const BlockSeed& s) {
  stream::StoreLE<int32_t>(b, 0, 1);
  stream::StoreLE<uint16_t>(b, 4, 8);
  stream::StoreLE<uint16_t>(b, 6, 8);
  PutC2Text(b, 8, 32, s.deviceName);
  stream::StoreLE<uint16_t>(b, 40, 8);
  stream::StoreLE<uint16_t>(b, 42, 32);
  stream::StoreLE<int32_t>(b, 152, 0);
}

void SeedMotion(std::span<uint8_t> b) {
  b[1] = 3;  // sensitivity
  b[4] = 1;
  std::fill(b.begin() + 12, b.begin() + 408, uint8_t{1});
  PutWholeDay(b, 408, 412);
  // The motion area: the whole detection grid.
  stream::StoreLE<uint16_t>(b, 414, 0);
  stream::StoreLE<uint16_t>(b, 422, 0);
  stream::StoreLE<uint16_t>(b, 430, 704);
  stream::StoreLE<uint16_t>(b, 438, 288);
}

}  // namespace

std::optional<std::size_t> BlockSize(uint16_t command) {
  for (const BlockSpec& s : kFambBlocks)
    if (s.command == command) return s.size;
  return std::nullopt;
}

BlockBytes SeedBlocks(const BlockSeed& seed) {
  BlockBytes blocks;
  // Every listed block exists at full size before the seeders write into it. The highest fixed
  // offset of each seeder lies inside its block, for example 326 + 50 = 376 in block 108.
  for (const BlockSpec& s : kFambBlocks) blocks[s.command].assign(s.size, 0);
  SeedNet(blocks[108], seed);
  SeedUsers(blocks[123], seed);
  SeedEncode(blocks[109], seed);
  SeedOsd(blocks[115], seed);
  // The four-byte list keeps block 117 at its listed size of 4.
  blocks[117] = {128, 128, 128, 128};  // brightness, contrast, saturation, hue
  stream::StoreLE<int32_t>(blocks[272], 0, 1);
  SeedMotion(blocks[111]);
  stream::StoreLE<int32_t>(blocks[118], 0, 9600);
  blocks[118][8] = 8;   // data bits
  blocks[118][12] = 1;  // PTZ decoder address
  PutWholeDay(blocks[110], 60, 64);
  return blocks;
}

bool ApplyBlockSeedJson(BlockBytes& blocks, const std::string& text, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  // Parsing without exceptions turns malformed text into a discarded value, not a throw.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *error = "seed is not a JSON object";
    return false;
  }
  // Edits go to a copy, so any fault leaves blocks as they were; only a document that passes every
  // check is moved in.
  BlockBytes work = blocks;
  for (const auto& [key, value] : doc.items()) {
    // Any key other than "blocks", or a "blocks" value that is not an array, rejects the whole
    // seed.
    if (key != "blocks" || !value.is_array()) {
      *error = "expected only a list \"blocks\", not \"" + key + "\"";
      return false;
    }
    for (const auto& e : value) {
      const std::optional<HexEntry> entry = ParseHexEntry(e, "command");
      if (!entry || (e.contains("offset") && !e["offset"].is_number_unsigned())) {
        *error = "blocks: each entry needs \"command\" and \"hex\" (and may have \"offset\")";
        return false;
      }
      const std::vector<uint8_t>& bytes = entry->bytes;
      const uint64_t command = entry->number;
      const uint64_t offset = e.value("offset", uint64_t{0});
      // Commands above 0xFFFF are refused before the narrowing, so 65644 cannot wrap around to
      // 108.
      const auto size =
          command <= 0xFFFF ? BlockSize(static_cast<uint16_t>(command)) : std::nullopt;
      if (!size) {
        *error = "blocks: no block is read with command " + std::to_string(command);
        return false;
      }
      // Comparing against size minus offset avoids overflow in offset plus length. For example,
      // block 117 (size 4) takes 2 bytes at offset 2 but not 3.
      if (offset > *size || bytes.size() > *size - offset) {
        *error = "blocks: bytes beyond block " + std::to_string(command);
        return false;
      }
      std::copy(bytes.begin(), bytes.end(),
                work[static_cast<uint16_t>(command)].begin() + static_cast<std::ptrdiff_t>(offset));
    }
  }
  blocks = std::move(work);
  return true;
}

// blocks_ is declared before defaults_, so it copies the seed before defaults_ takes the seed
// over.
BlockStore::BlockStore(BlockBytes seeded) : blocks_(seeded), defaults_(std::move(seeded)) {}

std::vector<uint8_t> BlockStore::Get(uint16_t command) const {
  std::lock_guard lock(mu_);
  const auto it = blocks_.find(command);
  return it == blocks_.end() ? std::vector<uint8_t>{} : it->second;
}

bool BlockStore::Set(uint16_t command, std::span<const uint8_t> bytes) {
  std::lock_guard lock(mu_);
  const auto it = blocks_.find(command);
  // Set demands the exact block size, so a block never changes length; partial writes go through
  // Patch.
  if (it == blocks_.end() || it->second.size() != bytes.size()) return false;
  it->second.assign(bytes.begin(), bytes.end());
  return true;
}

bool BlockStore::Patch(uint16_t command, std::size_t offset, std::span<const uint8_t> bytes) {
  std::lock_guard lock(mu_);
  const auto it = blocks_.find(command);
  if (it == blocks_.end() || offset > it->second.size() ||
      bytes.size() > it->second.size() - offset)
    return false;
  std::copy(bytes.begin(), bytes.end(), it->second.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

void BlockStore::RestoreDefaults() {
  std::lock_guard lock(mu_);
  blocks_ = defaults_;
}

std::optional<int> BlockStore::LookUpUser(std::string_view name, std::string_view password) const {
  // An empty name is refused before the lock is taken or any entry compared.
  if (name.empty()) return std::nullopt;
  std::lock_guard lock(mu_);
  const std::vector<uint8_t>& b = blocks_.at(123);
  auto matches = [&](std::size_t at) {
    return famb::C2Text(b, at, kUserText) == name &&
           famb::C2Text(b, at + kUserText, kUserText) == password;
  };
  // Entry 0 answers as administrator. After it the lowest index wins, with the system slot checked
  // before the guest slot at each index.
  if (matches(0)) return 3;
  for (std::size_t i = 0; i < kUsersPerRole; ++i) {
    if (matches(kSystemUsers + kUserEntry * i)) return 2;
    if (matches(kGuests + kUserEntry * i)) return 1;
  }
  return std::nullopt;
}

}  // namespace kw::sim
