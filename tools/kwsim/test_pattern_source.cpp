#include "test_pattern_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "source_base.h"

namespace kw::sim {
namespace {

struct CodecCtxFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

const AVCodec* FindEncoder(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::Mpeg4:
      return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    case VideoCodec::Mjpeg:
      return avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    case VideoCodec::H264:
      return avcodec_find_encoder_by_name("libx264");
  }
  return nullptr;
}

// Encodes one picture per call. Threads: one caller at a time (the owning connection).
class TestPatternSource final : public ToneSoundSource {
 public:
  explicit TestPatternSource(const PatternOptions& o) : ToneSoundSource(o.audio) {
    video_ = o.video;
  }

  bool Open(std::string* error) {
    const AVCodec* codec = FindEncoder(video_.codec);
    if (!codec) return FailWith(error, "no encoder for the chosen video codec");
    ctx_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!ctx_ || !frame_ || !packet_) return FailWith(error, "out of memory");
    ctx_->width = video_.width;
    ctx_->height = video_.height;
    ctx_->time_base = AVRational{1, video_.fps};
    ctx_->framerate = AVRational{video_.fps, 1};
    ctx_->gop_size = video_.gop;
    ctx_->max_b_frames = 0;
    ctx_->pix_fmt = video_.codec == VideoCodec::Mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    ctx_->bit_rate = 600000;
    if (video_.codec == VideoCodec::H264) {
      // Stream headers before every key frame so a client can start at any of them.
      av_opt_set(ctx_->priv_data, "preset", "ultrafast", 0);
      av_opt_set(ctx_->priv_data, "tune", "zerolatency", 0);
      av_opt_set(ctx_->priv_data, "x264-params", "repeat-headers=1", 0);
    }
    if (avcodec_open2(ctx_.get(), codec, nullptr) < 0)
      return FailWith(error, "the video encoder refused the picture size or rate");
    frame_->format = ctx_->pix_fmt;
    frame_->width = video_.width;
    frame_->height = video_.height;
    if (av_frame_get_buffer(frame_.get(), 0) < 0) return FailWith(error, "out of memory");
    return true;
  }

  bool NextVideo(VideoFrame& out) override {
    for (int attempt = 0; attempt < 4; ++attempt) {
      int r = avcodec_receive_packet(ctx_.get(), packet_.get());
      if (r == 0) {
        out.data.assign(packet_->data, packet_->data + packet_->size);
        out.key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
        out.ptsUs =
            static_cast<uint64_t>(packet_->pts) * 1000000ull / static_cast<uint64_t>(video_.fps);
        av_packet_unref(packet_.get());
        return true;
      }
      if (r != AVERROR(EAGAIN)) return false;
      if (!SendPicture()) return false;
    }
    return false;
  }

 private:
  // Colour bars that scroll sideways, a bright square that bounces, and the frame
  // number as a row of black and white blocks at the bottom.
  bool SendPicture() {
    if (av_frame_make_writable(frame_.get()) < 0) return false;
    const int w = video_.width, h = video_.height;
    const int n = static_cast<int>(count_);
    uint8_t* y = frame_->data[0];
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col)
        y[row * frame_->linesize[0] + col] = static_cast<uint8_t>(((col + 4 * n) * 255 / w) & 0xFF);
    const int box = std::max(8, h / 6);
    const int bx = (n * 5) % std::max(1, w - box), by = (n * 3) % std::max(1, h - box);
    for (int row = by; row < by + box && row < h; ++row)
      for (int col = bx; col < bx + box && col < w; ++col) y[row * frame_->linesize[0] + col] = 235;
    const int bits = 16, cell = std::max(1, w / bits);
    for (int b = 0; b < bits; ++b)
      for (int row = h - cell; row < h; ++row)
        for (int col = b * cell; col < (b + 1) * cell && col < w; ++col)
          if (row >= 0) y[row * frame_->linesize[0] + col] = ((count_ >> b) & 1) ? 235 : 16;
    for (int plane = 1; plane < 3; ++plane)
      for (int row = 0; row < h / 2; ++row)
        for (int col = 0; col < w / 2; ++col)
          frame_->data[plane][row * frame_->linesize[plane] + col] =
              static_cast<uint8_t>(plane == 1 ? (col * 8 + n) & 0xFF : (row * 8) & 0xFF);
    frame_->pts = static_cast<int64_t>(count_++);
    return avcodec_send_frame(ctx_.get(), frame_.get()) == 0;
  }

  std::unique_ptr<AVCodecContext, CodecCtxFree> ctx_;
  std::unique_ptr<AVFrame, FrameFree> frame_;
  AvPacketPtr packet_;
  uint64_t count_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> MakeTestPatternSource(const PatternOptions& options,
                                                   std::string* error) {
  PatternOptions o = options;
  if (o.video.width < 16 || o.video.height < 16 || o.video.width > 4096 || o.video.height > 4096 ||
      o.video.fps < 1 || o.video.fps > 60) {
    if (error) *error = "picture size or frame rate out of range";
    return nullptr;
  }
  o.video.width &= ~1;  // 4:2:0 needs even sizes
  o.video.height &= ~1;
  if (o.video.gop < 1) o.video.gop = o.video.fps;
  auto source = std::make_unique<TestPatternSource>(o);
  if (!source->Open(error)) return nullptr;
  return source;
}

}  // namespace kw::sim
