// Decode + convert-to-BGRA throughput of TAVDecode and PictureConverter, beside the
// ffmpeg command-line tool doing the same work on the same clip in the same run.
//
// For each case a test-pattern clip is encoded, decoded frame by frame and converted to a
// BGRA image of the picture's own size (no drawing into a window). The clip is also
// written to a temporary file and given to `ffmpeg -threads 1 ... -pix_fmt bgra -f null`
// with -benchmark; its real time for decoding and converting gives ffmpeg_fps. ratio is
// our frames per second divided by ffmpeg's (above 1: faster than ffmpeg). cpu_fps,
// ffmpeg_cpu_fps and cpu_ratio do the same with CPU time, which a busy machine disturbs
// less than real time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

#include "media/avdecode.h"
#include "media/decode_convert.h"
#include "media/test_pattern_encoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace kw::media;

struct Case {
  TVideoType type;
  int width, height, frames;
};

const char* RawFormat(TVideoType t) {
  return t == H264 ? "h264" : t == MJPEG ? "mjpeg" : "m4v";
}

std::string TempDir() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

struct Seconds {
  double real = 0;
  double cpu = 0;
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Field(const std::string& text, size_t from, const char* name) {
  const size_t at = text.find(name, from);
  return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + std::strlen(name), nullptr);
}

// Real and CPU (user + system) seconds ffmpeg spent decoding and converting the clip,
// the best of three runs; nullopt when ffmpeg is missing or fails.
std::optional<Seconds> FfmpegSeconds(const EncodedClip& clip) {
  const std::string path =
      TempDir() + "/kw_decode_bench_" + std::to_string(getpid()) + "." + RawFormat(clip.type);
  {
    std::ofstream out(path, std::ios::binary);
    for (const auto& f : clip.frames)
      out.write(reinterpret_cast<const char*>(f.bytes.data()),
                static_cast<std::streamsize>(f.bytes.size()));
    if (!out) return std::nullopt;
  }
  const std::string cmd = std::string("ffmpeg -hide_banner -nostdin -benchmark -threads 1 -f ") +
                          RawFormat(clip.type) + " -i '" + path +
                          "' -filter_threads 1 -sws_flags bilinear -pix_fmt bgra -f null - 2>&1";
  std::optional<Seconds> best;
  for (int run = 0; run < 3; ++run) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) break;
    std::string text;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    const int rc = pclose(p);
    const size_t at = text.rfind("bench: utime=");
    if (rc != 0 || at == std::string::npos) break;
    const Seconds s{Field(text, at, "rtime="),
                    Field(text, at, "utime=") + Field(text, at, "stime=")};
    if (s.real <= 0 || s.cpu <= 0) break;
    if (!best) best = s;
    best->real = std::min(best->real, s.real);
    best->cpu = std::min(best->cpu, s.cpu);
  }
  std::remove(path.c_str());
  return best;
}

void DecodeAndConvert(benchmark::State& state, Case c) {
  av_log_set_level(AV_LOG_ERROR);
  const EncodedClip clip = EncodeTestPattern(c.type, c.width, c.height, c.frames, 25);
  if (clip.empty()) {
    state.SkipWithError("no encoder for this type");
    return;
  }
  PictureConverter conv;
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuSeconds();
  for (auto _ : state) {
    TAVDecode d;
    d.SetVideoType(c.type);
    d.SetWidth(c.width);
    d.SetHeight(c.height);
    d.OpenVideo();
    d.SetDecodeStyle(Decode_All);
    for (const auto& f : clip.frames) {
      if (d.FeedVideo(f.bytes, f.key) != VideoResult::kPicture) {
        state.SkipWithError("decode failed");
        return;
      }
      auto bgra = conv.ToBgra(d.Picture(), c.width, c.height);
      benchmark::DoNotOptimize(bgra.data());
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuSeconds = ThreadCpuSeconds() - cpuStart;
  const double frames = static_cast<double>(clip.frames.size());
  const double fps = frames * static_cast<double>(state.iterations()) / seconds;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * clip.frames.size()));
  const double cpuFps = frames * static_cast<double>(state.iterations()) / cpuSeconds;
  state.counters["fps"] = fps;
  state.counters["cpu_fps"] = cpuFps;
  if (auto s = FfmpegSeconds(clip)) {
    state.counters["ffmpeg_fps"] = frames / s->real;
    state.counters["ffmpeg_cpu_fps"] = frames / s->cpu;
    state.counters["ratio"] = fps / (frames / s->real);
    state.counters["cpu_ratio"] = cpuFps / (frames / s->cpu);
  } else {
    state.SetLabel("ffmpeg not available");
  }
}

struct NamedCase {
  const char* name;
  Case c;
};
constexpr NamedCase kCases[] = {
    {"h264_1920x1080", {H264, 1920, 1080, 50}}, {"h264_1280x720", {H264, 1280, 720, 100}},
    {"h264_704x576", {H264, 704, 576, 150}},    {"mpeg4_704x576", {MPEG4, 704, 576, 150}},
    {"mjpeg_704x576", {MJPEG, 704, 576, 150}},  {"mjpeg_1280x720", {MJPEG, 1280, 720, 100}},
};

}  // namespace

int main(int argc, char** argv) {
  for (const auto& nc : kCases)
    benchmark::RegisterBenchmark((std::string("DecodeAndConvert/") + nc.name).c_str(),
                                 DecodeAndConvert, nc.c)
        ->MinTime(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
