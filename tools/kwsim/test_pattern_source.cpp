#include "test_pattern_source.h"

#include "media/test_pattern_encoder.h"
#include "source_base.h"

namespace kw::sim {
namespace {

// Streams the library's test pattern: each call encodes the next picture. Threads: one
// caller at a time (the owning connection).
class TestPatternSource final : public ToneSoundSource {
 public:
  explicit TestPatternSource(const PatternOptions& o)
      : ToneSoundSource(o.audio),
        encoder_(static_cast<TVideoType>(o.video.codec), o.video.width, o.video.height, o.video.gop,
                 o.video.fps, media::TestScene::kBars, int64_t{o.bitRateKbps} * 1024) {
    video_ = o.video;
  }

  bool ok() const { return encoder_.ok(); }

  bool NextVideo(VideoFrame& out) override {
    std::optional<media::EncodedFrame> f = encoder_.Next();
    if (!f) return false;
    out.data = std::move(f->bytes);
    out.key = f->key;
    // The encoder keeps no frames back (no B-frames): the n-th frame out is picture n.
    out.ptsUs = count_++ * 1000000ull / static_cast<uint64_t>(video_.fps);
    return true;
  }

 private:
  media::TestPatternEncoder encoder_;
  uint64_t count_ = 0;
};

static_assert(static_cast<int>(VideoCodec::Mpeg4) == MPEG4 &&
              static_cast<int>(VideoCodec::Mjpeg) == MJPEG &&
              static_cast<int>(VideoCodec::H264) == H264);

}  // namespace

std::unique_ptr<FrameSource> MakeTestPatternSource(const PatternOptions& options,
                                                   std::string* error) {
  PatternOptions o = options;
  if (o.video.width < 16 || o.video.height < 16 || o.video.width > 4096 || o.video.height > 4096 ||
      o.video.fps < 1 || o.video.fps > 60 || o.bitRateKbps < 0 || o.bitRateKbps > 1000000) {
    if (error) *error = "picture size, frame rate or bit rate out of range";
    return nullptr;
  }
  o.video.width &= ~1;  // 4:2:0 needs even sizes
  o.video.height &= ~1;
  if (o.video.gop < 1) o.video.gop = o.video.fps;
  auto source = std::make_unique<TestPatternSource>(o);
  if (!source->ok()) {
    if (error) *error = "no encoder for the chosen video codec, or it refused the options";
    return nullptr;
  }
  return source;
}

}  // namespace kw::sim
