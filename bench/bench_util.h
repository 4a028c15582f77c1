#pragma once
// Helpers shared by the benchmarks: the ffmpeg command-line tool as the reference for
// decoding and converting a clip to BGRA, thread CPU time, the resident memory and
// command-line lists.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "media/avdecode.h"
#include "media/decode_convert.h"
#include "media/test_pattern_encoder.h"

namespace kw::bench {

struct Case {
  TVideoType type;
  int width, height, frames;
  kw::media::TestScene scene = kw::media::TestScene::kBars;
};

struct NamedCase {
  const char* name;
  Case c;
};

// The clips the decoding and rendering benchmarks run: the bars (cheap to decode: the
// renderer's own share of the work shows most) and the camera scene (what a camera at
// work sends).
inline constexpr kw::media::TestScene kCamera = kw::media::TestScene::kCamera;
inline constexpr NamedCase kPictureCases[] = {
    {"h264_1920x1080", {H264, 1920, 1080, 100}},
    {"h264_1280x720", {H264, 1280, 720, 150}},
    {"h264_704x576", {H264, 704, 576, 250}},
    {"mpeg4_704x576", {MPEG4, 704, 576, 250}},
    {"mjpeg_704x576", {MJPEG, 704, 576, 150}},
    {"mjpeg_1280x720", {MJPEG, 1280, 720, 100}},
    {"camera_h264_1920x1080", {H264, 1920, 1080, 100, kCamera}},
    {"camera_h264_1280x720", {H264, 1280, 720, 150, kCamera}},
    {"camera_h264_704x576", {H264, 704, 576, 250, kCamera}},
    {"camera_mpeg4_704x576", {MPEG4, 704, 576, 250, kCamera}},
    {"camera_mjpeg_704x576", {MJPEG, 704, 576, 150, kCamera}},
};

// The case's clip, encoded once per process (a benchmark function runs several times).
inline const kw::media::EncodedClip& ClipFor(const Case& c) {
  static std::mutex mu;
  static std::map<std::tuple<int, int, int, int, int>, kw::media::EncodedClip> clips;
  std::lock_guard lock(mu);
  const auto key =
      std::tuple{static_cast<int>(c.type), c.width, c.height, c.frames, static_cast<int>(c.scene)};
  auto it = clips.find(key);
  if (it == clips.end())
    it = clips
             .emplace(key, kw::media::EncodeTestPattern(c.type, c.width, c.height, c.frames, 25,
                                                        c.scene))
             .first;
  return it->second;
}

inline const char* RawFormat(TVideoType t) {
  return t == H264 ? "h264" : t == MJPEG ? "mjpeg" : "m4v";
}

inline std::string TempDir() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

struct Seconds {
  double real = 0;
  double cpu = 0;
};

inline double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double Field(const std::string& text, size_t from, const char* name) {
  const size_t at = text.find(name, from);
  return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + std::strlen(name), nullptr);
}

// Writes the clip `copies` times over into one raw stream file (each copy starts with a
// key frame); false on failure.
inline bool WriteClip(const std::string& path, const kw::media::EncodedClip& clip, int copies) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int c = 0; c < copies; ++c)
    for (const auto& f : clip.frames)
      out.write(reinterpret_cast<const char*>(f.bytes.data()),
                static_cast<std::streamsize>(f.bytes.size()));
  return static_cast<bool>(out);
}

// Seconds of one single-threaded ffmpeg run (`-threads 1`, `-filter_threads 1`, pictures
// converted to BGRA and dropped), per frame it reported decoding; nullopt on failure or
// when it decoded fewer frames than `expected`. `input` is the input's part of the
// command line (`-f h264 -i 'file'`); `filter`, when given, is a video filter chain
// applied before the conversion to BGRA.
inline std::optional<Seconds> FfmpegRunInput(const std::string& input, long expected,
                                             const std::string& filter = {}) {
  const std::string cmd = "ffmpeg -hide_banner -nostdin -benchmark -threads 1 " + input +
                          " -filter_threads 1 -sws_flags bilinear " +
                          (filter.empty() ? "" : "-vf '" + filter + "' ") +
                          "-pix_fmt bgra -f null - 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string text;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  const int rc = pclose(p);
  const size_t at = text.rfind("bench: utime=");
  const size_t frameAt = text.rfind("frame=");
  if (rc != 0 || at == std::string::npos || frameAt == std::string::npos) return std::nullopt;
  const double frames = Field(text, frameAt, "frame=");
  const Seconds s{Field(text, at, "rtime="), Field(text, at, "utime=") + Field(text, at, "stime=")};
  if (s.real <= 0 || s.cpu <= 0 || frames < static_cast<double>(expected)) return std::nullopt;
  return Seconds{s.real / frames, s.cpu / frames};
}

// The same over a raw stream file of the given type.
inline std::optional<Seconds> FfmpegRun(const std::string& path, TVideoType type, long expected,
                                        const std::string& filter = {}) {
  return FfmpegRunInput(std::string("-f ") + RawFormat(type) + " -i '" + path + "'", expected,
                        filter);
}

// Writes the clip into `path` repeated so often that one ffmpeg pass over the file
// lasts about a second (from one timed pass over a single copy), so that ffmpeg's
// start-up weighs little; the number of copies, or 0 when ffmpeg or the file fails.
inline int WriteRepeatedClip(const std::string& path, const kw::media::EncodedClip& clip) {
  const long frames = static_cast<long>(clip.frames.size());
  if (clip.empty() || !WriteClip(path, clip, 1)) return 0;
  const auto probe = FfmpegRun(path, clip.type, frames);
  if (!probe) return 0;
  const int copies =
      std::clamp(static_cast<int>(1.0 / (probe->real * static_cast<double>(frames))), 1, 40);
  return WriteClip(path, clip, copies) ? copies : 0;
}

// Real and CPU (user + system) seconds per frame ffmpeg spends decoding and converting
// the clip, or nullopt when ffmpeg is missing or fails. ffmpeg runs over the clip
// repeated to last about a second (WriteRepeatedClip), and a second of machine noise is
// averaged as in our own loop; the median of three runs counts.
inline std::optional<Seconds> FfmpegSecondsPerFrame(const kw::media::EncodedClip& clip) {
  const std::string path =
      TempDir() + "/kw_decode_bench_" + std::to_string(getpid()) + "." + RawFormat(clip.type);
  const long frames = static_cast<long>(clip.frames.size());
  std::optional<Seconds> result;
  if (const int copies = WriteRepeatedClip(path, clip)) {
    std::vector<Seconds> runs;
    for (int run = 0; run < 3; ++run)
      if (const auto s = FfmpegRun(path, clip.type, frames * copies)) runs.push_back(*s);
    if (runs.size() == 3) {
      auto median = [&](double Seconds::*field) {
        std::vector<double> v;
        for (const Seconds& r : runs) v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[1];
      };
      result = Seconds{median(&Seconds::real), median(&Seconds::cpu)};
    }
  }
  std::remove(path.c_str());
  return result;
}

// A decoder for the case's clip, opened with style Decode_All.
inline void OpenDecoder(kw::media::TAVDecode& d, const Case& c) {
  d.SetVideoType(c.type);
  d.SetWidth(c.width);
  d.SetHeight(c.height);
  d.OpenVideo();
  d.SetDecodeStyle(Decode_All);
}

// One pass over the clip as ffmpeg does it: a fresh decoder, every picture converted to
// BGRA at its own size. False when a frame gives no picture or a conversion fails.
inline bool DecodeAndConvertClip(const Case& c, const kw::media::EncodedClip& clip,
                                 kw::media::PictureConverter& conv) {
  kw::media::TAVDecode d;
  OpenDecoder(d, c);
  for (const auto& f : clip.frames) {
    if (d.FeedVideo(f.bytes, f.key) != kw::media::VideoResult::kPicture) return false;
    const kw::media::PictureView& p = d.Picture();
    if (conv.ToBgra(p, p.width, p.height).empty()) return false;
  }
  return true;
}

// Sets fps and cpu_fps from the time spent on `iterations` passes over the clip, and
// beside them ffmpeg's figures and the ratios (above 1: faster than ffmpeg).
inline void ReportAgainstFfmpeg(benchmark::State& state, const kw::media::EncodedClip& clip,
                                double seconds, double cpuSeconds) {
  const double frames = static_cast<double>(clip.frames.size());
  const double passes = static_cast<double>(state.iterations());
  const double fps = frames * passes / seconds;
  const double cpuFps = frames * passes / cpuSeconds;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * clip.frames.size()));
  state.counters["fps"] = fps;
  state.counters["cpu_fps"] = cpuFps;
  // ffmpeg's figures for a clip are taken once per process: the benchmark function runs
  // several times while its iteration count is found.
  static std::mutex mu;
  static std::map<const kw::media::EncodedClip*, std::optional<Seconds>> measured;
  std::optional<Seconds> s;
  {
    std::lock_guard lock(mu);
    auto it = measured.find(&clip);
    if (it == measured.end()) it = measured.emplace(&clip, FfmpegSecondsPerFrame(clip)).first;
    s = it->second;
  }
  if (s) {
    state.counters["ffmpeg_fps"] = 1 / s->real;
    state.counters["ffmpeg_cpu_fps"] = 1 / s->cpu;
    state.counters["ratio"] = fps * s->real;
    state.counters["cpu_ratio"] = cpuFps * s->cpu;
  } else {
    state.SetLabel("ffmpeg not available");
  }
}

// The positive numbers of a comma-separated list ("1,4,16"); the list ends at the first
// item that is not a number.
inline std::vector<int> ParseIntList(const char* text) {
  std::vector<int> out;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) break;
    if (v > 0) out.push_back(static_cast<int>(v));
    p = *end == ',' ? end + 1 : end;
  }
  return out;
}

// Resident memory of this process (VmRSS) in KiB; -1 when unknown.
inline long ResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

}  // namespace kw::bench
