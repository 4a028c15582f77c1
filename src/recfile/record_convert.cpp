/*
 * Converts a record file into AVI, MP4 or Matroska by copying each payload as one packet.
 * ConvertRecord opens the source, refuses an output that is the source itself and builds a Writer.
 * The Writer picks its tracks from the header and container, opens the output with a video stream
 * and an optional audio stream, and turns each frame into a packet stamped by that stream's
 * StampClock. The loop reports progress and checks the cancel flag around each read, and the
 * output is finished however the loop ended.
 */
#include "recfile/record_convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "recfile/av_output.h"
#include "recfile/codec_headers.h"
#include "recfile/convert_streams.h"
#include "recfile/record_reader.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace kw::recfile {
namespace {

constexpr AVRational kMicroseconds{1, 1'000'000};
constexpr AVRational kMp4VideoTimeBase{1, 90'000};
// How far into the source the first key frame is looked for (MP4 and Matroska need its
// decoder set-up bytes before the first packet).
constexpr int kKeyFrameSearchLimit = 1000;

// A null flag means no cancelling; atomic_ref lets another thread set the plain int while the loop
// reads it.
bool Cancelled(int* cancel) {
  return cancel && std::atomic_ref<int>(*cancel).load(std::memory_order_relaxed) != 0;
}

// Keeps one stream's stamps strictly increasing: a stamp equal to or before the last
// one is moved just behind it.
class StampClock {
 public:
  // Negative stamps become 0; after a last stamp of 40, a wanted 40 or 35 becomes 41, while a
  // wanted 50 stays 50.
  int64_t Next(int64_t wanted) {
    if (wanted < 0) wanted = 0;
    if (started_ && wanted <= last_) wanted = last_ + 1;
    started_ = true;
    last_ = wanted;
    return wanted;
  }

 private:
  bool started_ = false;
  int64_t last_ = 0;
};

// The decoder set-up bytes of the source's first key frame, for the codecs whose MP4
// and Matroska tracks carry them; empty when there are none.
std::vector<uint8_t> TrackHeaders(const std::string& src, AVCodecID codec) {
  // A second reader of its own leaves the conversion's reader at its start; other codecs get no
  // set-up bytes, which SetExtradata treats as nothing to do.
  if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_MPEG4) return {};
  RecordReader reader;
  if (reader.Open(src) != OpenResult::kOk) return {};
  RecordFrame frame;
  // The first key frame within the limit decides; no key frame, or an end of file before one,
  // gives empty.
  for (int i = 0; i < kKeyFrameSearchLimit && reader.Next(frame) == ReadResult::kFrame; ++i) {
    if (!frame.IsKey()) continue;
    return codec == AV_CODEC_ID_H264 ? H264ParameterSets(frame.Payload())
                                     : Mpeg4Headers(frame.Payload());
  }
  return {};
}

// Device and inode are compared, so two different paths to one file match; a path that cannot be
// stat'ed (an output not yet created) never matches.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool SetExtradata(AVCodecParameters& par, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return true;
  // The buffer is zeroed and padded past the bytes as libavcodec expects of extradata; a failed
  // allocation makes Open fail.
  par.extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par.extradata) return false;
  std::copy(bytes.begin(), bytes.end(), par.extradata);
  par.extradata_size = static_cast<int>(bytes.size());
  return true;
}

// The output side of one conversion: its streams and their clocks.
class Writer {
 public:
  Writer(const RecordHeader& header, Container c)
      : container_(c), video_(ChooseVideo(header, c)), audio_(ChooseAudio(header, c)) {}

  const VideoTrack& Video() const { return video_; }
  const AudioTrack& Audio() const { return audio_; }
  const std::string& Error() const { return out_.Error(); }

  bool Open(const std::string& src, const std::string& dst) {
    if (!out_.Open(dst, MuxerName(container_))) return false;
    AVStream* v = out_.AddStream();
    if (!v) return false;
    FillVideo(*v->codecpar, video_);
    if (container_ != Container::kAvi &&
        !SetExtradata(*v->codecpar, TrackHeaders(src, video_.codec)))
      return false;
    const AVRational rate{video_.fps, 1};
    v->avg_frame_rate = v->r_frame_rate = rate;
    // The AVI video stream advances one frame per sample: scale 100, rate fps x 100.
    v->time_base = container_ == Container::kAvi   ? AVRational{100, video_.fps * 100}
                   : container_ == Container::kMp4 ? kMp4VideoTimeBase
                                                   : kMicroseconds;
    if (audio_.present) {
      AVStream* a = out_.AddStream();
      if (!a) return false;
      FillAudio(*a->codecpar, audio_);
      a->time_base = AVRational{1, audio_.sampleRate};
    }
    // Begin comes only after every stream has been added.
    return out_.Begin();
  }

  // Adds one frame; `skipped` counts frames the output has no place for.
  bool Add(const RecordFrame& f, ConvertResult& res) {
    const auto payload = f.Payload();
    const bool avi = container_ == Container::kAvi;
    // The first frame read, video or audio, is time zero for both streams.
    if (!first_) first_ = f.head.Time;
    const int64_t sinceStart = static_cast<int64_t>(f.head.Time - *first_);
    AvOutput::Packet p;
    p.data = payload;
    if (f.IsVideo()) {
      // An empty video payload is still written in an AVI, where the stamp counts frames.
      if (payload.empty() && !avi) return Skip(res);
      const AVRational tb = out_.Stream(0)->time_base;
      const AVRational frameUnit{100, video_.fps * 100};
      p.stream = 0;
      p.key = f.IsKey();
      // With fps 25 in MP4 the frame unit of 1/25 s becomes 3600 ticks of 1/90000; a frame 40000
      // us after the first gets dts 3600. In AVI the time base equals the frame unit, so the dts
      // is the frame count.
      p.duration = av_rescale_q(1, frameUnit, tb);
      p.dts = videoClock_.Next(avi ? av_rescale_q(videoFrames_, frameUnit, tb)
                                   : av_rescale_q(sinceStart, kMicroseconds, tb));
      ++videoFrames_;
      if (!out_.Write(p, !avi)) return false;
      ++res.videoPackets;
      if (p.key) ++res.keyPackets;
      return true;
    }
    // Audio with no writable stream, or an empty payload, is counted in skippedFrames and the
    // conversion goes on.
    if (!audio_.writable || payload.empty()) return Skip(res);
    const AVRational tb = out_.Stream(1)->time_base;
    const AVRational sampleUnit{1, audio_.sampleRate};
    // The time base is 1/sampleRate, so duration is the sample count; in an AVI, 320-sample
    // packets get dts 0, 320, 640.
    const int64_t samples = AudioSamples(audio_, payload.size());
    p.stream = 1;
    p.key = true;
    p.duration = av_rescale_q(samples, sampleUnit, tb);
    p.dts = audioClock_.Next(avi ? av_rescale_q(audioSamples_, sampleUnit, tb)
                                 : av_rescale_q(sinceStart, kMicroseconds, tb));
    audioSamples_ += samples;
    if (!out_.Write(p, !avi)) return false;
    ++res.audioPackets;
    return true;
  }

  bool Finish() { return out_.Finish(); }

 private:
  static bool Skip(ConvertResult& res) {
    ++res.skippedFrames;
    return true;
  }

  Container container_;
  VideoTrack video_;
  AudioTrack audio_;
  AvOutput out_;
  std::optional<uint64_t> first_;
  int64_t videoFrames_ = 0;
  int64_t audioSamples_ = 0;
  StampClock videoClock_, audioClock_;
};

}  // namespace

const char* ConvertStatusText(ConvertStatus s) {
  switch (s) {
    case ConvertStatus::kDone:
      return "done";
    case ConvertStatus::kCancelled:
      return "cancelled";
    case ConvertStatus::kNoSource:
      return "the source is missing or holds no frame";
    case ConvertStatus::kCannotOpen:
      return "the source cannot be opened";
    case ConvertStatus::kCannotCreate:
      return "the output cannot be created";
    case ConvertStatus::kWriteFailed:
      return "writing the output failed";
  }
  return "unknown";
}

// Above INT32_MAX the value is divided by 1024: a 3221225472-byte position becomes 3145728; the
// caller must scale the size the same way.
int32_t ProgressUnits(uint64_t value, uint64_t size) {
  constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
  if (size > kMax) value >>= 10;
  return static_cast<int32_t>(std::min(value, kMax));
}

int DrawConversionId() {
  std::random_device seed;
  std::uniform_int_distribution<int> pick(0, 0x7FFFFFFE);
  return pick(seed);
}

ConvertResult ConvertRecord(const std::string& src, const std::string& dst, int* cancel,
                            const ConvertProgressFn& progress) {
  ConvertResult res;
  res.id = DrawConversionId();
  RecordReader reader;
  switch (reader.Open(src)) {
    case OpenResult::kOk:
      break;
    case OpenResult::kMissing:
    case OpenResult::kTooSmall:
      res.status = ConvertStatus::kNoSource;
      return res;
    case OpenResult::kCannotOpen:
      res.status = ConvertStatus::kCannotOpen;
      return res;
  }
  // The flag is cleared only once the source has opened, so a cancel set before the call is
  // dropped.
  if (cancel) std::atomic_ref<int>(*cancel).store(0, std::memory_order_relaxed);

  if (SameFile(src, dst)) {
    // Creating the output would empty the source before it is read.
    res.status = ConvertStatus::kCannotCreate;
    res.detail = "the output is the source itself";
    return res;
  }
  Writer writer(reader.Header(), ContainerFor(dst));
  res.fpsGuessed = writer.Video().fpsGuessed;
  if (!writer.Audio().writable) res.audioNote = writer.Audio().note;
  if (!writer.Open(src, dst)) {
    res.status = ConvertStatus::kCannotCreate;
    res.detail = writer.Error();
    return res;
  }

  // Each call reads the source size afresh.
  auto report = [&](uint64_t position, bool done) {
    if (progress) progress(ConvertProgress{res.id, position, reader.Size(), done});
  };
  report(0, false);
  bool failed = false;
  RecordFrame frame;
  // The flag is checked both before and after the progress call, so a callback that sets it stops
  // the loop before the next read.
  while (!Cancelled(cancel)) {
    report(reader.Position(), false);
    if (Cancelled(cancel)) break;
    const ReadResult r = reader.Next(frame);
    if (r != ReadResult::kFrame) {
      // An end of file and damage both end the loop normally; only damage is flagged.
      res.endedAtDamage = r == ReadResult::kDamaged;
      break;
    }
    if (!writer.Add(frame, res)) {
      failed = true;
      break;
    }
  }
  // Finish runs after a cancel or a write failure too, so the output is closed complete; its own
  // failure counts as a write failure.
  if (!writer.Finish()) failed = true;
  const bool cancelled = Cancelled(cancel);
  // A write failure reports done unless cancelled, a cancel reports without done, and a full run
  // reports done.
  if (failed) {
    res.status = ConvertStatus::kWriteFailed;
    res.detail = writer.Error();
    report(reader.Position(), !cancelled);
  } else if (cancelled) {
    res.status = ConvertStatus::kCancelled;
    report(reader.Position(), false);
  } else {
    report(reader.Position(), true);
  }
  return res;
}

}  // namespace kw::recfile
