// Device payloads from anywhere through one channel's decoder: several payloads of the
// video types (MPEG-4 part 2, Motion JPEG, H.264) and sound types (PCM, MPEG layer 3)
// a device sends, so the decoder's state carries from one to the next, with the decode
// style, the key-frame wait, the loop filter switch, flushes and reopens in between.
// Every picture is converted to a small BGRA image as a channel does.
//
// Input: records of one byte that picks what happens, two bytes of length (little
// endian, cut at the input's end) and that many payload bytes. The low three bits pick
// video type 0, 1, 2, PCM, MP3 (0x50), MP3 (0x55) or a control record; bit 3 marks a
// key frame; bit 4 feeds through the decode style instead of decoding directly.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_ops.h"
#include "kwsdk/kwsdk.h"
#include "media/avdecode.h"
#include "media/avdecode_codecs.h"
#include "media/decode_convert.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using kw::fuzz::Check;

using kw::media::TAVDecode;
using kw::media::VideoResult;

volatile unsigned g_soundSum = 0;

constexpr int kAudioTypes[] = {kw::media::kAudioPcm, kw::media::kAudioMp3, kw::media::kAudioMp3Alt};

void Video(TAVDecode& dec, kw::media::PictureConverter& conv, int type, uint8_t op,
           std::span<const uint8_t> payload) {
  if (dec.VideoType() != type || !dec.VideoOpen()) {
    dec.SetVideoType(type);
    Check(dec.OpenVideo());
  }
  const bool key = op & 0x08;
  const VideoResult r = op & 0x10 ? dec.FeedVideo(payload, key) : dec.DecodeVideo(payload);
  if (r == VideoResult::kEmpty) Check(payload.empty());
  if (r != VideoResult::kPicture) return;
  const kw::media::PictureView pic = dec.Picture();
  Check(!pic.empty() && pic.width == dec.Width() && pic.height == dec.Height());
  Check(!conv.ToBgra(pic, 32, 24).empty());
}

void Audio(TAVDecode& dec, int type, uint8_t op, std::span<const uint8_t> payload) {
  if (dec.AudioType() != type || (kw::media::IsMp3Audio(type) && !dec.AudioOpen())) {
    dec.SetAudioType(type);
    if (kw::media::IsMp3Audio(type)) Check(dec.OpenAudio());
  }
  const bool ok = op & 0x10 ? dec.FeedAudio(payload) : dec.DecodeAudio(payload);
  const std::span<const uint8_t> sound = dec.Sound();
  if (type == kw::media::kAudioPcm) {
    Check(!ok || (sound.data() == payload.data() && sound.size() == payload.size()));
    return;
  }
  if (!ok) return;
  Check(sound.size() % 2 == 0);
  if (!sound.empty())
    Check(dec.SoundChannels() > 0 && sound.size() % (2 * size_t(dec.SoundChannels())) == 0);
  // The samples are read, so a sound that reaches past its buffer shows.
  unsigned sum = 0;
  for (const uint8_t b : sound) sum += b;
  g_soundSum = g_soundSum + sum;
}

void Control(TAVDecode& dec, std::span<const uint8_t> p) {
  auto at = [&](size_t i) -> unsigned { return i < p.size() ? p[i] : 0; };
  dec.SetDecodeStyle(uint8_t(at(0) % 4));
  dec.SetSkipLoopFilter(at(1) & 1);
  if (at(1) & 2) dec.FlushVideo();
  if (at(1) & 4) dec.CloseVideo();
  if (at(1) & 8) dec.CloseAudio();
  if (at(1) & 16) {
    dec.SetWidth(int(at(2) | at(3) << 8));
    dec.SetHeight(int(at(4) | at(5) << 8));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
  std::span<const uint8_t> in(data, size);
  TAVDecode dec;
  kw::media::PictureConverter conv;
  dec.SetDecodeStyle(Decode_All);
  for (int n = 0; n < 64 && in.size() >= 3; ++n) {
    const uint8_t op = in[0];
    const size_t len = std::min<size_t>(in[1] | size_t(in[2]) << 8, in.size() - 3);
    const std::span<const uint8_t> payload = in.subspan(3, len);
    in = in.subspan(3 + len);
    const int pick = op & 7;
    if (pick <= 2)
      Video(dec, conv, pick, op, payload);
    else if (pick <= 5)
      Audio(dec, kAudioTypes[pick - 3], op, payload);
    else
      Control(dec, payload);
  }
  return 0;
}
