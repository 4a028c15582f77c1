// Recording throughput: how many simultaneous normal recordings of 4 Mbit/s streams the
// recorder holds without losing a frame, beside a plain sequential write of the same
// bytes to the same folder.
//
// Each recording is a recfile::ChannelRecorder on the process-wide DiskWriter, fed as a
// session's receive thread feeds it: whole stream frames (24-byte TFrameHead and a
// synthetic payload) through Write. A few feeder threads pace the frames by the wall
// clock: every recording gets a video frame every 40 ms (25 fps, a key frame every 25)
// and a 320-byte audio frame with it, 500 kB a second in all; the recordings' frames are
// spread evenly over the 40 ms. The number of recordings goes up in steps; each step runs
// for a fixed time, stops its recordings, waits until every file is closed and reads
// every file back with RecordReader. A step holds when
//   - every file reads to its end, its header length matches its size, and each
//     recording's files hold exactly the frames and bytes fed (plus one header a file),
//   - no recording ended early or logged an error,
//   - the feeders kept their pace: no frame was fed later than --max-late-ms after it
//     was due.
// Then the same number of bytes is written to one file in the same folder in 1 MiB
// writes: MB/s when the writes return (the page cache, as the recordings are written)
// and after fdatasync (the device).
//
// Usage: record_throughput [--dir D] [--quick] [--seconds S] [--steps 50,100,...]
//                          [--feeders N] [--rotate S] [--max-late-ms M] [--all]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench_util.h"
#include "platform/log.h"
#include "recfile/channel_recorder.h"
#include "recfile/record_reader.h"
#include "stream/frame_head.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kw::stream::FrameHeadLayout;

// One recording's stream: 25 fps, a key frame of four P frames' size every 25 frames,
// and an audio frame with each video frame; 500,012 bytes a second with the headers.
constexpr int kFps = 25;
constexpr int kGop = 25;
constexpr std::size_t kPPayload = 17529;
constexpr std::size_t kKeyPayload = 4 * kPPayload;
constexpr std::size_t kAudioPayload = 320;
constexpr auto kFrameInterval = std::chrono::microseconds(1'000'000 / kFps);
constexpr double kBytesPerSecond = (kGop - 1) * (kPPayload + FrameHeadLayout::kSize) +
                                   (kKeyPayload + FrameHeadLayout::kSize) +
                                   kFps * (kAudioPayload + FrameHeadLayout::kSize);

struct Options {
  std::string dir;
  int seconds = 10;
  std::vector<int> steps = {50, 100, 200, 300, 400, 600, 800, 1000};
  int feeders = 4;
  int rotate = 60;
  int maxLateMs = 200;
  bool all = false;
};

// Errors the library logged (a recording that ended reports it there).
std::atomic<int> g_errors{0};
std::mutex g_firstErrorMu;
std::string g_firstError;

void OnLog(int level, const char* context, const char* text, int) {
  if (level != static_cast<int>(kw::LogLevel::Error)) return;
  if (g_errors.fetch_add(1) == 0) {
    std::lock_guard lock(g_firstErrorMu);
    g_firstError = std::string(context) + " " + text;
  }
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

std::vector<uint8_t> Pattern(std::size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    b = static_cast<uint8_t>(seed);
  }
  return out;
}

// The three frames a feeder sends, built once; only the time changes from send to send.
struct Frames {
  std::vector<uint8_t> key, p, audio;

  Frames() {
    kw::stream::TFrameHead h;
    h.Flag = kw::stream::kMarkerVideo;
    h.IsIFrame = 1;
    key = kw::stream::BuildFrameUnit(h, Pattern(kKeyPayload, 1));
    h.IsIFrame = 0;
    p = kw::stream::BuildFrameUnit(h, Pattern(kPPayload, 2));
    h.Flag = kw::stream::kMarkerAudio;
    audio = kw::stream::BuildFrameUnit(h, Pattern(kAudioPayload, 3));
  }
};

struct Recording {
  std::unique_ptr<kw::recfile::ChannelRecorder> recorder;
  std::string device;
  Clock::duration phase{};  // where in the 40 ms its frames are due
  uint64_t frames = 0;      // fed so far
  uint64_t bytes = 0;
};

struct FeedResult {
  Clock::duration worstLate{};
  Clock::duration worstWrite{};  // the longest single Write call
  long slowWrites = 0;           // Write calls of more than 1 ms
  long slowBlocked = 0;          // of those, calls in which the thread slept (on a lock)

  void Add(const FeedResult& o) {
    worstLate = std::max(worstLate, o.worstLate);
    worstWrite = std::max(worstWrite, o.worstWrite);
    slowWrites += o.slowWrites;
    slowBlocked += o.slowBlocked;
  }
};

// Voluntary context switches of the calling thread so far.
long VoluntarySwitches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// Feeds recordings[first], recordings[first + stride], ... for `ticks` frame intervals
// from t0, each frame when it is due.
FeedResult Feed(std::vector<Recording>& recordings, std::size_t first, std::size_t stride,
                Clock::time_point t0, int ticks) {
  Frames frames;
  FeedResult r;
  const auto wall0 = std::chrono::system_clock::now() - (Clock::now() - t0);
  auto send = [&](Recording& rec, std::vector<uint8_t>& frame, Clock::time_point due) {
    const auto wall = wall0 + (due - t0);
    kw::stream::StoreLE<uint64_t>(
        frame, FrameHeadLayout::kTime,
        static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(wall.time_since_epoch())
                .count()));
    const long switches = VoluntarySwitches();
    const auto before = Clock::now();
    rec.recorder->Write(frame);
    const auto took = Clock::now() - before;
    r.worstWrite = std::max(r.worstWrite, took);
    if (took > std::chrono::milliseconds(1)) {
      ++r.slowWrites;
      // A thread that was only preempted made no voluntary switch.
      if (VoluntarySwitches() != switches) ++r.slowBlocked;
    }
    ++rec.frames;
    rec.bytes += frame.size();
  };
  for (int k = 0; k < ticks; ++k) {
    for (std::size_t i = first; i < recordings.size(); i += stride) {
      Recording& rec = recordings[i];
      const auto due = t0 + k * kFrameInterval + rec.phase;
      std::this_thread::sleep_until(due);
      r.worstLate = std::max(r.worstLate, Clock::now() - due);
      send(rec, k % kGop == 0 ? frames.key : frames.p, due);
      send(rec, frames.audio, due);
    }
  }
  return r;
}

struct Check {
  uint64_t files = 0, frames = 0, bytes = 0;  // bytes on disk, headers included
  int bad = 0;                                // recordings whose files do not match
  std::string firstProblem;
};

// Reads back every file of the recording and compares it with what was fed.
void Verify(const std::string& folder, const Recording& rec, Check& c) {
  uint64_t files = 0, frames = 0, bytes = 0;
  std::string problem;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder + "/" + rec.device, ec)) {
    kw::recfile::RecordReader reader;
    if (reader.Open(e.path().string()) != kw::recfile::OpenResult::kOk) {
      problem = "cannot open " + e.path().string();
      break;
    }
    kw::recfile::RecordFrame f;
    kw::recfile::ReadResult end;
    while ((end = reader.Next(f)) == kw::recfile::ReadResult::kFrame) {
      ++frames;
      bytes += f.bytes.size();
    }
    ++files;
    bytes += kw::recfile::RHL::kSize;
    if (end != kw::recfile::ReadResult::kEnd) problem = "damaged tail in " + e.path().string();
    if (reader.Header().FileLength() != reader.Size())
      problem = "header length differs from the size of " + e.path().string();
  }
  if (problem.empty() &&
      (frames != rec.frames || bytes != rec.bytes + files * kw::recfile::RHL::kSize))
    problem = rec.device + ": " + std::to_string(frames) + " frames, " + std::to_string(bytes) +
              " bytes on disk; fed " + std::to_string(rec.frames) + " frames, " +
              std::to_string(rec.bytes) + " bytes in " + std::to_string(files) + " files";
  c.files += files;
  c.frames += frames;
  c.bytes += bytes;
  if (!problem.empty() && c.bad++ == 0) c.firstProblem = problem;
}

struct StepResult {
  int count = 0;
  bool held = false;
  double feedSeconds = 0, closeSeconds = 0, cpuSeconds = 0;
  FeedResult feed;
  int notRecording = 0;  // recordings that had ended before their stop
  int errors = 0;
  Check check;
  double plainWriteMBps = 0, plainSyncMBps = 0;
  double load = 0;  // one-minute load average at the end of the step
};

// Writes `bytes` to one new file in folder in 1 MiB writes: MB/s until the writes
// returned and until fdatasync returned; zeros when the file fails.
std::pair<double, double> PlainWrite(const std::string& folder, uint64_t bytes) {
  const std::string path = folder + "/plain.bin";
  const std::vector<uint8_t> block = Pattern(1u << 20, 4);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {0, 0};
  const auto t0 = Clock::now();
  uint64_t done = 0;
  while (done < bytes) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(block.size(), bytes - done));
    const ssize_t w = ::write(fd, block.data(), n);
    if (w <= 0) break;
    done += static_cast<uint64_t>(w);
  }
  const double written = SecondsSince(t0);
  const bool synced = ::fdatasync(fd) == 0;
  const double total = SecondsSince(t0);
  ::close(fd);
  ::unlink(path.c_str());
  if (done < bytes || !synced) return {0, 0};
  return {double(bytes) / written / 1e6, double(bytes) / total / 1e6};
}

StepResult RunStep(const Options& o, const std::string& base, int count) {
  StepResult s;
  s.count = count;
  const std::string folder = base + "/rec";
  kw::recfile::RecordHeader header;
  header.SetI32(kw::recfile::RHL::kVideoType, 2);  // H.264
  header.SetI32(kw::recfile::RHL::kFrameRate, kFps);
  std::vector<Recording> recordings(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Recording& rec = recordings[static_cast<std::size_t>(i)];
    rec.device = "127.0.0.1_" + std::to_string(20000 + i);
    rec.phase = kFrameInterval * i / count;
    rec.recorder = std::make_unique<kw::recfile::ChannelRecorder>(nullptr);
    kw::recfile::RecordingPlan plan;
    plan.folder = folder;
    plan.device = rec.device;
    plan.header = header;
    std::string why;
    if (!rec.recorder->StartNormal(plan, {o.rotate, false}, &why)) {
      std::fprintf(stderr, "record_throughput: recording %d not started: %s\n", i, why.c_str());
      return s;
    }
  }
  const int errorsBefore = g_errors.load();
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now() + std::chrono::milliseconds(50);
  const int ticks = o.seconds * kFps;
  std::vector<FeedResult> results(static_cast<std::size_t>(o.feeders));
  {
    std::vector<std::thread> feeders;
    for (int f = 0; f < o.feeders; ++f)
      feeders.emplace_back([&, f] {
        results[static_cast<std::size_t>(f)] = Feed(recordings, static_cast<std::size_t>(f),
                                                    static_cast<std::size_t>(o.feeders), t0, ticks);
      });
    for (auto& t : feeders) t.join();
  }
  s.feedSeconds = SecondsSince(t0);
  for (const auto& r : results) s.feed.Add(r);
  for (auto& rec : recordings) {
    if (!rec.recorder->IsNormal()) ++s.notRecording;
    rec.recorder->StopNormal(false);
  }
  kw::recfile::DiskWriter::Shared().Flush();
  s.closeSeconds = SecondsSince(t0);
  s.cpuSeconds = CpuSeconds() - cpu0;
  s.errors = g_errors.load() - errorsBefore;
  for (const auto& rec : recordings) Verify(folder, rec, s.check);
  recordings.clear();
  std::error_code ec;
  fs::remove_all(folder, ec);
  std::tie(s.plainWriteMBps, s.plainSyncMBps) = PlainWrite(base, s.check.bytes);
  getloadavg(&s.load, 1);
  s.held = s.check.bad == 0 && s.notRecording == 0 && s.errors == 0 &&
           s.feed.worstLate <= std::chrono::milliseconds(o.maxLateMs);
  return s;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void PrintStep(const StepResult& s) {
  const double mb = double(s.check.bytes) / 1e6;
  std::printf(
      "%6d %6llu %8.1f %8.1f %8.2f %8.1f %8.1f %8.1f %6.2f %5.0f%% %10.0f %10.0f %5.2f  %s\n",
      s.count, static_cast<unsigned long long>(s.check.files), mb, mb / s.feedSeconds,
      s.closeSeconds - s.feedSeconds, mb / s.closeSeconds, Ms(s.feed.worstLate),
      Ms(s.feed.worstWrite), s.cpuSeconds, 100 * s.cpuSeconds / s.closeSeconds, s.plainWriteMBps,
      s.plainSyncMBps, s.load, s.held ? "held" : "FAILED");
  if (s.feed.slowWrites)
    std::printf("       %ld Write calls took over 1 ms, %ld of them slept in the call\n",
                s.feed.slowWrites, s.feed.slowBlocked);
  if (s.check.bad)
    std::printf("       %d recordings differ from what was fed, first: %s\n", s.check.bad,
                s.check.firstProblem.c_str());
  if (s.notRecording)
    std::printf("       %d recordings had ended before the stop\n", s.notRecording);
  if (s.errors) {
    std::lock_guard lock(g_firstErrorMu);
    std::printf("       %d errors logged, first: %s\n", s.errors, g_firstError.c_str());
  }
  std::fflush(stdout);
}

bool ParseOptions(int argc, char** argv, Options& o) {
  const char* tmp = std::getenv("TMPDIR");
  o.dir = tmp && *tmp ? tmp : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--quick") {
      o.seconds = 3;
      o.steps = {50, 150, 300};
    } else if (a == "--all") {
      o.all = true;
    } else if (v && a == "--dir") {
      o.dir = argv[++i];
    } else if (v && a == "--seconds") {
      o.seconds = std::max(1, std::atoi(argv[++i]));
    } else if (v && a == "--steps") {
      o.steps = kw::bench::ParseIntList(argv[++i]);
    } else if (v && a == "--feeders") {
      o.feeders = std::max(1, std::atoi(argv[++i]));
    } else if (v && a == "--rotate") {
      o.rotate = std::atoi(argv[++i]);
    } else if (v && a == "--max-late-ms") {
      o.maxLateMs = std::max(0, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: record_throughput [--dir D] [--quick] [--seconds S] "
                   "[--steps 50,100,...]\n"
                   "                         [--feeders N] [--rotate S] [--max-late-ms M] "
                   "[--all]\n");
      return false;
    }
  }
  return !o.steps.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  const std::string base = o.dir + "/kw_record_bench_" + std::to_string(getpid());
  std::error_code ec;
  if (!fs::create_directories(base, ec)) {
    std::fprintf(stderr, "record_throughput: cannot create %s\n", base.c_str());
    return 1;
  }
  kw::SetLogReceiver(OnLog, kw::LogLevel::Error, 0);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf(
      "recordings of %.0f bytes/s each (25 fps, key frame every 25, audio with each frame), "
      "%d feeder threads, %d s a step, rotation %d s, in %s; load average %.2f\n",
      kBytesPerSecond, o.feeders, o.seconds, o.rotate, base.c_str(), load[0]);
  std::printf("%6s %6s %8s %8s %8s %8s %8s %8s %6s %6s %10s %10s %5s\n", "recs", "files", "MB",
              "fed MB/s", "close s", "MB/s", "late ms", "Write ms", "CPU s", "CPU", "plain MB/s",
              "+sync MB/s", "load");
  int best = 0;
  for (const int count : o.steps) {
    const StepResult s = RunStep(o, base, count);
    PrintStep(s);
    if (s.held) best = std::max(best, count);
    if (!s.held && !o.all) break;
  }
  fs::remove_all(base, ec);
  getloadavg(load, 3);
  std::printf("largest number of recordings held with no frame lost: %d (load average now %.2f)\n",
              best, load[0]);
  return best > 0 ? 0 : 1;
}
