/*
 * Builds the configuration block for each supported length by copying records out of the
 * configuration image in a fixed order. kLayouts gives, for each length, the record order and the
 * slot count of per-channel records. Build copies those slots back to back into a zero-filled
 * block, which leaves the last 8 bytes zero. Static asserts check each layout's sizes against its
 * length, so a change of record size in the catalogue stops the build instead of producing a wrong
 * block.
 */
#include "config_block_builder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fama/records/catalogue.h"

namespace kw::sim {
namespace {

using rec::RecordId;

// order has room for 15 ids; only the first count are used.
struct BlockLayout {
  uint32_t length;
  int channels;  // records of each per-channel kind in the block
  std::array<RecordId, 15> order;
  std::size_t count;
};

constexpr BlockLayout kLayouts[] = {
    {3048,
     1,
     {RecordId::NetCfg, RecordId::DevInfo, RecordId::UserCfg, RecordId::AlmCfg, RecordId::RS485Cfg,
      RecordId::DiDoCfg, RecordId::VideoCfg, RecordId::AudioCfg, RecordId::MDCfg,
      RecordId::HideAreaCfg},
     10},
    {4140,
     4,
     {RecordId::NetCfg, RecordId::DevInfo, RecordId::UserCfg, RecordId::AlmCfg, RecordId::RS485Cfg,
      RecordId::DiDoCfg, RecordId::VideoCfg, RecordId::AudioCfg, RecordId::MDCfg,
      RecordId::HideAreaCfg},
     10},
    {5216,
     1,
     {RecordId::NetCfg, RecordId::WifiCfg, RecordId::DevInfo, RecordId::UserCfg, RecordId::AlmCfg,
      RecordId::RS485Cfg, RecordId::DiDoCfg, RecordId::VideoCfg, RecordId::AudioCfg,
      RecordId::MDCfg, RecordId::HideAreaCfg, RecordId::DiskCfg, RecordId::RecCfg, RecordId::FTPCfg,
      RecordId::SMTPCfg},
     15},
};

// Bytes the layout's records take; the block adds 8 reserved bytes at its end.
constexpr std::size_t RecordBytes(const BlockLayout& l) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < l.count; ++i) {
    const auto& r = rec::Info(l.order[i]);
    // A per-channel record counts channels times: a 100-byte per-channel record takes 400 bytes in
    // the four-channel layout.
    n += r.size * (r.perChannel ? static_cast<std::size_t>(l.channels) : 1);
  }
  return n;
}
static_assert(RecordBytes(kLayouts[0]) + 8 == 3048);
static_assert(RecordBytes(kLayouts[1]) + 8 == 4140);
static_assert(RecordBytes(kLayouts[2]) + 8 == 5216);

}  // namespace

std::vector<uint8_t> SequentialConfigBlockBuilder::Build(std::span<const uint8_t> image,
                                                         uint32_t length) const {
  // An image of the wrong size or an unknown length gives an empty block.
  if (image.size() != kCfgImageSize) return {};
  auto layout = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                             [&](const BlockLayout& l) { return l.length == length; });
  if (layout == std::end(kLayouts)) return {};
  std::vector<uint8_t> block(length, 0);
  std::size_t at = 0;
  for (std::size_t i = 0; i < layout->count; ++i) {
    const auto& r = rec::Info(layout->order[i]);
    int slots = r.perChannel ? layout->channels : 1;
    for (int c = 0; c < slots; ++c) {
      // Channel c is read from that channel's own image offset, so each record's channels follow
      // one another. The static asserts keep at from running into the reserved 8 bytes.
      std::memcpy(block.data() + at, image.data() + rec::ImageOffset(r.id, c), r.size);
      at += r.size;
    }
  }
  return block;
}

std::shared_ptr<const ConfigBlockBuilder> DefaultConfigBlockBuilder() {
  // One stateless builder serves the whole process; the local static is initialised once, and C++
  // makes that initialisation thread-safe.
  static const auto builder = std::make_shared<SequentialConfigBlockBuilder>();
  return builder;
}

}  // namespace kw::sim
