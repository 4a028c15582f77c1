// Record-file conversion speed beside the ffmpeg command-line tool, and the backward
// key-frame walk across a large file.
//
// (a) A record file of about 200 MB is built from a real H.264 clip (the camera scene,
//     1280x720, a key frame every 25 frames) repeated, 40 ms apart. It is converted to
//     AVI and to MP4 by ConvertRecord, and the same frames, written as an H.264 Annex B
//     elementary stream, are given to `ffmpeg -f h264 -i x.h264 -c copy out.{avi,mp4}`
//     in the same run. Figures: MB/s of source frames (the record file's size for ours,
//     the elementary stream's for ffmpeg, which differ by the 24-byte frame headers), the
//     median of the runs.
// (b) A sparse 1 GiB record file (key frames of 2 MiB, 24 frames of 40 KiB behind each;
//     payloads are holes) is walked back from its last frame to its first key frame with
//     WalkBack (frame headers only), the median of the walks; beside it the same walk
//     reading each key frame whole (StepBack after StepBack).
//
// Usage: convert_bench [--mb N] [--runs N] [--walks N]. Files go to $TMPDIR (or /tmp) and
// are removed afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/recfile/record_fixture.h"
#include "bench_util.h"
#include "media/test_pattern_encoder.h"
#include "recfile/frame_linker.h"
#include "recfile/key_walk.h"
#include "recfile/record_convert.h"
#include "recfile/record_file.h"
#include "recfile/record_reader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace kw::recfile;

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

RecordHeader Header(int width, int height) {
  return kw::recfile::testing::SampleHeader(width, height, H264);
}

// Writes the clip repeated until the record file reaches `bytes`, and the same frames as
// an elementary stream; the number of frames written.
long BuildSources(const kw::media::EncodedClip& clip, uint64_t bytes, const std::string& record,
                  const std::string& elementary) {
  RecordFile file;
  if (file.Create(record, Header(clip.width, clip.height)) != RecordFile::Created::kOk) return 0;
  std::ofstream es(elementary, std::ios::binary | std::ios::trunc);
  // The clip's frames as record frames once; each copy gets its own time and link.
  std::vector<std::vector<uint8_t>> units;
  for (const auto& f : clip.frames)
    units.push_back(kw::recfile::testing::MakeFrame({true, f.key, 0, 0, f.bytes}));
  FrameLinker linker(file.End());
  uint64_t t = 1'700'000'000'000'000ull;
  long frames = 0;
  while (linker.End() < bytes) {
    for (std::size_t i = 0; i < units.size(); ++i, t += 40'000, ++frames) {
      auto& unit = units[i];
      kw::stream::StoreLE<uint64_t>(unit, kw::stream::FrameHeadLayout::kTime, t);
      linker.Place(unit);
      if (file.Append(unit) != unit.size()) return 0;
      const auto& payload = clip.frames[i].bytes;
      es.write(reinterpret_cast<const char*>(payload.data()),
               static_cast<std::streamsize>(payload.size()));
    }
  }
  file.Finish(0);
  return es ? frames : 0;
}

double FfmpegCopySeconds(const std::string& in, const std::string& out) {
  const std::string cmd = "ffmpeg -hide_banner -nostdin -loglevel error -y -f h264 -i '" + in +
                          "' -c copy '" + out + "'";
  const auto t = Clock::now();
  const int rc = std::system(cmd.c_str());
  return rc == 0 ? SecondsSince(t) : -1;
}

void ConversionSpeed(int mb, int runs) {
  const auto& clip = kw::bench::ClipFor({H264, 1280, 720, 50, kw::media::TestScene::kCamera});
  if (clip.empty()) {
    std::printf("conversion: no H.264 encoder\n");
    return;
  }
  const std::string dir = kw::bench::TempDir() + "/kw_convert_bench_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string record = dir + "/src.ra2", es = dir + "/src.h264";
  const long frames = BuildSources(clip, uint64_t(mb) << 20, record, es);
  if (frames == 0) {
    std::printf("conversion: cannot build the sources in %s\n", dir.c_str());
    std::filesystem::remove_all(dir);
    return;
  }
  const double recordMb = double(std::filesystem::file_size(record)) / 1e6;
  const double esMb = double(std::filesystem::file_size(es)) / 1e6;
  std::printf(
      "source: %ld frames of H.264 1280x720, record file %.1f MB, elementary stream %.1f MB\n",
      frames, recordMb, esMb);
  std::printf("%-5s %12s %12s %14s %14s %8s\n", "out", "ours s", "ours MB/s", "ffmpeg s",
              "ffmpeg MB/s", "ratio");
  for (const char* ext : {"avi", "mp4"}) {
    std::vector<double> ours, theirs;
    const std::string out = dir + "/out." + ext, ffout = dir + "/ff." + ext;
    for (int r = 0; r < runs; ++r) {
      const auto t = Clock::now();
      const auto res = ConvertRecord(record, out, nullptr, {});
      const double s = SecondsSince(t);
      if (!res.ok() || res.videoPackets != static_cast<uint64_t>(frames)) {
        std::printf("%s: conversion failed (%s)\n", ext, res.detail.c_str());
        break;
      }
      ours.push_back(s);
      std::filesystem::remove(out);
      const double f = FfmpegCopySeconds(es, ffout);
      if (f > 0) theirs.push_back(f);
      std::filesystem::remove(ffout);
    }
    const double o = Median(ours), f = Median(theirs);
    std::printf("%-5s %12.3f %12.1f %14.3f %14.1f %8.2f\n", ext, o, o > 0 ? recordMb / o : 0, f,
                f > 0 ? esMb / f : 0, o > 0 && f > 0 ? (recordMb / o) / (esMb / f) : 0);
  }
  std::filesystem::remove_all(dir);
}

void BackwardWalk(int walks) {
  constexpr uint64_t kFileBytes = 1ull << 30;
  constexpr std::size_t kKeyPayload = 2u << 20, kOtherPayload = 40u << 10;
  constexpr int kOthersPerKey = 24;
  const std::string path =
      kw::bench::TempDir() + "/kw_walk_bench_" + std::to_string(getpid()) + ".ra2";
  std::remove(path.c_str());
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const RecordHeader header = Header(1920, 1080);
  bool ok = ::pwrite(fd, header.bytes().data(), RHL::kSize, 0) == RHL::kSize;
  // Only the 24-byte frame headers are written; the payloads stay holes.
  FrameLinker linker(RHL::kSize);
  std::vector<uint8_t> frame(kKeyPayload + kw::stream::FrameHeadLayout::kSize);
  long keys = 0, frames = 0;
  uint64_t t = 0, lastAt = 0;
  while (ok && linker.End() + frame.size() <= kFileBytes) {
    for (int i = 0; i <= kOthersPerKey && ok; ++i) {
      const bool key = i == 0;
      kw::stream::TFrameHead head;
      head.Flag = kw::stream::kMarkerVideo;
      head.Time = t += 40'000;
      head.IsIFrame = key ? 1 : 0;
      const std::size_t payload = key ? kKeyPayload : kOtherPayload;
      head.Len = static_cast<uint32_t>(kw::stream::FrameHeadLayout::kLenOverhead + payload);
      std::span<uint8_t> unit(frame.data(), kw::stream::FrameHeadLayout::kSize + payload);
      head.Write(unit);
      const uint64_t at = lastAt = linker.End();
      linker.Place(unit);
      ok = ::pwrite(fd, unit.data(), kw::stream::FrameHeadLayout::kSize, static_cast<off_t>(at)) ==
           static_cast<ssize_t>(kw::stream::FrameHeadLayout::kSize);
      keys += key;
      ++frames;
    }
  }
  ok = ok && ::ftruncate(fd, static_cast<off_t>(linker.End())) == 0;
  ::close(fd);
  RecordReader reader;
  RecordFrame last, first;
  if (!ok || reader.Open(path) != OpenResult::kOk) {
    std::printf("walk: cannot build %s\n", path.c_str());
    std::remove(path.c_str());
    return;
  }
  ok = reader.ReadAt(lastAt, last) == ReadResult::kFrame;
  std::vector<double> ms;
  for (int w = 0; w < walks && ok; ++w) {
    const auto start = Clock::now();
    ok = WalkBack(reader, last, 0, first) == WalkResult::kFound && first.offset == RHL::kSize;
    ms.push_back(SecondsSince(start) * 1e3);
  }
  // The same walk reading every key frame whole (StepBack), as a walk did before it
  // read headers only.
  std::vector<double> wholeMs;
  for (int w = 0; w < std::min(walks, 5) && ok; ++w) {
    const auto start = Clock::now();
    RecordFrame at = last;
    while (ok && !IsFirstKey(at)) ok = StepBack(reader, at, at) == WalkResult::kFound;
    wholeMs.push_back(SecondsSince(start) * 1e3);
  }
  std::printf(
      "walk: %.2f GiB, %ld frames, %ld key frames, last frame -> first key frame:\n"
      "  WalkBack (headers)      median %8.3f ms, best %8.3f ms over %d walks\n"
      "  StepBack (whole frames) median %8.3f ms over %d walks%s\n",
      double(reader.Size()) / double(1 << 30), frames, keys, Median(ms),
      ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()), int(ms.size()), Median(wholeMs),
      int(wholeMs.size()), ok ? "" : " (FAILED)");
  std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  int mb = 200, runs = 3, walks = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb")) mb = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--walks")) walks = std::atoi(argv[i + 1]);
  }
  ConversionSpeed(std::max(1, mb), std::max(1, runs));
  BackwardWalk(std::max(1, walks));
  return 0;
}
