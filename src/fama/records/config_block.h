#pragma once
// The full configuration block a device sends after login (command 1081): an 8-byte
// header (uint32 marker 0x99999999, uint32 body length) and a body of concatenated
// records in one of three layouts chosen by the length:
//   3048: NetCfg DevInfo UserCfg AlmCfg RS485Cfg DiDoCfg, 1 x (VideoCfg AudioCfg MDCfg
//         HideAreaCfg) as four runs, 8 reserved bytes
//   4140: the same with 4 records in each per-channel run
//   5216: NetCfg WifiCfg DevInfo UserCfg AlmCfg RS485Cfg DiDoCfg, 1 x VideoCfg, AudioCfg,
//         MDCfg, HideAreaCfg, DiskCfg, 1 x RecCfg, FTPCfg, SMTPCfg, 8 reserved bytes
// Pure functions over spans; the connection that reads the block is elsewhere.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fama/records/catalogue.h"

namespace kw::rec {

enum class BlockLayout { k3048, k4140, k5216 };

inline constexpr uint32_t kConfigBlockMarker = 0x99999999u;
inline constexpr std::size_t kConfigBlockHeaderSize = 8;

// Body length of a layout, and the layout of a body length (nothing for other lengths).
std::size_t BlockBodyLength(BlockLayout layout);
std::optional<BlockLayout> BlockLayoutOfLength(uint32_t length);

// Per-channel records of each kind the layout carries (1 or 4).
int BlockChannels(BlockLayout layout);

// Offset in the body of the first (or only) record of a kind; nothing when the layout
// does not carry it.
std::optional<std::size_t> BlockRecordOffset(BlockLayout layout, RecordId id);

// The body length the 8-byte header announces; nothing for a short header, a wrong
// marker or a length that is none of the three.
std::optional<std::size_t> ParseConfigBlockHeader(std::span<const uint8_t> header);

// Loads a whole block (the 8-byte header followed by exactly the body it announces) into
// the 44528-byte image: the whole-device records at their image offsets, the codec and
// resolution masks of DevInfo completed as the layout requires, and the per-channel
// records of channels 0 .. min(DevInfo channel count, layout channels) - 1. Image areas
// the block does not carry keep their bytes. A wrong marker, an unknown length, a block
// shorter or longer than its header says, or an image of another size: false, and the
// image is unchanged.
bool ApplyConfigBlock(std::span<const uint8_t> block, std::span<uint8_t> image);

// The block (header and body) a device with this image sends in the given layout:
// per-channel records from slots 0 .. layout channels - 1, reserved tail zero. Empty
// when the image is not 44528 bytes.
std::vector<uint8_t> BuildConfigBlock(BlockLayout layout, std::span<const uint8_t> image);

}  // namespace kw::rec
