/*
 * Maps a record header onto output streams: ContainerFor picks the container from the path's
 * extension, MuxerName names its libavformat muxer, and ChooseVideo and ChooseAudio turn the
 * header's fields into VideoTrack and AudioTrack values for that container. FillVideo and
 * FillAudio then copy those values into a stream's AVCodecParameters, and AudioSamples gives each
 * audio payload's length in samples from the chosen track. The Choose step comes first: the Fill
 * functions copy only what it set.
 */
#include "recfile/convert_streams.h"

#include <algorithm>
#include <cctype>

#include "media/avdecode_codecs.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/macros.h>
}

namespace kw::recfile {
namespace {

// Case-insensitive suffix test; a path shorter than the extension never matches. Each char goes
// through tolower as unsigned char, which keeps negative chars out of tolower's domain.
bool EndsWith(std::string_view path, std::string_view ext) {
  if (path.size() < ext.size()) return false;
  return std::equal(ext.begin(), ext.end(), path.end() - static_cast<std::ptrdiff_t>(ext.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// The record header's video types.
constexpr int32_t kTypeMpeg4 = 0;
constexpr int32_t kTypeMjpeg = 1;
constexpr int32_t kTypeH264 = 2;

// A header rate above this, or zero or below, counts as unusable: VideoTrack keeps its default
// rate and fpsGuessed is set.
constexpr int kMaxFrameRate = 1000;

// Defaults for an audio block left empty, so that an AVI still gets a valid (empty)
// audio stream.
constexpr int kDefaultSampleRate = 8000;
constexpr int kDefaultChannels = 1;
constexpr int kDefaultBits = 16;

constexpr uint32_t kWaveTagPcm = 1;
constexpr uint32_t kWaveTagMp3 = 0x55;

// 8-bit PCM is unsigned and wider widths are signed little-endian; any other width gives
// AV_CODEC_ID_NONE, which ChooseAudio treats as sound it cannot label.
AVCodecID PcmCodec(int bits) {
  switch (bits) {
    case 8:
      return AV_CODEC_ID_PCM_U8;
    case 16:
      return AV_CODEC_ID_PCM_S16LE;
    case 24:
      return AV_CODEC_ID_PCM_S24LE;
    case 32:
      return AV_CODEC_ID_PCM_S32LE;
    default:
      return AV_CODEC_ID_NONE;
  }
}

}  // namespace

Container ContainerFor(std::string_view path) {
  if (EndsWith(path, ".mp4")) return Container::kMp4;
  if (EndsWith(path, ".mkv")) return Container::kMkv;
  return Container::kAvi;
}

const char* MuxerName(Container c) {
  switch (c) {
    case Container::kMp4:
      return "mp4";
    case Container::kMkv:
      return "matroska";
    case Container::kAvi:
      break;
  }
  return "avi";
}

VideoTrack ChooseVideo(const RecordHeader& h, Container c) {
  VideoTrack v;
  // Negative header sizes are clamped to 0.
  v.width = std::max(0, h.Width());
  v.height = std::max(0, h.Height());
  const int32_t fps = h.FrameRate();
  if (fps > 0 && fps <= kMaxFrameRate) {
    v.fps = fps;
  } else {
    v.fpsGuessed = true;
  }
  switch (h.VideoType()) {
    case kTypeH264:
      v.codec = AV_CODEC_ID_H264;
      v.tag = MKTAG('H', '2', '6', '4');
      break;
    case kTypeMjpeg:
      v.codec = AV_CODEC_ID_MJPEG;
      v.tag = MKTAG('M', 'J', 'P', 'G');
      break;
    case kTypeMpeg4:
    default:
      v.codec = AV_CODEC_ID_MPEG4;
      v.tag = MKTAG('D', 'I', 'V', 'X');
      break;
  }
  // Only AVI uses the four-character code; MP4 and Matroska get 0 so their muxer picks its own
  // tag.
  if (c != Container::kAvi) v.tag = 0;
  return v;
}

AudioTrack ChooseAudio(const RecordHeader& h, Container c) {
  AudioTrack a;
  const int32_t codec = h.AudioCodec();
  const bool mp3 = codec == kAudioMp3 || codec == kAudioMp3Alt;
  const bool pcm = media::IsPcmAudio(codec) && PcmCodec(h.BitsPerSample()) != AV_CODEC_ID_NONE;
  // Usable only with a positive rate, at least one channel, and either MP3 or PCM at a width
  // PcmCodec knows.
  const bool known = h.SamplesPerSec() > 0 && h.Channels() > 0 && (mp3 || pcm);
  if (!known) {
    // An AVI always has its audio stream; without a codec it can label it stays empty.
    a.note = "the audio block names no sound this converter can label; audio left out";
    // MP4 and Matroska get no audio stream at all: present stays false.
    if (c != Container::kAvi) return a;
    a.present = true;
    a.codec = AV_CODEC_ID_PCM_S16LE;
    a.tag = kWaveTagPcm;
    // The empty AVI stream is labelled 16-bit PCM, keeping the header's rate and channels where
    // positive; e.g. rate 0 with 2 channels gives 8000 Hz, blockAlign 4 and bitRate 8000*4*8 =
    // 256000. writable stays false, so no payload is written.
    a.sampleRate = h.SamplesPerSec() > 0 ? h.SamplesPerSec() : kDefaultSampleRate;
    a.channels = h.Channels() > 0 ? h.Channels() : kDefaultChannels;
    a.bits = kDefaultBits;
    a.blockAlign = a.channels * a.bits / 8;
    a.bitRate = int64_t{a.sampleRate} * a.blockAlign * 8;
    return a;
  }
  a.present = a.writable = true;
  a.sampleRate = h.SamplesPerSec();
  a.channels = h.Channels();
  a.bits = h.BitsPerSample();
  if (pcm) {
    if (c == Container::kMp4) {
      a.present = a.writable = false;
      a.note = "PCM sound is left out of MP4 (many players refuse it); use .mkv or .avi";
      return a;
    }
    a.codec = PcmCodec(a.bits);
    a.tag = c == Container::kAvi ? kWaveTagPcm : 0;
    const int whole = a.channels * a.bits / 8;
    // The header's alignment is kept only when it covers a whole sample frame: 2 channels of 16
    // bits give whole = 4, so a header value of 2 becomes 4 while 8 stays 8.
    a.blockAlign = h.BlockAlign() >= whole && whole > 0 ? h.BlockAlign() : whole;
    a.bitRate = int64_t{a.sampleRate} * a.blockAlign * 8;
  } else {
    a.codec = AV_CODEC_ID_MP3;
    a.tag = c == Container::kAvi ? kWaveTagMp3 : 0;
    a.blockAlign = h.BlockAlign();
    // A negative bytes-per-second counts as 0.
    a.bitRate = int64_t{std::max(0, h.BytesPerSec())} * 8;
    // MPEG-1 layer III below 32 kHz is MPEG-2/2.5 with half-size frames.
    a.frameSize = a.sampleRate >= 32000 ? 1152 : 576;
  }
  return a;
}

int64_t AudioSamples(const AudioTrack& a, std::size_t bytes) {
  // An MP3 payload counts as one frame of frameSize samples whatever its size; PCM counts bytes /
  // blockAlign, e.g. 1000 bytes at blockAlign 4 give 250, and 0 when blockAlign is 0.
  if (a.frameSize > 0) return a.frameSize;
  return a.blockAlign > 0 ? static_cast<int64_t>(bytes) / a.blockAlign : 0;
}

void FillVideo(AVCodecParameters& par, const VideoTrack& v) {
  par.codec_type = AVMEDIA_TYPE_VIDEO;
  par.codec_id = v.codec;
  par.codec_tag = v.tag;
  par.width = v.width;
  par.height = v.height;
}

void FillAudio(AVCodecParameters& par, const AudioTrack& a) {
  par.codec_type = AVMEDIA_TYPE_AUDIO;
  par.codec_id = a.codec;
  par.codec_tag = a.tag;
  par.sample_rate = a.sampleRate;
  // av_channel_layout_default fills the standard layout for that many channels.
  av_channel_layout_default(&par.ch_layout, a.channels);
  par.block_align = a.blockAlign;
  par.bits_per_coded_sample = a.bits;
  par.bit_rate = a.bitRate;
  par.frame_size = a.frameSize;
}

}  // namespace kw::recfile
