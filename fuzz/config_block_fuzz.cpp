// Configuration blocks from a device, and the records the session reads out of the
// image they fill.
//
// Input: a block as a device sends it (8-byte header, then the body). It is applied as
// it is; then, so that mutated headers still reach the records, its body is applied
// once more under a sound header of the layout its length field names (or, for any
// other length, of the layout chosen by byte 4), cut or zero-filled to that length.
// Building the block again from the image and applying it must leave the image as it
// was.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fama/records/area_rules.h"
#include "fama/records/catalogue.h"
#include "fama/records/config_block.h"
#include "fama/records/dev_info.h"
#include "fama/records/ptz_decoder.h"
#include "fama/records/records.h"
#include "fama/records/standard_ex.h"
#include "fama/records/versions.h"
#include "fama/records/video_cfg.h"
#include "fama/records/video_rules.h"
#include "stream/le_bytes.h"

namespace {

using namespace kw::rec;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::span<const uint8_t> RecordIn(std::span<const uint8_t> image, RecordId id, int chl = 0) {
  return image.subspan(ImageOffset(id, chl), Info(id).size);
}

// What the session and the tools read from an image after a block was applied.
void ReadRecords(const std::vector<uint8_t>& image, BlockLayout layout) {
  for (const RecordInfo& r : kRecords) {
    if (r.imageOffset == kNotCached) continue;
    for (int c = 0; c < (r.perChannel ? BlockChannels(layout) : 1); ++c)
      ToJson(r.id, RecordIn(image, r.id, c));
  }
  const auto devInfo = RecordIn(image, RecordId::DevInfo);
  const std::string_view version = SoftwareVersion(devInfo);
  const int devType = kw::stream::LoadLE<int32_t>(devInfo, DevInfo::kDevType);
  PtzProtocols(RecordIn(image, RecordId::RS485Cfg), version);
  HasWifiPage(version, devInfo[DevInfo::kWireless] != 0);
  BuildsPtzLocally(devType, version);
  MayUploadImage(devType, version);
  UploadDestination(version, "custom.ini");
  const SensitivityScale scale = SensitivityScaleOf(version);
  for (const int s : {scale.min, scale.max}) SensitivityToStored(version, s);
  SensitivityFromStored(version, RecordIn(image, RecordId::MDCfg)[0]);
  ResolutionChoices(devType, kw::stream::LoadLE<uint64_t>(devInfo, DevInfo::kResolutionMask));

  kw::CfgImageCopy copy;
  Check(copy.Assign(image));
  for (int c = 0; c < BlockChannels(layout); ++c) {
    const auto video = RecordIn(image, RecordId::VideoCfg, c);
    PlayedVideoCodec(video, devInfo, false);
    PlayedVideoCodec(video, devInfo, true);
    OsdInsidePicture(video);
    PcmFormatOf(RecordIn(image, RecordId::AudioCfg, c));
    ShownResolution(devType, kw::stream::LoadLE<int32_t>(video, VideoCfg::kWidth));
    PtzDecoderOf(copy, c);
    // What a set does to the records read: finishing them must stay inside them.
    std::vector<uint8_t> md(RecordIn(image, RecordId::MDCfg, c).begin(),
                            RecordIn(image, RecordId::MDCfg, c).end());
    Check(FinishMDCfg(md));
    std::vector<uint8_t> hide(RecordIn(image, RecordId::HideAreaCfg, c).begin(),
                              RecordIn(image, RecordId::HideAreaCfg, c).end());
    Check(FinishHideAreaCfg(hide));
  }
  std::vector<uint8_t> all = image;
  CopyCommonVideoFields(all, 0, BlockChannels(layout));
}

void ApplyWhole(std::span<const uint8_t> block, BlockLayout layout) {
  std::vector<uint8_t> image(kw::kCfgImageSize, 0);
  Check(ApplyConfigBlock(block, image));
  ReadRecords(image, layout);
  // The same image sent back as a block of its layout fills it with the same bytes.
  std::vector<uint8_t> again = image;
  Check(ApplyConfigBlock(BuildConfigBlock(layout, image), again) && again == image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  std::vector<uint8_t> image(kw::kCfgImageSize, 0xA5);
  const std::vector<uint8_t> before = image;
  const auto length = ParseConfigBlockHeader(in);
  const bool applied = ApplyConfigBlock(in, image);
  Check(applied == (length && size == kConfigBlockHeaderSize + *length));
  if (!applied) Check(image == before);
  if (size < kConfigBlockHeaderSize) return 0;

  const auto named = BlockLayoutOfLength(kw::stream::LoadLE<uint32_t>(in, 4));
  const BlockLayout layout = named ? *named : static_cast<BlockLayout>(in[4] % 3);
  std::vector<uint8_t> block(kConfigBlockHeaderSize + BlockBodyLength(layout), 0);
  kw::stream::StoreLE<uint32_t>(block, 0, kConfigBlockMarker);
  kw::stream::StoreLE<uint32_t>(block, 4, static_cast<uint32_t>(BlockBodyLength(layout)));
  const auto body = in.subspan(kConfigBlockHeaderSize);
  std::copy_n(body.begin(), std::min(body.size(), block.size() - kConfigBlockHeaderSize),
              block.begin() + kConfigBlockHeaderSize);
  ApplyWhole(block, layout);
  return 0;
}
