/*
 * Serves a clip file as a frame source. Open probes the file with libavformat, picks the best
 * video stream, maps its codec through kCodecs and sets up a bit-stream filter. NextVideo then
 * drains filtered packets and calls Feed whenever the filter needs input. Feed reads packets of
 * the chosen stream and seeks back to the start at end of file, so the clip loops. Emit turns each
 * packet into a VideoFrame whose microsecond stamp keeps rising across loops through base_, first_
 * and lastUs_. The audio side is left to the ToneSoundSource base.
 */
#include "clip_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <algorithm>

#include "source_base.h"

namespace kw::sim {
namespace {

// avformat_close_input and av_bsf_free take a pointer to the pointer, so each deleter passes the
// address of its local copy.
struct InputClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct BsfFree {
  void operator()(AVBSFContext* b) const { av_bsf_free(&b); }
};

// Links a libavcodec codec id to the simulator's VideoCodec and to the bit-stream filter Open
// installs for it. The filter "null" is libavcodec's pass-through filter.
struct CodecEntry {
  AVCodecID id;
  VideoCodec codec;
  const char* filter;  // bit-stream filter that gives the stream form, or "null"
};
// Open takes the entry whose id matches the stream's codec, and a codec missing from this table
// makes Open fail.
constexpr CodecEntry kCodecs[] = {
    {AV_CODEC_ID_MPEG4, VideoCodec::Mpeg4, "dump_extra"},
    {AV_CODEC_ID_MJPEG, VideoCodec::Mjpeg, "null"},
    {AV_CODEC_ID_H264, VideoCodec::H264, "h264_mp4toannexb"},
};

// Threads: used by one connection thread at a time.
class ClipSource final : public ToneSoundSource {
 public:
  ClipSource(std::string path, const AudioFormat& audio)
      : ToneSoundSource(audio), path_(std::move(path)) {}

  // Open must succeed before NextVideo is used. Each failure returns through FailWith with a
  // message, and contexts already stored in members are freed when the object goes.
  bool Open(std::string* error) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path_.c_str(), nullptr, nullptr) < 0)
      return FailWith(error, "cannot open the clip file");
    // The input is owned from here on, so every later failure path still closes it.
    input_.reset(raw);
    if (avformat_find_stream_info(input_.get(), nullptr) < 0)
      return FailWith(error, "cannot read the clip's streams");
    // Gives the index of the video stream libavformat ranks best, or a negative value when the
    // file has none.
    stream_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) return FailWith(error, "the clip holds no video");
    AVStream* st = input_->streams[stream_];
    const AVCodecParameters* par = st->codecpar;
    auto entry = std::find_if(std::begin(kCodecs), std::end(kCodecs),
                              [&](const CodecEntry& e) { return e.id == par->codec_id; });
    if (entry == std::end(kCodecs))
      return FailWith(error, "the clip's video is not MPEG-4, Motion JPEG or H.264");
    video_.codec = entry->codec;
    video_.width = par->width;
    video_.height = par->height;
    // avg_frame_rate is used unless its numerator is 0. Integer division truncates, so 30000/1001
    // gives 29. The result is clamped to 1..120, and an unusable rate gives 25.
    AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    video_.fps = rate.num > 0 && rate.den > 0 ? std::clamp(rate.num / rate.den, 1, 120) : 25;
    video_.gop = video_.fps;
    // This spacing stamps packets that have no time and sets the gap at a rewind: 25 fps gives
    // 40000 µs.
    frameUs_ = 1000000ull / static_cast<uint64_t>(video_.fps);
    if (video_.width <= 0 || video_.height <= 0)
      return FailWith(error, "the clip has no picture size");

    // Raw H.264 in start-code form has no extradata and needs no conversion.
    const char* filterName = entry->filter;
    // Extradata that is empty or begins with a zero byte is taken as start-code form already, so
    // the pass-through filter replaces h264_mp4toannexb.
    if (entry->codec == VideoCodec::H264 && (par->extradata_size == 0 || par->extradata[0] == 0))
      filterName = "null";
    const AVBitStreamFilter* filter = av_bsf_get_by_name(filterName);
    AVBSFContext* bsf = nullptr;
    if (!filter || av_bsf_alloc(filter, &bsf) < 0) return FailWith(error, "no bit-stream filter");
    bsf_.reset(bsf);
    // The filter needs the stream's parameters and time base before av_bsf_init.
    avcodec_parameters_copy(bsf_->par_in, par);
    bsf_->time_base_in = st->time_base;
    if (av_bsf_init(bsf_.get()) < 0)
      return FailWith(error, "the bit-stream filter refused the clip");
    // NextVideo and Feed share one packet buffer, and each unrefs it before the other fills it
    // again.
    packet_.reset(av_packet_alloc());
    if (!packet_) return FailWith(error, "out of memory");
    return true;
  }

  // Returns the next non-empty filtered packet. EAGAIN or EOF from the filter leads to one Feed
  // call and a retry. Any other error, or Feed returning false, ends the stream. Empty packets are
  // skipped, and the guard caps the number of rounds.
  bool NextVideo(VideoFrame& out) override {
    // Bounded: a clip with no readable video packet ends the stream after one rewind.
    for (int guard = 0; guard < 100000; ++guard) {
      int r = av_bsf_receive_packet(bsf_.get(), packet_.get());
      if (r == 0) {
        Emit(out);
        av_packet_unref(packet_.get());
        if (!out.data.empty()) return true;
        continue;
      }
      if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) return false;
      if (!Feed()) return false;
    }
    return false;
  }

 private:
  // Hands the next video packet of the file to the filter; at the end of the file
  // starts again from the beginning with the time line continuing.
  bool Feed() {
    for (int guard = 0; guard < 100000; ++guard) {
      int r = av_read_frame(input_.get(), packet_.get());
      if (r < 0) {
        // If a whole pass over the file gave no video packet, looping would never end, so the
        // stream stops.
        if (!sawPacketThisRound_) return false;  // nothing playable in the file
        sawPacketThisRound_ = false;
        // The next pass starts one frame after the last stamp: lastUs_ 9960000 and frameUs_ 40000
        // give base_ 10000000. haveFirst_ is cleared so the next stamped packet becomes the new
        // first_.
        base_ = lastUs_ + frameUs_;
        haveFirst_ = false;
        av_bsf_flush(bsf_.get());
        // Seeks the stream to time 0, back to the nearest earlier key point. If that fails, a
        // file-wide seek to 0 is tried, and the stream ends only if both fail.
        if (av_seek_frame(input_.get(), stream_, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(input_.get(), -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
          return false;
        continue;
      }
      if (packet_->stream_index != stream_) {
        av_packet_unref(packet_.get());
        continue;
      }
      sawPacketThisRound_ = true;
      // On success the filter takes the packet's data. The unref releases it when sending failed.
      r = av_bsf_send_packet(bsf_.get(), packet_.get());
      av_packet_unref(packet_.get());
      return r == 0;
    }
    return false;
  }

  // Time stamps follow the decoding order (dts where the file has it), from 0 at the
  // first packet, strictly increasing.
  void Emit(VideoFrame& out) {
    const AVRational tb = input_->streams[stream_]->time_base;
    int64_t ts = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
    uint64_t us;
    // A packet with neither dts nor pts gets one frame spacing after the last stamp, or 0 as the
    // very first frame.
    if (ts == AV_NOPTS_VALUE) {
      us = haveAny_ ? lastUs_ + frameUs_ : 0;
    } else {
      if (!haveFirst_) {
        first_ = ts;
        haveFirst_ = true;
      }
      // Converts ticks to microseconds: in a 1/90000 time base, 180000 ticks after first_ give
      // 2000000 µs. A packet earlier than first_ is pinned to base_.
      int64_t rel = av_rescale_q(ts - first_, tb, AVRational{1, 1000000});
      us = base_ + static_cast<uint64_t>(std::max<int64_t>(rel, 0));
    }
    // Keeps stamps strictly increasing: when two packets share a dts, the second gets lastUs_ + 1.
    if (haveAny_ && us <= lastUs_) us = lastUs_ + 1;
    haveAny_ = true;
    lastUs_ = us;
    // The bytes are copied because NextVideo unrefs the packet right after.
    out.data.assign(packet_->data, packet_->data + packet_->size);
    out.key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    out.ptsUs = us;
  }

  std::string path_;
  std::unique_ptr<AVFormatContext, InputClose> input_;
  std::unique_ptr<AVBSFContext, BsfFree> bsf_;
  AvPacketPtr packet_;
  // Stays -1 until Open finds the video stream.
  int stream_ = -1;
  uint64_t frameUs_ = 40000;
  // Stamp of the first packet in this pass, in stream ticks. It is meaningful only while
  // haveFirst_ is set.
  int64_t first_ = 0;
  bool haveFirst_ = false;
  bool haveAny_ = false;
  // Feed ends the stream when a pass finishes with this still false.
  bool sawPacketThisRound_ = false;
  // Microsecond offset at which the current pass starts.
  uint64_t base_ = 0;
  uint64_t lastUs_ = 0;
};

}  // namespace

// Returns null with *error set when Open fails. The partly opened source is destroyed along with
// its libav contexts.
std::unique_ptr<FrameSource> OpenClipSource(const std::string& path, const AudioFormat& audio,
                                            std::string* error) {
  auto source = std::make_unique<ClipSource>(path, audio);
  if (!source->Open(error)) return nullptr;
  return source;
}

// A named clip wins over the test pattern. The lambdas capture copies, so the factory outlives its
// arguments, and each call opens a fresh source.
FrameSourceFactory MakeSourceFactory(const std::string& clipPath, const PatternOptions& pattern) {
  if (!clipPath.empty())
    return [clipPath, audio = pattern.audio](std::string* e) {
      return OpenClipSource(clipPath, audio, e);
    };
  return [pattern](std::string* e) { return MakeTestPatternSource(pattern, e); };
}

}  // namespace kw::sim
