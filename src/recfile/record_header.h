#pragma once
// The 256-byte header at the start of every record file (.ra2), and the offsets of its
// fields in one place. The file has no magic number: a reader trusts nothing in it and
// takes the file's size from the file system, never from the header.
//
//   0 device type | 4 file length | 8 start time | 12 stop time (seconds since 1970,
//   local) | 16 device name (20) | 36 device address (20) | 56 one | 60 one |
//   64 video block (128: bytes 12..139 of the channel's video record) |
//   192 audio block (32: bytes 8..39 of the channel's audio record) | 224 reserved (32)
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "stream/le_bytes.h"

namespace kw::recfile {

struct RecordHeaderLayout {
  static constexpr std::size_t kSize = 256;
  static constexpr std::size_t kDevType = 0;
  static constexpr std::size_t kFileLength = 4;
  static constexpr std::size_t kStartTime = 8;
  static constexpr std::size_t kStopTime = 12;
  static constexpr std::size_t kDevName = 16;
  static constexpr std::size_t kDevNameSize = 20;
  static constexpr std::size_t kDevAddress = 36;
  static constexpr std::size_t kDevAddressSize = 20;
  static constexpr std::size_t kOne1 = 56;
  static constexpr std::size_t kOne2 = 60;
  static constexpr std::size_t kVideoBlock = 64;
  static constexpr std::size_t kVideoBlockSize = 128;
  static constexpr std::size_t kAudioBlock = 192;
  static constexpr std::size_t kAudioBlockSize = 32;
  static constexpr std::size_t kReserved = 224;

  // Inside the video block.
  static constexpr std::size_t kVideoStandard = 64;
  static constexpr std::size_t kWidth = 68;
  static constexpr std::size_t kHeight = 72;
  static constexpr std::size_t kVideoType = 76;
  static constexpr std::size_t kFrameRate = 84;
  static constexpr std::size_t kBitRate = 96;
  static constexpr std::size_t kTitle = 108;
  static constexpr std::size_t kTitleSize = 40;
  static constexpr std::size_t kTitleItem = 148;
  static constexpr std::size_t kTimeItem = 156;
  static constexpr std::size_t kThirdItem = 164;
  static constexpr std::size_t kRateItem = 172;

  // Inside the audio block.
  static constexpr std::size_t kAudioCodec = 192;
  static constexpr std::size_t kChannels = 196;
  static constexpr std::size_t kSamplesPerSec = 200;
  static constexpr std::size_t kBytesPerSec = 204;
  static constexpr std::size_t kBlockAlign = 208;
  static constexpr std::size_t kBitsPerSample = 212;
  static constexpr std::size_t kAudioExtra = 216;

  // Where the video and audio blocks come from in the channel's records.
  static constexpr std::size_t kVideoCfgFrom = 12;
  static constexpr std::size_t kAudioCfgFrom = 8;
};
using RHL = RecordHeaderLayout;
static_assert(RHL::kDevName + RHL::kDevNameSize == RHL::kDevAddress);
static_assert(RHL::kDevAddress + RHL::kDevAddressSize == RHL::kOne1);
static_assert(RHL::kVideoBlock + RHL::kVideoBlockSize == RHL::kAudioBlock);
static_assert(RHL::kAudioBlock + RHL::kAudioBlockSize == RHL::kReserved);
static_assert(RHL::kReserved + 32 == RHL::kSize);
static_assert(RHL::kRateItem + 8 <= RHL::kAudioBlock);
static_assert(RHL::kTitle + RHL::kTitleSize == RHL::kTitleItem);
static_assert(RHL::kAudioExtra + 8 == RHL::kReserved);

// An overlay item of the video block: font size, hide flag, show flag, colour index,
// X, Y. Drawn only when hide is 0 and show is set.
struct OverlayItem {
  uint8_t fontSize = 0;
  uint8_t hide = 0;
  uint8_t show = 0;
  uint8_t colourIndex = 0;
  int16_t x = 0;
  int16_t y = 0;
};

// Audio codec values of the audio block.
inline constexpr int32_t kAudioPcm = 1;
inline constexpr int32_t kAudioMp3 = 0x50;
inline constexpr int32_t kAudioMp3Alt = 0x55;

class RecordHeader {
 public:
  using Bytes = std::array<uint8_t, RHL::kSize>;

  RecordHeader() = default;
  explicit RecordHeader(std::span<const uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size() && i < RHL::kSize; ++i) bytes_[i] = bytes[i];
  }

  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }

  int32_t I32(std::size_t off) const { return stream::LoadLE<int32_t>(bytes_, off); }
  void SetI32(std::size_t off, int32_t v) { stream::StoreLE<int32_t>(bytes_, off, v); }
  // The low 16 bits of a 32-bit field (channels, block align, bits per sample).
  uint16_t Low16(std::size_t off) const { return stream::LoadLE<uint16_t>(bytes_, off); }

  int32_t DevType() const { return I32(RHL::kDevType); }
  uint32_t FileLength() const { return stream::LoadU32(bytes_, RHL::kFileLength); }
  uint32_t StartTime() const { return stream::LoadU32(bytes_, RHL::kStartTime); }
  uint32_t StopTime() const { return stream::LoadU32(bytes_, RHL::kStopTime); }
  void SetFileLength(uint32_t v) { stream::StoreU32(bytes_, RHL::kFileLength, v); }
  void SetStartTime(uint32_t v) { stream::StoreU32(bytes_, RHL::kStartTime, v); }
  void SetStopTime(uint32_t v) { stream::StoreU32(bytes_, RHL::kStopTime, v); }

  int32_t Width() const { return I32(RHL::kWidth); }
  int32_t Height() const { return I32(RHL::kHeight); }
  int32_t VideoType() const { return I32(RHL::kVideoType); }
  int32_t FrameRate() const { return I32(RHL::kFrameRate); }
  int32_t BitRate() const { return I32(RHL::kBitRate); }
  int32_t AudioCodec() const { return I32(RHL::kAudioCodec); }
  int32_t SamplesPerSec() const { return I32(RHL::kSamplesPerSec); }
  int32_t BytesPerSec() const { return I32(RHL::kBytesPerSec); }
  uint16_t Channels() const { return Low16(RHL::kChannels); }
  uint16_t BlockAlign() const { return Low16(RHL::kBlockAlign); }
  uint16_t BitsPerSample() const { return Low16(RHL::kBitsPerSample); }
  // Sound can be played when both the rate and the sample size are known.
  bool HasSound() const { return SamplesPerSec() != 0 && BitsPerSample() != 0; }

  // A fixed-width text field up to its first NUL.
  std::string Text(std::size_t off, std::size_t size) const {
    std::string s;
    for (std::size_t i = off; i < off + size && i < RHL::kSize && bytes_[i] != 0; ++i)
      s.push_back(static_cast<char>(bytes_[i]));
    return s;
  }
  // Stores text NUL-padded, cut to size bytes.
  void SetText(std::size_t off, std::size_t size, std::string_view text) {
    for (std::size_t i = 0; i < size && off + i < RHL::kSize; ++i)
      bytes_[off + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
  }
  std::string DevName() const { return Text(RHL::kDevName, RHL::kDevNameSize); }
  std::string DevAddress() const { return Text(RHL::kDevAddress, RHL::kDevAddressSize); }
  std::string Title() const { return Text(RHL::kTitle, RHL::kTitleSize); }

  OverlayItem Item(std::size_t off) const {
    OverlayItem it;
    if (off + 8 > RHL::kSize) return it;
    it.fontSize = bytes_[off];
    it.hide = bytes_[off + 1];
    it.show = bytes_[off + 2];
    it.colourIndex = bytes_[off + 3];
    it.x = stream::LoadLE<int16_t>(bytes_, off + 4);
    it.y = stream::LoadLE<int16_t>(bytes_, off + 6);
    return it;
  }

 private:
  Bytes bytes_{};
};

}  // namespace kw::recfile
