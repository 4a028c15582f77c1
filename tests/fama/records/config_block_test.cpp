// The full configuration block in its three layouts, loaded into the image and built
// from it.
#include "fama/records/config_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fama/records/dev_info.h"
#include "stream/le_bytes.h"

namespace kw::rec {
namespace {

// An image whose every record slot holds its own pattern, with channel count `channels`
// in DevInfo and the given masks.
std::vector<uint8_t> PatternImage(int channels, uint32_t codecs = 0, uint64_t resolutions = 0) {
  std::vector<uint8_t> image(kCfgImageSize);
  // Byte i holds (31i + i/251) mod 256, so byte 1 is 31 and byte 251 is 102; a record copied from
  // any other offset would almost surely differ from the source slot.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + i / 251);
  // DevInfo is overwritten after the fill, so the builder sees a real channel count and the given
  // masks instead of pattern bytes.
  const auto devInfo = std::span(image).subspan(ImageOffset(RecordId::DevInfo), DevInfo::kSize);
  stream::StoreLE<int32_t>(devInfo, DevInfo::kChannels, channels);
  stream::StoreLE<uint32_t>(devInfo, DevInfo::kCodecMask, codecs);
  stream::StoreLE<uint64_t>(devInfo, DevInfo::kResolutionMask, resolutions);
  return image;
}

// Compares only one record slot, Info(id).size bytes at ImageOffset(id, chl), so b must be at
// least as long as a up to that slot.
bool SameRecord(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, RecordId id,
                int chl = 0) {
  const auto at = static_cast<std::ptrdiff_t>(ImageOffset(id, chl));
  return std::equal(a.begin() + at, a.begin() + at + static_cast<std::ptrdiff_t>(Info(id).size),
                    b.begin() + at);
}

// channelsCopied is how many per-channel slots the layout is expected to carry for a device
// reporting deviceChannels, as the cases below set it.
struct LayoutCase {
  BlockLayout layout;
  int deviceChannels;
  int channelsCopied;
  bool carriesWifiAndStorage;
};

class BlockLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BlockLayouts, BuildThenApplyCopiesWhatTheLayoutCarries) {
  const LayoutCase c = GetParam();
  const auto source = PatternImage(c.deviceChannels, 0, 0);
  const auto block = BuildConfigBlock(c.layout, source);
  // A built block is an 8-byte header followed by the layout's body.
  ASSERT_EQ(block.size(), 8 + BlockBodyLength(c.layout));

  // The destination starts as 0x5A everywhere and is kept as a copy, so slots the block does not
  // carry can be shown unchanged.
  std::vector<uint8_t> image(kCfgImageSize, 0x5A);
  const auto untouched = image;
  ASSERT_TRUE(ApplyConfigBlock(block, image));

  // These single records are expected from every layout.
  for (RecordId id : {RecordId::NetCfg, RecordId::UserCfg, RecordId::AlmCfg, RecordId::RS485Cfg,
                      RecordId::DiDoCfg})
    EXPECT_TRUE(SameRecord(image, source, id)) << Info(id).name;
  // Wifi, disk, FTP and SMTP records come through only where carriesWifiAndStorage is set;
  // otherwise the 0x5A bytes must remain.
  for (RecordId id : {RecordId::WifiCfg, RecordId::DiskCfg, RecordId::FTPCfg, RecordId::SMTPCfg})
    EXPECT_TRUE(SameRecord(image, c.carriesWifiAndStorage ? source : untouched, id))
        << Info(id).name;

  for (RecordId id : {RecordId::VideoCfg, RecordId::AudioCfg, RecordId::MDCfg,
                      RecordId::HideAreaCfg, RecordId::RecCfg}) {
    // RecCfg is per-channel but travels only with the wifi and storage layout; the other four
    // per-channel records travel in every layout.
    const bool carried = id != RecordId::RecCfg || c.carriesWifiAndStorage;
    for (int chl = 0; chl < kMaxChannels; ++chl) {
      // Slots at or above channelsCopied stay untouched, e.g. k4140 from a 16-channel device fills
      // slots 0 to 3 only.
      const bool copied = carried && chl < c.channelsCopied;
      EXPECT_TRUE(SameRecord(image, copied ? source : untouched, id, chl))
          << Info(id).name << " slot " << chl;
    }
  }
  // The reserved tail of the image is never written.
  EXPECT_TRUE(std::equal(image.end() - 8, image.end(), untouched.end() - 8));
}

// k4140 copies min(channels, 4) slots, with 0 channels copying none, while k3048 and k5216 copy
// one slot whatever the device reports.
INSTANTIATE_TEST_SUITE_P(Layouts, BlockLayouts,
                         ::testing::Values(LayoutCase{BlockLayout::k3048, 1, 1, false},
                                           LayoutCase{BlockLayout::k3048, 4, 1, false},
                                           LayoutCase{BlockLayout::k4140, 4, 4, false},
                                           LayoutCase{BlockLayout::k4140, 2, 2, false},
                                           LayoutCase{BlockLayout::k4140, 16, 4, false},
                                           LayoutCase{BlockLayout::k4140, 0, 0, false},
                                           LayoutCase{BlockLayout::k5216, 1, 1, true},
                                           LayoutCase{BlockLayout::k5216, 8, 1, true}));

TEST(ConfigBlock, FourChannelBlockPlacesVideoRecordsByBlockOffset) {
  // A hand-made 4140-byte block: channel c's VideoCfg starts at body offset 2676 + 148c.
  std::vector<uint8_t> block(8 + 4140, 0);
  stream::StoreLE<uint32_t>(block, 0, 0x99999999u);
  // The header holds 0x99999999 at offset 0 and the body length, here 4140, at offset 4.
  stream::StoreLE<uint32_t>(block, 4, 4140);
  stream::StoreLE<int32_t>(block, 8 + 372 + DevInfo::kChannels, 4);  // DevInfo at body offset 372
  // Byte 16 of channel c's VideoCfg is marked 0xC0 + c; for c = 2 that is block byte 8 + 2676 +
  // 296 + 16 = 2996.
  for (int c = 0; c < 4; ++c)
    block[8 + 2676 + 148 * static_cast<std::size_t>(c) + 16] = static_cast<uint8_t>(0xC0 + c);
  std::vector<uint8_t> image(kCfgImageSize, 0);
  ASSERT_TRUE(ApplyConfigBlock(block, image));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(image[ImageOffset(RecordId::VideoCfg, c) + 16], 0xC0 + c);
  // The block carries four video slots, so the fifth image slot keeps its zero.
  EXPECT_EQ(image[ImageOffset(RecordId::VideoCfg, 4) + 16], 0);
  EXPECT_EQ(BlockRecordOffset(BlockLayout::k4140, RecordId::VideoCfg), 2676u);
  // Four channels of 148, 48 and 96 bytes precede HideAreaCfg: 2676 + 4 × 292 = 3844.
  EXPECT_EQ(BlockRecordOffset(BlockLayout::k4140, RecordId::HideAreaCfg),
            2676u + 4 * (148 + 48 + 96));
  // A record a layout does not carry has no block offset.
  EXPECT_EQ(BlockRecordOffset(BlockLayout::k3048, RecordId::WifiCfg), std::nullopt);
}

TEST(ConfigBlock, DevInfoMasksAreCompletedByLayout) {
  struct Case {
    BlockLayout layout;
    uint32_t codecsSent;
    uint64_t resolutionsSent;
    uint32_t codecs;
    uint64_t resolutions;
  };
  // The masks read back come from the layout: k3048 and k4140 replace the sent masks even when
  // non-zero, and k5216 fills in only empty ones.
  const Case cases[] = {
      {BlockLayout::k3048, 7, 1, 1, 6370},                 // always MPEG4, basic sizes
      {BlockLayout::k4140, 7, 1, 4, 2210},                 // always H264, four sizes
      {BlockLayout::k5216, 0, 0, 5, 6370},                 // empty masks completed
      {BlockLayout::k5216, 2, 1ull << 40, 2, 1ull << 40},  // a mask above bit 31 counts as set
  };
  for (const Case& c : cases) {
    const auto block = BuildConfigBlock(c.layout, PatternImage(1, c.codecsSent, c.resolutionsSent));
    std::vector<uint8_t> image(kCfgImageSize, 0);
    ASSERT_TRUE(ApplyConfigBlock(block, image));
    const auto devInfo = std::span<const uint8_t>(image).subspan(ImageOffset(RecordId::DevInfo));
    EXPECT_EQ(stream::LoadLE<uint32_t>(devInfo, DevInfo::kCodecMask), c.codecs);
    EXPECT_EQ(stream::LoadLE<uint64_t>(devInfo, DevInfo::kResolutionMask), c.resolutions);
  }
}

TEST(ConfigBlock, BadBlocksLeaveTheImageUnchanged) {
  const auto good = BuildConfigBlock(BlockLayout::k3048, PatternImage(1));
  auto wrongMarker = good;
  wrongMarker[0] = 0x98;
  auto unknownLength = good;
  // 3049 is not a known body length; the extra byte keeps the block's size matching its header, so
  // only the value is wrong.
  stream::StoreLE<uint32_t>(unknownLength, 4, 3049);
  unknownLength.push_back(0);
  // Announces 3048 body bytes but holds 2000.
  const std::vector<uint8_t> truncated(good.begin(), good.begin() + 8 + 2000);
  auto overlong = good;
  overlong.push_back(0);
  const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 8);
  const std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 7);

  using Bytes = std::vector<uint8_t>;
  for (const Bytes* bad : std::initializer_list<const Bytes*>{
           &wrongMarker, &unknownLength, &truncated, &overlong, &headerOnly, &shortHeader}) {
    std::vector<uint8_t> image(kCfgImageSize, 0x11);
    EXPECT_FALSE(ApplyConfigBlock(*bad, image)) << bad->size();
    // Every rejection must come before the first write, leaving all bytes at 0x11.
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0x11; }));
  }
  // An image one byte short of kCfgImageSize is refused both ways: apply fails and build returns
  // an empty block.
  std::vector<uint8_t> smallImage(kCfgImageSize - 1, 0x11);
  EXPECT_FALSE(ApplyConfigBlock(good, smallImage));
  EXPECT_TRUE(BuildConfigBlock(BlockLayout::k5216, smallImage).empty());
}

TEST(ConfigBlock, HeaderAnnouncesTheBodyLength) {
  for (uint32_t length : {3048u, 4140u, 5216u}) {
    std::vector<uint8_t> header(8);
    stream::StoreLE<uint32_t>(header, 0, 0x99999999u);
    stream::StoreLE<uint32_t>(header, 4, length);
    EXPECT_EQ(ParseConfigBlockHeader(header), length);
    // The whole block size (length + 8) in the length field is rejected; only the three body
    // lengths parse.
    stream::StoreLE<uint32_t>(header, 4, length + 8);
    EXPECT_EQ(ParseConfigBlockHeader(header), std::nullopt);
  }
}

}  // namespace
}  // namespace kw::rec
