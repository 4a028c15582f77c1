#pragma once
// What a record file's streams become in an output container: the container chosen by
// the output's extension, and for each stream the codec it really holds, its label in
// that container and its parameters, all taken from the record header.
//
//   video type 0 MPEG-4 part 2 -> mpeg4 ("DIVX" in AVI), 1 -> mjpeg ("MJPG"),
//              2 -> h264 ("H264"); another value is labelled MPEG-4, as the
//              recorders have always labelled it
//   audio 1 PCM -> pcm_u8 / pcm_s16le / pcm_s24le / pcm_s32le by bits per sample,
//         0x50 and 0x55 -> mp3 (0x55 in AVI)
#include <cstdint>
#include <string>
#include <string_view>

#include "recfile/record_header.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavcodec/codec_par.h>
}

namespace kw::recfile {

enum class Container { kAvi, kMp4, kMkv };

// .mp4 and .mkv (any letter case) choose MP4 and Matroska; everything else is AVI.
Container ContainerFor(std::string_view path);
// The libavformat muxer's name.
const char* MuxerName(Container c);

inline constexpr int kDefaultFrameRate = 25;

struct VideoTrack {
  AVCodecID codec = AV_CODEC_ID_NONE;
  uint32_t tag = 0;  // the AVI stream's four-character code; 0 lets the muxer choose
  int width = 0;
  int height = 0;
  int fps = kDefaultFrameRate;
  bool fpsGuessed = false;  // the header's frame rate was unusable; kDefaultFrameRate taken
};

struct AudioTrack {
  // False when the container gets no audio stream: MP4 and Matroska without a usable
  // audio block, and MP4 with PCM sound, which many MP4 players refuse.
  bool present = false;
  // False when the stream's payloads are not written: the header names a codec this
  // converter cannot label. An AVI still gets its (empty) audio stream.
  bool writable = false;
  AVCodecID codec = AV_CODEC_ID_NONE;
  uint32_t tag = 0;
  int sampleRate = 0;
  int channels = 0;
  int blockAlign = 0;
  int bits = 0;
  int64_t bitRate = 0;
  int frameSize = 0;      // samples per packet for MP3; 0 for PCM (the packet size tells)
  const char* note = "";  // why present or writable is false
};

VideoTrack ChooseVideo(const RecordHeader& h, Container c);
AudioTrack ChooseAudio(const RecordHeader& h, Container c);

// Samples one audio payload of `bytes` bytes spans.
int64_t AudioSamples(const AudioTrack& a, std::size_t bytes);

void FillVideo(AVCodecParameters& par, const VideoTrack& v);
void FillAudio(AVCodecParameters& par, const AudioTrack& a);

}  // namespace kw::recfile
