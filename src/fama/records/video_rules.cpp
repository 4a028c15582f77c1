/*
 * Reads and writes VideoCfg and AudioCfg fields stored as little-endian bytes, and copies the
 * shared video fields between the per-channel VideoCfg blocks of a whole configuration image. Each
 * function checks span lengths (or the exact image size) and argument ranges before any store, so
 * a refused call leaves the bytes as they were. MarkType13Channel works differently: it skips only
 * the record that is too short.
 */
#include "fama/records/video_rules.h"

#include <array>
#include <cstring>

#include "fama/records/audio_cfg.h"
#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "fama/records/standard_ex.h"
#include "fama/records/video_cfg.h"
#include "stream/le_bytes.h"

namespace kw::rec {
namespace {

constexpr int kMaxQuality = 5;
// The only channel that type 13 devices mark with 1; every other channel gets 0.
constexpr int kType13MarkedChannel = 3;

// Fields common to all channels: TV system, width, height, codec (12..27), frame rate
// and I-frame interval (32..39).
struct ByteRange {
  std::size_t offset, size;
};
// Each size runs from the first field's offset to four bytes past the last field's offset, so the
// closing int32 is copied whole. The bytes between codec and frame rate stay per channel.
constexpr std::array<ByteRange, 2> kCommonVideoFields = {{
    {VideoCfg::kTvSystem, VideoCfg::kCodec + 4 - VideoCfg::kTvSystem},
    {VideoCfg::kFrameRate, VideoCfg::kIFrameInterval + 4 - VideoCfg::kFrameRate},
}};

}  // namespace

bool SetMainResolution(std::span<uint8_t> video, int standardEx) {
  const auto size = StandardExSize(standardEx);
  // Both checks come before any store, so a value without a picture size leaves the record
  // untouched.
  if (video.size() < VideoCfg::kSize || !size) return false;
  if (const auto tv = TvSystemOf(standardEx))
    stream::StoreLE<int32_t>(video, VideoCfg::kTvSystem, *tv);
  stream::StoreLE<int32_t>(video, VideoCfg::kWidth, size->width);
  stream::StoreLE<int32_t>(video, VideoCfg::kHeight, size->height);
  return true;
}

std::optional<int32_t> EncodeBitRate(int rateControl, int kbitsOrQuality) {
  if (rateControl == 1) {
    if (kbitsOrQuality < 0 || kbitsOrQuality > kMaxQuality) return std::nullopt;
    return kbitsOrQuality;
  }
  // The cap of INT32_MAX >> 10 (2097151) keeps the shift from overflowing. For example, 2048 kbit
  // gives 2048 << 10 = 2097152.
  if (rateControl != 0 || kbitsOrQuality < 0 || kbitsOrQuality > (INT32_MAX >> 10))
    return std::nullopt;
  return kbitsOrQuality << 10;
}

bool CopyCommonVideoFields(std::span<uint8_t> image, int from, int channels) {
  if (image.size() != kCfgImageSize || from < 0 || from >= kMaxChannels || channels < 0 ||
      channels > kMaxChannels)
    return false;
  const uint8_t* src = image.data() + ImageOffset(RecordId::VideoCfg, from);
  // `from` need not be below `channels`. Channel `from` itself is skipped, and `channels` 0 copies
  // nothing yet still returns true.
  for (int c = 0; c < channels; ++c) {
    if (c == from) continue;
    uint8_t* dst = image.data() + ImageOffset(RecordId::VideoCfg, c);
    for (const ByteRange& r : kCommonVideoFields)
      std::memcpy(dst + r.offset, src + r.offset, r.size);
  }
  return true;
}

bool OsdInsidePicture(std::span<const uint8_t> video) {
  if (video.size() < VideoCfg::kSize) return false;
  const int32_t width = stream::LoadLE<int32_t>(video, VideoCfg::kWidth);
  const int32_t height = stream::LoadLE<int32_t>(video, VideoCfg::kHeight);
  for (std::size_t item : {VideoCfg::kTitleOsd, VideoCfg::kTimeOsd, VideoCfg::kFrameRateOsd}) {
    const int x = stream::LoadLE<int16_t>(video, item + OsdItem::kX);
    const int y = stream::LoadLE<int16_t>(video, item + OsdItem::kY);
    // Bounds are inclusive and coordinates are read as signed 16-bit values. With width 704, X 704
    // passes and X 705 fails.
    if (x < 0 || x > width || y < 0 || y > height) return false;
  }
  return true;
}

void MarkType13Channel(std::span<uint8_t> video, std::span<uint8_t> audio, int devType, int chl) {
  if (devType != 13) return;
  const int32_t mark = chl == kType13MarkedChannel ? 1 : 0;
  // Each record is written only when it is long enough, so an empty span skips just that record.
  if (video.size() >= VideoCfg::kSize)
    stream::StoreLE<int32_t>(video, VideoCfg::kType13Marker, mark);
  if (audio.size() >= AudioCfg::kSize)
    stream::StoreLE<int32_t>(audio, AudioCfg::kType13Marker, mark);
}

int PlayedVideoCodec(std::span<const uint8_t> video, std::span<const uint8_t> devInfo, bool sub) {
  if (video.size() < VideoCfg::kSize || devInfo.size() < DevInfo::kSize) return -1;
  // The sub-stream codec is a single byte, while the main codec is a 32-bit field.
  const int subCodec = video[VideoCfg::kSubCodec];
  if (sub && devInfo[DevInfo::kHasSubStream] != 0 && !VideoTypeName(subCodec).empty())
    return subCodec;
  return stream::LoadLE<int32_t>(video, VideoCfg::kCodec);
}

std::optional<PcmFormat> PcmFormatOf(std::span<const uint8_t> audio) {
  if (audio.size() < AudioCfg::kSize) return std::nullopt;
  return PcmFormat{stream::LoadLE<uint16_t>(audio, AudioCfg::kChannels),
                   stream::LoadLE<uint32_t>(audio, AudioCfg::kSampleRate),
                   stream::LoadLE<uint32_t>(audio, AudioCfg::kAvgBytesPerSec),
                   stream::LoadLE<uint16_t>(audio, AudioCfg::kBlockAlign),
                   stream::LoadLE<uint16_t>(audio, AudioCfg::kBitsPerSample)};
}

}  // namespace kw::rec
