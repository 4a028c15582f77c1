/*
 * Produces synthetic video and audio for tests. The video side draws each picture in BGRA (colour
 * bars with a moving square, or a noisy view panning over a still texture), converts it to YUV
 * with swscale and feeds it to an FFmpeg encoder chosen by video type. The constructor prepares
 * the frames, the swscale context and the codec context. Next() then sends pictures and drains
 * packets into a queue until one is ready, and Flush() ends the stream. index_ drives the drawing,
 * the pts and the key-frame requests. EncodeToneMp3 separately encodes a sine tone to MP3.
 */
#include "media/test_pattern_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "media/avdecode_codecs.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace kw::media {
namespace {

// Channels are in B, G, R, A order, as the Bgra constructions below show; lit channels are 192 of
// 255.
constexpr std::array<Bgra, kTestPatternBars> kBars{{
    {192, 192, 192, 255},  // white
    {0, 192, 192, 255},    // yellow
    {192, 192, 0, 255},    // cyan
    {0, 192, 0, 255},      // green
    {192, 0, 192, 255},    // magenta
    {0, 0, 192, 255},      // red
    {192, 0, 0, 255},      // blue
    {0, 0, 0, 255},        // black
}};

// Video types without a row here make ChoiceFor return null, and the constructor then opens no
// encoder.
struct VideoEncoderChoice {
  TVideoType type;
  const char* name;  // preferred encoder, or null for the codec's default
  AVCodecID id;
  AVPixelFormat format;
};
// Only Motion JPEG takes full-range 4:2:2 input; the other two take limited-range 4:2:0.
constexpr std::array<VideoEncoderChoice, 3> kEncoders{{
    {MPEG4, "mpeg4", AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P},
    {MJPEG, "mjpeg", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ422P},
    {H264, "libx264", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P},
}};

const VideoEncoderChoice* ChoiceFor(TVideoType type) {
  for (const auto& c : kEncoders)
    if (c.type == type) return &c;
  return nullptr;
}

// Falls back to the default encoder for the codec id when the named encoder is not available.
const AVCodec* FindEncoder(const VideoEncoderChoice& c) {
  const AVCodec* codec = c.name ? avcodec_find_encoder_by_name(c.name) : nullptr;
  return codec ? codec : avcodec_find_encoder(c.id);
}

// Each bar column picks bar x * 8 / w, so with w = 640, x = 80 gives bar 1. The bottom quarter is
// black, with a square that moves 8 pixels per picture and wraps within span.
void DrawPattern(AVFrame& f, int64_t index) {
  const int w = f.width, h = f.height;
  const int barsBottom = h * 3 / 4;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Bgra*>(f.data[0] + static_cast<ptrdiff_t>(y) * f.linesize[0]);
    for (int x = 0; x < w; ++x)
      row[x] = y < barsBottom ? kBars[static_cast<size_t>(x) * kTestPatternBars / w]
                              : Bgra{0, 0, 0, 255};
  }
  const int side = TestPatternSquareSide(h);
  // When the square is as wide as the picture, span 1 keeps the modulo defined and pins the square
  // at column 0.
  const int span = w > side ? w - side : 1;
  const int x0 = static_cast<int>((index * 8) % span);
  // Centres the square in the bottom band. If the square is taller than the band, y0 falls above
  // barsBottom or below 0, hence the clamping of the row range.
  const int y0 = barsBottom + (h - barsBottom - side) / 2;
  for (int y = std::max(y0, 0); y < std::min(y0 + side, h); ++y) {
    auto* row = reinterpret_cast<Bgra*>(f.data[0] + static_cast<ptrdiff_t>(y) * f.linesize[0]);
    for (int x = x0; x < std::min(x0 + side, w); ++x) row[x] = kTestPatternSquare;
  }
}

// A well-mixed 32-bit hash of three integers (the noise of the camera scene).
uint32_t Hash3(uint32_t x, uint32_t y, uint32_t z) {
  // Multiplies each input by an odd constant and mixes them. The shift-xor and multiply rounds
  // then spread every input bit over the result.
  uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ z * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

uint8_t ClampByte(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// The camera scene's still texture: soft gradients, 16 x 16 blocks of different
// brightness and colour (walls, windows, foliage) and a fine static grain.
std::vector<Bgra> CameraTexture(int w, int h) {
  std::vector<Bgra> t(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double fx = x * 0.013, fy = y * 0.021;
      const uint32_t block = Hash3(static_cast<uint32_t>(x / 16), static_cast<uint32_t>(y / 16), 1);
      const uint32_t grain = Hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 2);
      // base stays within about 40..140.
      const int base = static_cast<int>(90 + 50 * std::sin(fx) * std::cos(fy));
      // Per-block offset -32..31 plus per-pixel grain -16..15.
      const int tone = static_cast<int>(block & 63) - 32 + static_cast<int>(grain & 31) - 16;
      // tint -16..15 pushes red and blue apart and green half as far; ClampByte keeps each channel
      // in 0..255.
      const int tint = static_cast<int>((block >> 8) & 31) - 16;
      t[static_cast<size_t>(y) * w + x] =
          Bgra{ClampByte(base + tone - tint), ClampByte(base + tone + tint / 2),
               ClampByte(base + tone + tint), 255};
    }
  return t;
}

}  // namespace

Bgra TestPatternBarColour(int bar) {
  return bar >= 0 && bar < kTestPatternBars ? kBars[bar] : Bgra{0, 0, 0, 255};
}

// On any failed step the constructor returns early, leaving the later members unset. gop is raised
// to at least 1 because SendPicture takes index_ % gop_.
TestPatternEncoder::TestPatternEncoder(TVideoType type, int width, int height, int gop, int fps,
                                       TestScene scene, int64_t bitRate)
    : width_(width), height_(height), gop_(gop < 1 ? 1 : gop), scene_(scene) {
  const VideoEncoderChoice* choice = ChoiceFor(type);
  // Even sides are needed for the subsampled chroma planes.
  if (!choice || width < 16 || height < 16 || width % 2 || height % 2 || fps < 1) return;
  rgb_.reset(av_frame_alloc());
  yuv_.reset(av_frame_alloc());
  pkt_.reset(av_packet_alloc());
  if (!rgb_ || !yuv_ || !pkt_) return;
  rgb_->format = AV_PIX_FMT_BGRA;
  yuv_->format = choice->format;
  for (AVFrame* f : {rgb_.get(), yuv_.get()}) {
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 0) < 0) return;
  }
  // swscale writes plain YUV422P, which has the same layout as YUVJ422P; the full range is
  // requested through the colour-space details instead.
  const bool fullRange = choice->format == AV_PIX_FMT_YUVJ422P;
  yuv_->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  sws_.reset(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
                            fullRange ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                            nullptr, nullptr, nullptr));
  if (!sws_) return;
  const int* coeffs = sws_getCoefficients(SWS_CS_ITU601);
  // BT.601 coefficients with full-range RGB input. The last three values are brightness 0 and
  // contrast and saturation of 1.0 in 16.16 fixed point.
  sws_setColorspaceDetails(sws_.get(), coeffs, 1, coeffs, fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);

  if (scene == TestScene::kCamera) {
    // The texture is half again as wide as the picture, giving DrawCamera room to pan.
    textureW_ = width * 3 / 2;
    texture_ = CameraTexture(textureW_, height);
  }

  const int gopSize = gop_;
  // Bits per pixel and frame a camera spends on the camera scene.
  constexpr double kCameraBitsPerPixel = 0.15;
  // For example 0.15 * 640 * 480 * 25 = 1,152,000 bit/s.
  const int64_t cameraRate = static_cast<int64_t>(kCameraBitsPerPixel * width * height * fps);
  ctx_ = OpenCodecContext(FindEncoder(*choice), [&](AVCodecContext* c) {
    c->width = width;
    c->height = height;
    c->pix_fmt = choice->format;
    c->color_range = yuv_->color_range;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->gop_size = gopSize;
    c->max_b_frames = 0;
    c->thread_count = 1;
    if (type == H264) {
      // The default for the bars is w * h * fps / 10, e.g. 640 * 480 * 25 / 10 = 768,000 bit/s.
      c->bit_rate = bitRate > 0                   ? bitRate
                    : scene == TestScene::kCamera ? cameraRate
                                                  : static_cast<int64_t>(width) * height * fps / 10;
      av_opt_set(c->priv_data, "preset", "veryfast", 0);
      av_opt_set(c->priv_data, "tune", "zerolatency", 0);
      av_opt_set(c->priv_data, "forced-idr", "1", 0);
      av_opt_set(c->priv_data, "x264-params", "scenecut=0", 0);
      c->keyint_min = gopSize;
      if (bitRate > 0) {
        // A constant bit rate as a camera keeps it: at most the rate over any second.
        c->rc_max_rate = bitRate;
        c->rc_buffer_size = static_cast<int>(std::min<int64_t>(bitRate, INT32_MAX));
      }
    } else if (bitRate > 0) {
      // The MPEG-4 and Motion JPEG rate control strays by its tolerance (4 Mbit by
      // default, more than whole streams here); a quarter second's worth (at least one
      // frame's, the encoder's floor) holds the rate.
      c->bit_rate = bitRate;
      // E.g. 1,000,000 bit/s at 25 fps: max(250,000, 40,000) = 250,000.
      c->bit_rate_tolerance =
          static_cast<int>(std::min<int64_t>(std::max(bitRate / 4, bitRate / fps), INT32_MAX));
    } else if (type == MPEG4 && scene == TestScene::kCamera) {
      c->bit_rate = cameraRate;
    } else {
      // No rate given: a fixed quantiser of 3 expressed as a lambda.
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = FF_QP2LAMBDA * 3;
    }
    return true;
  });
}

TestPatternEncoder::~TestPatternEncoder() {
  CloseCodecContext(ctx_);
}

// Draws, converts the whole picture and submits it. It fails if a frame cannot be made writable,
// swscale returns a row count other than height_, or the encoder rejects the frame.
bool TestPatternEncoder::SendPicture() {
  if (av_frame_make_writable(rgb_.get()) < 0 || av_frame_make_writable(yuv_.get()) < 0)
    return false;
  if (scene_ == TestScene::kCamera)
    DrawCamera();
  else
    DrawPattern(*rgb_, index_);
  if (sws_scale(sws_.get(), rgb_->data, rgb_->linesize, 0, height_, yuv_->data, yuv_->linesize) !=
      height_)
    return false;
  yuv_->pts = index_;
  yuv_->pict_type = index_ % gop_ == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  ++index_;
  return avcodec_send_frame(ctx_.get(), yuv_.get()) >= 0;
}

void TestPatternEncoder::DrawCamera() {
  // The view pans right and back over the texture; every frame has its own noise.
  const int range = textureW_ - width_;
  // A triangle wave that moves 2 pixels per picture. With range 320 and index 200, step = 400 %
  // 640 = 400 ≥ 320, so left = 640 - 400 = 240.
  const int64_t step = index_ * 2 % (2 * range);
  const int left = static_cast<int>(step < range ? step : 2 * range - step);
  const auto frame = static_cast<uint32_t>(index_);
  for (int y = 0; y < height_; ++y) {
    auto* row =
        reinterpret_cast<Bgra*>(rgb_->data[0] + static_cast<ptrdiff_t>(y) * rgb_->linesize[0]);
    const Bgra* from = &texture_[static_cast<size_t>(y) * textureW_ + left];
    for (int x = 0; x < width_; ++x) {
      // Per-pixel noise of -4..3, reseeded by the picture number so that every picture differs.
      const int noise =
          static_cast<int>(Hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), frame) & 7) -
          4;
      row[x] = Bgra{ClampByte(from[x].b + noise), ClampByte(from[x].g + noise),
                    ClampByte(from[x].r + noise), 255};
    }
  }
}

// Moves every packet the encoder has finished into ready_. EAGAIN (more input needed) and EOF
// (flushed) both count as success.
bool TestPatternEncoder::Drain() {
  for (;;) {
    const int r = avcodec_receive_packet(ctx_.get(), pkt_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    EncodedFrame f;
    f.bytes.assign(pkt_->data, pkt_->data + pkt_->size);
    f.key = (pkt_->flags & AV_PKT_FLAG_KEY) != 0;
    ready_.push_back(std::move(f));
    av_packet_unref(pkt_.get());
  }
}

std::optional<EncodedFrame> TestPatternEncoder::Next() {
  if (!ok()) return std::nullopt;
  // An encoder with a look-ahead takes a few pictures before its first frame comes out.
  for (int tries = 0; ready_.empty() && tries < 64; ++tries)
    if (!SendPicture() || !Drain()) return std::nullopt;
  // Even after 64 pictures nothing has come out, so no frame is returned.
  if (ready_.empty()) return std::nullopt;
  EncodedFrame f = std::move(ready_.front());
  ready_.pop_front();
  return f;
}

// Returns the queued frames first, then sends the end-of-stream frame and adds what the encoder
// still held. Afterwards the encoder takes no more pictures.
std::vector<EncodedFrame> TestPatternEncoder::Flush() {
  std::vector<EncodedFrame> out(std::make_move_iterator(ready_.begin()),
                                std::make_move_iterator(ready_.end()));
  ready_.clear();
  if (ok() && avcodec_send_frame(ctx_.get(), nullptr) >= 0 && Drain()) {
    for (auto& f : ready_) out.push_back(std::move(f));
    ready_.clear();
  }
  return out;
}

// Encodes at a fixed 25 fps. If any frame fails, the result is an empty clip with zero sides
// rather than a partial one.
EncodedClip EncodeTestPattern(TVideoType type, int width, int height, int frames, int gop,
                              TestScene scene) {
  EncodedClip clip;
  clip.type = type;
  TestPatternEncoder enc(type, width, height, gop, 25, scene);
  if (!enc.ok() || frames < 1) return clip;
  clip.width = width;
  clip.height = height;
  for (int i = 0; i < frames; ++i) {
    auto f = enc.Next();
    if (!f) return EncodedClip{type, 0, 0, {}};
    clip.frames.push_back(std::move(*f));
  }
  return clip;
}

EncodedAudio EncodeToneMp3(int sampleRate, int channels, double hz, int milliseconds) {
  EncodedAudio out;
  // Only mono or stereo is accepted.
  if (channels < 1 || channels > 2 || sampleRate <= 0 || milliseconds <= 0) return out;
  const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
  CodecContextPtr ctx = OpenCodecContext(codec, [&](AVCodecContext* c) {
    c->sample_rate = sampleRate;
    c->sample_fmt = AV_SAMPLE_FMT_S16P;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = 64000 * channels;
    c->time_base = AVRational{1, sampleRate};
    return true;
  });
  if (!ctx) return out;
  FramePtr frame(av_frame_alloc());
  PacketPtr pkt(av_packet_alloc());
  if (!frame || !pkt) return out;
  // 1152 samples per frame is the MP3 frame length, used when the encoder reports none.
  const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1152;
  // E.g. 44,100 Hz for 500 ms gives 22,050 samples.
  const int64_t total = static_cast<int64_t>(sampleRate) * milliseconds / 1000;
  auto drain = [&]() {
    while (avcodec_receive_packet(ctx.get(), pkt.get()) >= 0) {
      out.frames.emplace_back(pkt->data, pkt->data + pkt->size);
      av_packet_unref(pkt.get());
    }
  };
  // The last frame is padded with silence. With 22,050 samples in 1152-sample frames, frame 20
  // covers samples 21,888..23,039, and its samples from 22,050 on are 0.
  for (int64_t at = 0; at < total; at += frameSize) {
    frame->nb_samples = frameSize;
    frame->format = AV_SAMPLE_FMT_S16P;
    frame->sample_rate = sampleRate;
    // The layout and buffer are set up anew each pass, because av_frame_unref after sending clears
    // them.
    if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0)
      return {};
    for (int c = 0; c < channels; ++c) {
      auto* s = reinterpret_cast<int16_t*>(frame->data[c]);
      for (int i = 0; i < frameSize; ++i) {
        const double t = static_cast<double>(at + i) / sampleRate;
        // The amplitude of 16384 is half of full scale.
        s[i] = at + i < total
                   ? static_cast<int16_t>(16384.0 * std::sin(2.0 * std::numbers::pi * hz * t))
                   : 0;
      }
    }
    // The pts counts samples, matching the time base of 1/sampleRate.
    frame->pts = at;
    const int r = avcodec_send_frame(ctx.get(), frame.get());
    av_frame_unref(frame.get());
    if (r < 0) return {};
    drain();
  }
  // Sending the null frame flushes the encoder's remaining packets.
  if (avcodec_send_frame(ctx.get(), nullptr) >= 0) drain();
  CloseCodecContext(ctx);
  out.sampleRate = sampleRate;
  out.channels = channels;
  return out;
}

}  // namespace kw::media
