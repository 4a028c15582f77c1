#pragma once
// How VideoCfg and AudioCfg records are written from user settings, and what the
// session reads from them. All functions take whole records (or the whole image) and
// return false without writing when a span is too short or a value does not fit.
#include <cstdint>
#include <optional>
#include <span>

namespace kw::rec {

// Main stream resolution: width and height from the value's name and the TV system
// (1 for values 1..6, 0 for 7..12, left as it was otherwise). False for a value without
// a picture size.
bool SetMainResolution(std::span<uint8_t> video, int standardEx);

// Bit rate field of a rate control: kilobits x 1024 for constant bit rate (0), the quality
// level 0..5 for constant quality (1). Nothing for values that do not fit.
std::optional<int32_t> EncodeBitRate(int rateControl, int kbitsOrQuality);

// The fields every channel shares (TV system, width, height, codec, frame rate, I-frame
// interval) copied from channel `from` into channels 0..channels-1 of the image.
bool CopyCommonVideoFields(std::span<uint8_t> image, int from, int channels);

// Whether the title, time and frame-rate OSD items lie inside the main picture:
// X within 0..width and Y within 0..height. A record failing this is not sent.
bool OsdInsidePicture(std::span<const uint8_t> video);

// Type 13 devices get a channel marker before a VideoCfg or AudioCfg set: 1 for
// channel 3, 0 for the others. Other types are left alone.
void MarkType13Channel(std::span<uint8_t> video, std::span<uint8_t> audio, int devType, int chl);

// The codec (TVideoType value) of the stream a channel plays: with sub, the sub-stream
// codec of the VideoCfg record when the DevInfo record says the device has a sub-stream
// and the value names a codec; otherwise the main stream codec. A device without a
// sub-stream sends its main stream whatever was asked. -1 when a record is too short.
int PlayedVideoCodec(std::span<const uint8_t> video, std::span<const uint8_t> devInfo, bool sub);

// AudioCfg codec values.
inline constexpr int kAudioCodecPcm = 1;
inline constexpr int kAudioCodecMp3 = 80;
inline constexpr int kAudioCodecMp3Alt = 85;  // shown as MP3 as well
constexpr bool IsMp3Codec(int codec) {
  return codec == kAudioCodecMp3 || codec == kAudioCodecMp3Alt;
}

// The PCM format of the decoded sound (low 16 bits of the 16-bit fields).
struct PcmFormat {
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  bool operator==(const PcmFormat&) const = default;
};
std::optional<PcmFormat> PcmFormatOf(std::span<const uint8_t> audio);

}  // namespace kw::rec
