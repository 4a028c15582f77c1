#pragma once
// Which libavcodec decoder serves each stream type, and the one process-wide lock that
// every codec open and close takes.
#include <cstdint>
#include <mutex>

#include "media/avdecode_ffmpeg.h"

namespace kw::media {

// Audio codec values of the audio configuration record and the record file header.
inline constexpr int kAudioPcm = 1;
inline constexpr int kAudioMp3 = 0x50;
inline constexpr int kAudioMp3Alt = 0x55;
// The sound of family-B devices: 16-bit little-endian PCM, mono, at the rate the audio
// record gives (8000 samples a second).
inline constexpr int kAudioFamilyB = 101;

// True for the audio codec values whose payloads are PCM samples as they stand.
constexpr bool IsPcmAudio(int audioType) {
  return audioType == kAudioPcm || audioType == kAudioFamilyB;
}

// The decoder id for a TVideoType value (0 MPEG-4 part 2, 1 Motion JPEG, 2 H.264);
// AV_CODEC_ID_NONE for any other value.
AVCodecID VideoCodecFor(int videoType);

// True for the audio codec values that go through the MPEG layer 3 decoder.
bool IsMp3Audio(int audioType);

// Serialises codec opens and closes across every decoder and encoder of the process.
std::mutex& CodecLock();

// Allocates a context for codec, lets configure() set it up, and opens it under
// CodecLock(). Returns null when the codec is missing or any step fails.
template <class Configure>
CodecContextPtr OpenCodecContext(const AVCodec* codec, Configure&& configure) {
  if (!codec) return nullptr;
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) return nullptr;
  if (!configure(ctx.get())) return nullptr;
  std::lock_guard lock(CodecLock());
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
  return ctx;
}

// Closes and frees a context under CodecLock(); a null context is left alone.
void CloseCodecContext(CodecContextPtr& ctx);

}  // namespace kw::media
