#pragma once
// Conversion between a family-B device's twelve configuration blocks and the
// configuration records of the play object's configuration image (channel 0 of the
// per-channel records), and the corrections applied to what a device reports.
//
// The conversions work on the blocks as last read: every range of a block that is not
// converted (the carried ranges, the read-only version texts, TC2Extra) keeps its bytes.
// An image shorter than the 44528-byte configuration image is not converted at all: the
// functions then change neither the image nor the blocks.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "famb/block_table.h"

namespace kw::famb {

// Fills the records from the blocks. Schedules the device keeps on a day code other than
// 9 (TC2AlarmIn's, and TC2Motion's entry 0) are replaced in the blocks by the whole-day
// schedule; true when any was replaced (the blocks must then be stored on the device).
bool BlocksToRecords(DeviceBlocks& blocks, std::span<uint8_t> image);

// TC2Encode offset 24 above 25 becomes 25; true when it changed. Called as soon as
// TC2Encode is read, before BlocksToRecords, so that the records hold the corrected value
// (VideoCfg offset 36) and the next write does not send the old one back.
bool CorrectEncode(DeviceBlocks& blocks);

// Motion detection on with an area whose right or bottom is 0 watches nothing: detection
// is switched off, the cells and the area are cleared in the block and MDCfg's area 0 is
// set to 0, 0, 0, 0 in the image. True when it changed.
bool CorrectMotionArea(DeviceBlocks& blocks, std::span<uint8_t> image);

struct BlocksWritten {
  // UserCfg entries that found no free slot of their group (ten system users, ten guests)
  // and were left out of TC2Users.
  int usersLeftOut = 0;
};

// Converts the records back into the blocks. It also changes the image as the device
// will hold it: HideAreaCfg's active flag 1 becomes -1, and RS485Cfg's PTZ entry 0 gets
// protocol 1 and speed 50.
BlocksWritten RecordsToBlocks(std::span<uint8_t> image, DeviceBlocks& blocks);

// The single conversions, for the session's own use and the tests.

// MDCfg sensitivity (0..160, 0 most sensitive) from the device's 0..100 and back. The
// read is the inverse of the write: reading a device value and writing it back gives the
// same value for every device value 0..100. Rounding halves to even.
int SensitivityFromDevice(int device);
int SensitivityToDevice(int stored);

// Quality level 0..5 of VideoCfg from the device's quality value, and back.
int QualityLevelOf(int32_t deviceQuality);
int32_t DeviceQualityOf(int32_t level);

// The MAC text of NetCfg read by position: byte i is the hexadecimal pair at 3i, 3i + 1,
// with a ':' before it for i > 0; a missing or malformed pair gives 0.
std::array<uint8_t, 6> ParseMac(std::string_view text);

}  // namespace kw::famb
