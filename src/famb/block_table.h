#pragma once
// The twelve configuration blocks of a family-B device in the order they are read and
// written, with their parameter-connection command codes, and the blocks of one device.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "famb/block_alarm_in.h"
#include "famb/block_encode.h"
#include "famb/block_motion.h"
#include "famb/block_net.h"
#include "famb/block_osd.h"
#include "famb/block_small.h"
#include "famb/block_users.h"

namespace kw::famb {

// In read order.
enum class BlockId {
  Net,
  Pppoe,
  Users,
  Encode,
  Osd,
  Color,
  AudioIn,
  Motion,
  Mask,
  Serial,
  AlarmIn,
  Extra,
};

inline constexpr std::size_t kBlockCount = 12;

struct BlockInfo {
  BlockId id;
  std::string_view name;
  uint16_t command;    // parameter-connection command code
  uint16_t parameter;  // parameter word of the request
  std::size_t size;
  const rec::Layout* layout;
};

// The colour command carries parameter 0 inside the configuration read and write (the
// colour operations of their own use another).
inline constexpr std::array<BlockInfo, kBlockCount> kBlockTable = {{
    {BlockId::Net, "TC2Net", 108, 0, TC2Net::kSize, &kTC2NetLayout},
    {BlockId::Pppoe, "TC2Pppoe", 146, 0, TC2Pppoe::kSize, &kTC2PppoeLayout},
    {BlockId::Users, "TC2Users", 123, 0, TC2Users::kSize, &kTC2UsersLayout},
    {BlockId::Encode, "TC2Encode", 109, 0, TC2Encode::kSize, &kTC2EncodeLayout},
    {BlockId::Osd, "TC2Osd", 115, 0, TC2Osd::kSize, &kTC2OsdLayout},
    {BlockId::Color, "TC2Color", 117, 0, TC2Color::kSize, &kTC2ColorLayout},
    {BlockId::AudioIn, "TC2AudioIn", 272, 0, TC2AudioIn::kSize, &kTC2AudioInLayout},
    {BlockId::Motion, "TC2Motion", 111, 0, TC2Motion::kSize, &kTC2MotionLayout},
    {BlockId::Mask, "TC2Mask", 114, 0, TC2Mask::kSize, &kTC2MaskLayout},
    {BlockId::Serial, "TC2Serial", 118, 0, TC2Serial::kSize, &kTC2SerialLayout},
    {BlockId::AlarmIn, "TC2AlarmIn", 110, 0, TC2AlarmIn::kSize, &kTC2AlarmInLayout},
    {BlockId::Extra, "TC2Extra", 134, 0, TC2Extra::kSize, &kTC2ExtraLayout},
}};

constexpr const BlockInfo& Info(BlockId id) {
  return kBlockTable[static_cast<std::size_t>(id)];
}

// The table is in BlockId order, and each entry's size and name are its layout's.
constexpr bool BlockTableIsSound() {
  for (std::size_t i = 0; i < kBlockTable.size(); ++i) {
    const BlockInfo& b = kBlockTable[i];
    if (b.id != static_cast<BlockId>(i) || b.layout->size != b.size || b.layout->name != b.name)
      return false;
  }
  return true;
}
static_assert(BlockTableIsSound());

// The bytes of the twelve blocks of one device, as last read (or written).
struct DeviceBlocks {
  std::array<uint8_t, TC2Net::kSize> net{};
  std::array<uint8_t, TC2Pppoe::kSize> pppoe{};
  std::array<uint8_t, TC2Users::kSize> users{};
  std::array<uint8_t, TC2Encode::kSize> encode{};
  std::array<uint8_t, TC2Osd::kSize> osd{};
  std::array<uint8_t, TC2Color::kSize> color{};
  std::array<uint8_t, TC2AudioIn::kSize> audioIn{};
  std::array<uint8_t, TC2Motion::kSize> motion{};
  std::array<uint8_t, TC2Mask::kSize> mask{};
  std::array<uint8_t, TC2Serial::kSize> serial{};
  std::array<uint8_t, TC2AlarmIn::kSize> alarmIn{};
  std::array<uint8_t, TC2Extra::kSize> extra{};

  std::span<uint8_t> Block(BlockId id);
  std::span<const uint8_t> Block(BlockId id) const;

  bool operator==(const DeviceBlocks&) const = default;
};

}  // namespace kw::famb
