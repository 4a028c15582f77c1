/*
 * Looks up the libavcodec decoder id for each video type in a three-entry table, tells which audio
 * codec values go to the MP3 decoder, and holds the single mutex that codec opens and closes
 * share.
 */
#include "media/avdecode_codecs.h"

#include <array>

#include "kwsdk/kwsdk.h"

namespace kw::media {
namespace {

struct VideoCodecEntry {
  int videoType;
  AVCodecID id;
};

constexpr std::array<VideoCodecEntry, 3> kVideoCodecs{{
    {MPEG4, AV_CODEC_ID_MPEG4},
    {MJPEG, AV_CODEC_ID_MJPEG},
    {H264, AV_CODEC_ID_H264},
}};

}  // namespace

AVCodecID VideoCodecFor(int videoType) {
  for (const auto& e : kVideoCodecs)
    if (e.videoType == videoType) return e.id;
  return AV_CODEC_ID_NONE;
}

bool IsMp3Audio(int audioType) {
  return audioType == kAudioMp3 || audioType == kAudioMp3Alt;
}

std::mutex& CodecLock() {
  // A function-local static, so every caller gets the same mutex, built on first use.
  static std::mutex mu;
  return mu;
}

void CloseCodecContext(CodecContextPtr& ctx) {
  if (!ctx) return;
  // The reset frees the context through avcodec_free_context while the lock is held.
  std::lock_guard lock(CodecLock());
  ctx.reset();
}

}  // namespace kw::media
