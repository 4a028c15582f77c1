/*
 * Wraps libavcodec for one channel. OpenVideo and OpenAudio build codec contexts through
 * OpenCodecContext. FeedVideo and FeedAudio filter by decode style before handing off to
 * DecodeVideo and DecodeAudio. Both decode paths go through SendPacket, which copies a payload
 * into the single packet allocated in the constructor. A decoded picture lands in scratch_ and
 * moves into picture_ only when its size matches the stored one. MP3 audio is converted by
 * AppendSamples into samples_, which Sound() then points at, while PCM payloads are exposed as
 * they stand.
 */
#include "media/avdecode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "kwsdk/kwsdk.h"
#include "media/avdecode_codecs.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace kw::media {
namespace {

// Room for a second of 48 kHz stereo sound; grows only for unusually long payloads.
constexpr size_t kSampleBufferBytes = 65536;

int16_t FloatToS16(float v) {
  // Clamping comes first, so out-of-range floats cannot overflow: 1.5 becomes 1.0 and gives 32767,
  // and -1.0 gives -32767.
  const float s = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
  return static_cast<int16_t>(std::lrintf(s));
}

}  // namespace

TAVDecode::TAVDecode() : packet_(av_packet_alloc()) {
  // Reserved once, so a typical MP3 payload fills samples_ without reallocating; a longer decode
  // grows it.
  samples_.reserve(kSampleBufferBytes);
}

TAVDecode::~TAVDecode() {
  CloseVideo();
  CloseAudio();
}

void TAVDecode::SetDecodeStyle(uint8_t style) {
  if (style > Decode_All || style == style_) return;
  style_ = style;
  waitKey_ = style == Decode_All;
}

bool TAVDecode::OpenVideo() {
  CloseVideo();
  // The wait is set before the codec checks, so even a failed open leaves the channel waiting for
  // a key frame.
  waitKey_ = true;
  const AVCodecID id = VideoCodecFor(videoType_);
  // packet_ comes from the constructor; without it SendPacket cannot run, so no decoder is opened.
  if (id == AV_CODEC_ID_NONE || !packet_) return false;
  picture_.reset(av_frame_alloc());
  scratch_.reset(av_frame_alloc());
  if (!picture_ || !scratch_) {
    CloseVideo();
    return false;
  }
  // One thread per decoder and no reordering delay: a channel's pictures come out as
  // their frames go in.
  video_ = OpenCodecContext(avcodec_find_decoder(id), [](AVCodecContext* c) {
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    return true;
  });
  // The new context starts with the default loop-filter setting, so the stored choice is applied
  // again.
  if (video_) SetSkipLoopFilter(skipLoopFilter_);
  if (!video_) {
    CloseVideo();
    return false;
  }
  return true;
}

void TAVDecode::SetSkipLoopFilter(bool on) {
  skipLoopFilter_ = on;
  // With no decoder open only the flag is stored; the next OpenVideo applies it.
  if (video_) video_->skip_loop_filter = on ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
}

void TAVDecode::FlushVideo() {
  if (video_) avcodec_flush_buffers(video_.get());
}

void TAVDecode::CloseVideo() {
  CloseCodecContext(video_);
  picture_.reset();
  scratch_.reset();
}

bool TAVDecode::OpenAudio() {
  CloseAudio();
  if (!packet_) return false;
  audioFrame_.reset(av_frame_alloc());
  if (!audioFrame_) return false;
  audio_ = OpenCodecContext(avcodec_find_decoder(AV_CODEC_ID_MP3),
                            [](AVCodecContext* c) { return c != nullptr; });
  if (!audio_) {
    CloseAudio();
    return false;
  }
  return true;
}

void TAVDecode::CloseAudio() {
  CloseCodecContext(audio_);
  audioFrame_.reset();
  // Reset so that SoundRate and SoundChannels read 0 until the next MP3 frame decodes.
  soundRate_ = 0;
  soundChannels_ = 0;
}

bool TAVDecode::AdmitVideo(bool keyFrame) {
  switch (style_) {
    case Decode_IFrame:
      // Decode_IFrame passes key frames only and never waits.
      return keyFrame;
    case Decode_All:
      if (keyFrame) waitKey_ = false;
      // After one key frame every frame passes, until SetDecodeStyle or OpenVideo sets the wait
      // again.
      return !waitKey_;
    default:
      // Decode_None, and any other value, admits nothing.
      return false;
  }
}

VideoResult TAVDecode::FeedVideo(std::span<const uint8_t> payload, bool keyFrame) {
  if (!AdmitVideo(keyFrame)) return VideoResult::kSkipped;
  return DecodeVideo(payload);
}

bool TAVDecode::SendPacket(AVCodecContext* ctx, std::span<const uint8_t> payload) {
  // The decoder may read a little past the end of its input, so the payload is copied
  // into a packet that carries the zeroed padding FFmpeg asks for.
  if (payload.size() > static_cast<size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return false;
  av_packet_unref(packet_.get());
  if (av_new_packet(packet_.get(), static_cast<int>(payload.size())) < 0) return false;
  std::memcpy(packet_->data, payload.data(), payload.size());
  int r = avcodec_send_packet(ctx, packet_.get());
  if (r == AVERROR(EAGAIN)) {
    // Output left over from an earlier call: drop it so the decoder takes input again.
    AVFrame* sink = av_frame_alloc();
    while (sink && avcodec_receive_frame(ctx, sink) >= 0) av_frame_unref(sink);
    av_frame_free(&sink);
    r = avcodec_send_packet(ctx, packet_.get());
  }
  // The reusable packet is emptied again, so it holds no buffer between calls.
  av_packet_unref(packet_.get());
  return r >= 0;
}

VideoResult TAVDecode::DecodeVideo(std::span<const uint8_t> payload) {
  if (!video_ || !picture_ || !scratch_) return VideoResult::kFailed;
  if (payload.empty()) return VideoResult::kEmpty;
  if (!SendPacket(video_.get(), payload)) return VideoResult::kFailed;

  VideoResult result = VideoResult::kNoPicture;
  for (;;) {
    // Drains every picture this packet produced; EAGAIN means the decoder needs more input.
    const int r = avcodec_receive_frame(video_.get(), scratch_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) return VideoResult::kFailed;
    // Frames with no size or no data are dropped, and the result stays as it was.
    if (scratch_->width <= 0 || scratch_->height <= 0 || !scratch_->data[0]) {
      av_frame_unref(scratch_.get());
      continue;
    }
    // Example: with 0×0 stored, a 704×576 picture stores that size and gives kSizeChanged, and the
    // picture is dropped; the next 704×576 picture becomes kPicture.
    if (scratch_->width != width_ || scratch_->height != height_) {
      width_ = scratch_->width;
      height_ = scratch_->height;
      av_frame_unref(scratch_.get());
      // A later picture of the new size in the same loop turns the result into kPicture.
      result = VideoResult::kSizeChanged;
      continue;
    }
    av_frame_unref(picture_.get());
    // A move: picture_ takes scratch_'s buffers, and scratch_ is left empty for the next receive.
    av_frame_move_ref(picture_.get(), scratch_.get());
    result = VideoResult::kPicture;
  }
  return result;
}

PictureView TAVDecode::Picture() const {
  // The view is empty before the first accepted picture and after CloseVideo.
  if (!picture_ || !picture_->data[0]) return {};
  return PictureView::Of(*picture_);
}

bool TAVDecode::FeedAudio(std::span<const uint8_t> payload) {
  if (style_ == Decode_None) return false;
  return DecodeAudio(payload);
}

bool TAVDecode::DecodeAudio(std::span<const uint8_t> payload) {
  if (IsPcmAudio(audioType_)) {
    // Sound() then points into the caller's payload, so it is usable only while that buffer lives.
    sound_ = payload;
    return true;
  }
  // Cleared first, so a failed MP3 decode leaves no stale sound behind.
  sound_ = {};
  if (!IsMp3Audio(audioType_) || !audio_ || !audioFrame_) return false;
  samples_.clear();
  // An empty packet would tell the decoder the stream has ended.
  if (payload.empty()) return true;
  if (!SendPacket(audio_.get(), payload)) return false;
  bool any = false;
  for (;;) {
    const int r = avcodec_receive_frame(audio_.get(), audioFrame_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) return false;
    const bool ok = AppendSamples(*audioFrame_);
    av_frame_unref(audioFrame_.get());
    if (!ok) return false;
    any = true;
  }
  sound_ = std::span<const uint8_t>(samples_.data(), samples_.size());
  // False when the packet was taken but gave no frame yet; Sound() is then an empty span.
  return any;
}

bool TAVDecode::AppendSamples(const AVFrame& f) {
  const int channels = f.ch_layout.nb_channels;
  const int n = f.nb_samples;
  // Up to 8 channels and a positive sample count are accepted; anything else fails before samples_
  // grows.
  if (channels <= 0 || channels > 8 || n <= 0) return false;
  const auto fmt = static_cast<AVSampleFormat>(f.format);
  const size_t at = samples_.size();
  // Example: 1152 stereo samples append 1152 × 2 × 2 = 4608 bytes after what earlier frames of the
  // payload left.
  samples_.resize(at + static_cast<size_t>(n) * channels * sizeof(int16_t));
  auto* out = reinterpret_cast<int16_t*>(samples_.data() + at);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      int16_t v;
      switch (fmt) {
        case AV_SAMPLE_FMT_S16:
          // Packed formats interleave the channels in plane 0, while planar formats keep one plane
          // per channel, read at sample i.
          v = reinterpret_cast<const int16_t*>(f.extended_data[0])[i * channels + c];
          break;
        case AV_SAMPLE_FMT_S16P:
          v = reinterpret_cast<const int16_t*>(f.extended_data[c])[i];
          break;
        case AV_SAMPLE_FMT_FLT:
          v = FloatToS16(reinterpret_cast<const float*>(f.extended_data[0])[i * channels + c]);
          break;
        case AV_SAMPLE_FMT_FLTP:
          v = FloatToS16(reinterpret_cast<const float*>(f.extended_data[c])[i]);
          break;
        default:
          // An unsupported sample format removes only this frame's bytes; samples from earlier
          // frames of the payload stay.
          samples_.resize(at);
          return false;
      }
      *out++ = v;
    }
  }
  // These are set for each frame, so the payload's last frame decides the rate and channel count
  // reported.
  soundRate_ = f.sample_rate;
  soundChannels_ = channels;
  return true;
}

}  // namespace kw::media
