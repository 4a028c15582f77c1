/*
 * Converts between a device's configuration block and the fixed-size configuration image. A block
 * is a header holding a marker and a body length, and that length alone selects one of three body
 * formats. Each format is a fixed sequence of records followed by 8 reserved bytes.
 * ApplyConfigBlock copies a block's records into their image slots and fills in the DevInfo masks
 * its layout implies, and BuildConfigBlock does the reverse for a chosen layout. Body offsets are
 * computed from the part lists, and static asserts pin them to the offsets devices use.
 */
#include "fama/records/config_block.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fama/records/dev_info.h"
#include "stream/le_bytes.h"

namespace kw::rec {
namespace {

// The records of a layout in the order they follow each other in the body; a
// per-channel kind takes `channels` consecutive records.
struct BlockFormat {
  BlockLayout layout;
  uint32_t length;
  int channels;
  std::span<const RecordId> parts;
};

// These bytes follow the last record in every body; they count toward the length but are never
// copied.
constexpr std::size_t kReservedTail = 8;

constexpr std::array k3048Parts = {
    RecordId::NetCfg,   RecordId::DevInfo,     RecordId::UserCfg,  RecordId::AlmCfg,
    RecordId::RS485Cfg, RecordId::DiDoCfg,     RecordId::VideoCfg, RecordId::AudioCfg,
    RecordId::MDCfg,    RecordId::HideAreaCfg,
};
constexpr std::array k5216Parts = {
    RecordId::NetCfg,   RecordId::WifiCfg,  RecordId::DevInfo,     RecordId::UserCfg,
    RecordId::AlmCfg,   RecordId::RS485Cfg, RecordId::DiDoCfg,     RecordId::VideoCfg,
    RecordId::AudioCfg, RecordId::MDCfg,    RecordId::HideAreaCfg, RecordId::DiskCfg,
    RecordId::RecCfg,   RecordId::FTPCfg,   RecordId::SMTPCfg,
};

// The array index must equal the enum value, since FormatOf indexes by it, and FormatsAddUp checks
// this. The 4140 format is the 3048 list with four channels for each per-channel record.
constexpr std::array<BlockFormat, 3> kFormats = {{
    {BlockLayout::k3048, 3048, 1, k3048Parts},
    {BlockLayout::k4140, 4140, 4, k3048Parts},
    {BlockLayout::k5216, 5216, 1, k5216Parts},
}};

constexpr const BlockFormat& FormatOf(BlockLayout layout) {
  return kFormats[static_cast<std::size_t>(layout)];
}

constexpr std::size_t PartBytes(const BlockFormat& f, RecordId id) {
  const RecordInfo& r = Info(id);
  return r.size * (r.perChannel ? static_cast<std::size_t>(f.channels) : 1);
}

// Sums the sizes of the parts before id. In the 3048 format, AlmCfg follows NetCfg, DevInfo and
// UserCfg, so it starts at 372 + 180 + 1048 = 1600. Returns nothing when the format lacks the
// record.
constexpr std::optional<std::size_t> OffsetIn(const BlockFormat& f, RecordId id) {
  std::size_t at = 0;
  for (RecordId part : f.parts) {
    if (part == id) return at;
    at += PartBytes(f, part);
  }
  return std::nullopt;
}

// Each length must equal its parts plus the tail. For 3048, the ten records take 3040 bytes. The
// 4140 body adds three more channels of the four per-channel records, 3 * 364 = 1092 bytes.
constexpr bool FormatsAddUp() {
  for (std::size_t i = 0; i < kFormats.size(); ++i) {
    const BlockFormat& f = kFormats[i];
    if (static_cast<std::size_t>(f.layout) != i) return false;
    std::size_t total = kReservedTail;
    for (RecordId part : f.parts) total += PartBytes(f, part);
    if (total != f.length) return false;
  }
  return true;
}
static_assert(FormatsAddUp());
// Offsets devices use, as a cross-check of the part lists.
static_assert(*OffsetIn(kFormats[0], RecordId::AlmCfg) == 1600);
static_assert(*OffsetIn(kFormats[0], RecordId::DiDoCfg) == 2148);
static_assert(*OffsetIn(kFormats[1], RecordId::VideoCfg) == 2676);
static_assert(*OffsetIn(kFormats[1], RecordId::AudioCfg) == 2676 + 4 * 148);
static_assert(*OffsetIn(kFormats[2], RecordId::WifiCfg) == 372);
static_assert(*OffsetIn(kFormats[2], RecordId::VideoCfg) == 2876);
static_assert(*OffsetIn(kFormats[2], RecordId::DiskCfg) == 3240);
static_assert(*OffsetIn(kFormats[2], RecordId::RecCfg) == 4128);
static_assert(*OffsetIn(kFormats[2], RecordId::FTPCfg) == 4388);
static_assert(*OffsetIn(kFormats[2], RecordId::SMTPCfg) == 4708);

// DevInfo masks a layout implies: the older layouts carry no masks, the newest may
// leave them 0.
constexpr uint64_t kResolutionMaskBasic =
    6370;  // P720x576 P352x288 P176x144 N720x480 N352x240 N176x120
constexpr uint64_t kResolutionMaskFourChannel = 2210;  // P720x576 P352x288 N720x480 N352x240
constexpr uint32_t kCodecMpeg4 = 1;
constexpr uint32_t kCodecH264 = 4;

// The two older layouts overwrite the codec and resolution masks outright. The newest fills each
// mask only when the device left it 0.
void CompleteDevInfo(BlockLayout layout, std::span<uint8_t> devInfo) {
  switch (layout) {
    case BlockLayout::k3048:
      stream::StoreLE<uint32_t>(devInfo, DevInfo::kCodecMask, kCodecMpeg4);
      stream::StoreLE<uint64_t>(devInfo, DevInfo::kResolutionMask, kResolutionMaskBasic);
      break;
    case BlockLayout::k4140:
      stream::StoreLE<uint32_t>(devInfo, DevInfo::kCodecMask, kCodecH264);
      stream::StoreLE<uint64_t>(devInfo, DevInfo::kResolutionMask, kResolutionMaskFourChannel);
      break;
    case BlockLayout::k5216:
      if (stream::LoadLE<uint32_t>(devInfo, DevInfo::kCodecMask) == 0)
        stream::StoreLE<uint32_t>(devInfo, DevInfo::kCodecMask, kCodecMpeg4 | kCodecH264);
      if (stream::LoadLE<uint64_t>(devInfo, DevInfo::kResolutionMask) == 0)
        stream::StoreLE<uint64_t>(devInfo, DevInfo::kResolutionMask, kResolutionMaskBasic);
      break;
  }
}

}  // namespace

std::size_t BlockBodyLength(BlockLayout layout) {
  return FormatOf(layout).length;
}

std::optional<BlockLayout> BlockLayoutOfLength(uint32_t length) {
  for (const BlockFormat& f : kFormats)
    if (f.length == length) return f.layout;
  return std::nullopt;
}

int BlockChannels(BlockLayout layout) {
  return FormatOf(layout).channels;
}

std::optional<std::size_t> BlockRecordOffset(BlockLayout layout, RecordId id) {
  return OffsetIn(FormatOf(layout), id);
}

std::optional<std::size_t> ParseConfigBlockHeader(std::span<const uint8_t> header) {
  if (header.size() < kConfigBlockHeaderSize) return std::nullopt;
  if (stream::LoadLE<uint32_t>(header, 0) != kConfigBlockMarker) return std::nullopt;
  const uint32_t length = stream::LoadLE<uint32_t>(header, 4);
  // An unknown length is refused, so any returned length names a layout.
  if (!BlockLayoutOfLength(length)) return std::nullopt;
  return length;
}

bool ApplyConfigBlock(std::span<const uint8_t> block, std::span<uint8_t> image) {
  if (image.size() != kCfgImageSize) return false;
  const auto length = ParseConfigBlockHeader(block);
  if (!length || block.size() != kConfigBlockHeaderSize + *length) return false;
  // This lookup cannot fail, since ParseConfigBlockHeader has already accepted the length.
  const BlockFormat& f = FormatOf(*BlockLayoutOfLength(static_cast<uint32_t>(*length)));
  const auto body = block.subspan(kConfigBlockHeaderSize);

  // The shared records go first, so the image's DevInfo is in place and completed before its
  // channel count is read below.
  for (RecordId id : f.parts) {
    if (Info(id).perChannel) continue;
    const std::size_t size = Info(id).size;
    std::memcpy(image.data() + ImageOffset(id), body.data() + *OffsetIn(f, id), size);
  }
  const auto devInfo = image.subspan(ImageOffset(RecordId::DevInfo), DevInfo::kSize);
  CompleteDevInfo(f.layout, devInfo);

  // The device's channel count is capped by the format's. A 4140 block from a device reporting 8
  // channels fills slots 0..3, and a count of 0 or below copies nothing. Slots past the count keep
  // their earlier image bytes.
  const int channels = std::min(stream::LoadLE<int32_t>(devInfo, DevInfo::kChannels), f.channels);
  for (RecordId id : f.parts) {
    if (!Info(id).perChannel) continue;
    const std::size_t size = Info(id).size;
    // Channel c's record sits at its part offset plus c * size. VideoCfg channel 2 of a 4140 body
    // is at 2676 + 2 * 148 = 2972 and goes to image offset 2876 + 2 * 148.
    for (int c = 0; c < channels; ++c)
      std::memcpy(image.data() + ImageOffset(id, c),
                  body.data() + *OffsetIn(f, id) + size * static_cast<std::size_t>(c), size);
  }
  return true;
}

std::vector<uint8_t> BuildConfigBlock(BlockLayout layout, std::span<const uint8_t> image) {
  if (image.size() != kCfgImageSize) return {};
  const BlockFormat& f = FormatOf(layout);
  // The body starts zeroed, so the reserved tail goes out as zeros.
  std::vector<uint8_t> block(kConfigBlockHeaderSize + f.length, 0);
  stream::StoreLE<uint32_t>(block, 0, kConfigBlockMarker);
  stream::StoreLE<uint32_t>(block, 4, f.length);
  uint8_t* body = block.data() + kConfigBlockHeaderSize;
  for (RecordId id : f.parts) {
    const RecordInfo& r = Info(id);
    // Unlike ApplyConfigBlock, this writes every channel slot of the format, whatever channel
    // count the device reports.
    const int slots = r.perChannel ? f.channels : 1;
    for (int c = 0; c < slots; ++c)
      std::memcpy(body + *OffsetIn(f, id) + r.size * static_cast<std::size_t>(c),
                  image.data() + ImageOffset(id, c), r.size);
  }
  return block;
}

}  // namespace kw::rec
