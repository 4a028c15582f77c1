// A wall of cameras: N family-A sessions through the C interface, each playing channel 0
// of a simulated camera into one pane of a 4 x 4 wall. The camera's main stream is a
// 1080p H.264 clip at 4 Mbit/s, 25 fps, a key frame every 2 s; its sub-stream, asked for
// with the sub mask of KwNet_Play, the same scene at 704 x 576 and 1 Mbit/s (see
// wall_clip.h). A wall is one library window of four panes by four (480 x 270 panes:
// 1920 x 1080); more than 16 sessions fill further walls. Each configuration (stream,
// sessions, decode mode) is measured in a fresh child process; the simulated device
// serves every session from a process of its own, so its CPU time and memory are not
// counted. Sessions decode for the pane as the library does by default
// (KwNet_SetPaneDecode; --pane-decode off turns it off).

//
// Per configuration, over a measuring window after a warm-up:
//   - pictures presented per second in each pane (lowest and median over the panes) and
//     frames arrived per second (median);
//   - CPU time of the whole process (every library thread) per presented picture, and
//     its share of one core;
//   - resident memory per session: (VmRSS while playing - VmRSS before the first
//     session was made, the walls already made) / N;
//   - arrival-to-present latency, p50 and p99 over all panes: the n-th frame counted by
//     a session's video callback against its n-th picture presented, counted from the
//     first key frame that arrives after the session's first picture (the first picture
//     of a sub-stream is not shown: the session expects the main stream's size); once
//     frames are lost on the way (a decode queue that overflows) the figure also holds
//     the pictures skipped (the row then says so);

//   - the frames arrived but not presented at the end (all sessions, and the most in
//     one session);
//   - user-space instructions per presented picture, when the kernel lets the process
//     count them (perf_event_open), else "-";
//   - the CPU time the rest of the machine spent meanwhile (other processes, the
//     simulated device included; from /proc/stat), as a share of one core: how much the
//     measurement had to share the cores.
// Beside it the ffmpeg command-line tool does the same job on the same clip, once before
// and once after the configurations of a stream (their mean counts):
//   ffmpeg -threads 1 -i clip -filter_threads 1 -vf scale=PWxPH:flags=area -pix_fmt bgra
//          -f null -
// giving its CPU time per picture; ratio = ffmpeg's / ours (1 or more: we spend no more).
//
// A present is credited to the session whose thread drew it: the threads each session
// starts while it is made (the decode thread, the receive threads) are noted from
// /proc/self/task, so no render-after hook is needed; presents from any other thread
// are counted apart ("stray").
//
// Usage: wall [--sessions 1,4,16] [--seconds S (10)] [--warmup S (2)] [--mode 0|1|both]
//             [--stream main|sub|both] [--pane WxH (480x270)] [--pane-decode on|off]
//             [--cache DIR]

#include <dirent.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench_util.h"
#include "child_process.h"
#include "frame_timeline.h"
#include "kwsdk/kwsdk.h"
#include "wall_clip.h"

namespace {

using kw::bench::ClipFormat;

constexpr int kPanesPerSide = 4;
constexpr int kPanesPerWall = kPanesPerSide * kPanesPerSide;

// The camera's two streams: the main stream, and the sub-stream (the same scene,
// smaller) that a wall asks for with the sub mask of KwNet_Play.
struct StreamKind {
  const char* name;
  ClipFormat clip;
  bool sub;
};
constexpr StreamKind kMain{"main", {1920, 1080, 4000}, false};
constexpr StreamKind kSub{"sub", {704, 576, 1000}, true};

struct Options {
  std::vector<int> sessions{1, 4, 16};
  int seconds = 10;
  int warmup = 2;
  std::vector<int> modes{0, 1};
  std::vector<StreamKind> streams{kMain, kSub};
  bool paneDecode = true;  // KwNet_SetPaneDecode, on in the library by default
  int paneW = 480, paneH = 270;
  std::string cacheDir = kw::bench::DefaultCacheDir();
};

// What one configuration measured; handed from the measuring child to the parent.
struct Outcome {
  bool ok = false;
  char error[96] = {};
  double minFps = 0, medianFps = 0, medianArrivedFps = 0;
  double cpuSeconds = 0, windowSeconds = 0;
  long pictures = 0;
  double rssPerSessionKiB = 0;
  double latencyP50 = 0, latencyP99 = 0;  // seconds
  long queued = 0, queuedMost = 0;
  long stray = 0;
  double instructions = -1;     // over the window; -1 when not counted
  double othersCpuSeconds = 0;  // the rest of the machine (the device included) over the window
};

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU seconds the whole machine has spent busy (every core, every process) so far.
double MachineBusySeconds() {
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                     steal = 0;
  if (FILE* f = std::fopen("/proc/stat", "r")) {
    if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle,
                    &iowait, &irq, &softirq, &steal) != 8)
      user = nice = system = irq = softirq = steal = 0;
    std::fclose(f);
  }
  return static_cast<double>(user + nice + system + irq + softirq + steal) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

double LoadAverage() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

std::set<pid_t> ThreadIds() {
  std::set<pid_t> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::atoi(e->d_name)));
    closedir(dir);
  }
  return ids;
}

// User-space instructions of this process and of every thread it starts after the
// counter was opened (open it before any other thread). Threads: one thread reads it.
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.inherit = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
  }
  ~InstructionCounter() {
    if (fd_ >= 0) close(fd_);
  }
  InstructionCounter(const InstructionCounter&) = delete;
  InstructionCounter& operator=(const InstructionCounter&) = delete;

  // The count so far; -1 when the process may not count.
  double Read() const {
    uint64_t v = 0;
    if (fd_ < 0 || read(fd_, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) return -1;
    return static_cast<double>(v);
  }

 private:
  int fd_ = -1;
};

// The sessions and walls of one configuration, in the measuring child.
//
// Threads: the child's main thread makes, plays and frees everything; the library's
// receive threads call OnVideo, its drawing threads (receive or decode threads) call
// OnPresent. The thread-to-session map is complete before the first Play and only read
// afterwards. Ownership: owns the sessions, the walls, their display records (which
// stay in place while registered) and the timelines.
class Wall {
 public:
  Wall(const Options& o, int sessions, int mode) : o_(o), n_(sessions), mode_(mode) {
    const auto capacity = static_cast<std::size_t>((o.warmup + o.seconds + 10) * 64);
    for (int k = 0; k < n_; ++k)
      timelines_.push_back(std::make_unique<kw::bench::FrameTimeline>(
          capacity, kw::bench::FrameTimeline::Match::kKeyAfterPicture));
    targets_.resize(static_cast<std::size_t>(n_));
  }
  ~Wall() {
    for (int h : handles_) KwNet_Free(h);
    for (int w : walls_) KwWnd_Destroy(w);
    current_ = nullptr;
  }
  Wall(const Wall&) = delete;
  Wall& operator=(const Wall&) = delete;

  Outcome Run(int port, bool sub);

 private:
  static void OnVideo(void*, int, int, int isKey, int session) {
    current_->timelines_[static_cast<std::size_t>(session)]->Arrived(isKey != 0);
  }
  static void OnPresent(int, int) {
    thread_local int session = -2;  // -2: not looked up yet, -1: no session's thread
    if (session == -2) {
      const auto it = current_->threadSession_.find(static_cast<pid_t>(gettid()));
      session = it == current_->threadSession_.end() ? -1 : it->second;
    }
    if (session >= 0)
      current_->timelines_[static_cast<std::size_t>(session)]->Presented();
    else
      current_->stray_.fetch_add(1, std::memory_order_relaxed);
  }

  bool MakeWalls();
  bool Connect(int k, int port, std::string& error);
  Outcome Summarise(double start, double end) const;

  static inline Wall* current_ = nullptr;

  const Options& o_;
  const int n_;
  const int mode_;
  std::vector<int> walls_, handles_;
  std::vector<TxDspInfo> targets_;  // sized once: the library keeps pointers to them
  std::vector<std::unique_ptr<kw::bench::FrameTimeline>> timelines_;
  std::unordered_map<pid_t, int> threadSession_;
  std::atomic<long> stray_{0};
};

bool Wall::MakeWalls() {
  for (int w = 0; w * kPanesPerWall < n_; ++w) {
    const int hwnd = KwWnd_Create(kPanesPerSide * o_.paneW, kPanesPerSide * o_.paneH, nullptr, 0);
    if (hwnd <= 0) return false;
    walls_.push_back(hwnd);
    KwWnd_SetPresent(hwnd, &Wall::OnPresent, w);
  }
  return true;
}

// Makes session k, shows it in its pane and connects it; notes the threads it started.
bool Wall::Connect(int k, int port, std::string& error) {
  const std::set<pid_t> before = ThreadIds();
  int h = 0;
  if (KwNet_Init(&h, 11, mode_) != 1) {
    error = "KwNet_Init failed";
    return false;
  }
  handles_.push_back(h);
  const int cell = k % kPanesPerWall;
  const int left = cell % kPanesPerSide * o_.paneW, top = cell / kPanesPerSide * o_.paneH;
  TxDspInfo& target = targets_[static_cast<std::size_t>(k)];
  target = {walls_[static_cast<std::size_t>(k / kPanesPerWall)],
            0,
            {left, top, left + o_.paneW, top + o_.paneH}};
  KwNet_AddDspInfo(h, &target);  // also turns decoding on
  KwNet_SetCallBack(h, &Wall::OnVideo, nullptr, nullptr, nullptr, k);
  KwNet_SetPaneDecode(h, o_.paneDecode ? 1 : 0);
  if (KwNet_Connect(h, "admin", "admin", "127.0.0.1", "127.0.0.1", port, 3000) != 1) {
    error = "KwNet_Connect failed for session " + std::to_string(k);
    return false;
  }
  for (pid_t id : ThreadIds())
    if (!before.contains(id)) threadSession_.emplace(id, k);
  return true;
}

Outcome Wall::Run(int port, bool sub) {
  Outcome out;
  auto fail = [&out](const std::string& why) {
    std::snprintf(out.error, sizeof out.error, "%s", why.c_str());
    return out;
  };
  const InstructionCounter instructions;  // before the library starts any thread
  current_ = this;
  if (!MakeWalls()) return fail("KwWnd_Create failed");
  const long rssBefore = kw::bench::ResidentKiB();
  std::string error;
  for (int k = 0; k < n_; ++k)
    if (!Connect(k, port, error)) return fail(error);
  // The sessions start playing spread over one key-frame interval, as cameras that were
  // not switched on together send their key frames at different times.
  const auto gop = std::chrono::milliseconds(2000);
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < n_; ++k) {
    std::this_thread::sleep_until(t0 + gop * k / n_);
    if (KwNet_Play(handles_[static_cast<std::size_t>(k)], sub ? 0 : 1, 0, sub ? 1 : 0) != 1)
      return fail("KwNet_Play failed for session " + std::to_string(k));
  }
  std::this_thread::sleep_for(std::chrono::seconds(o_.warmup));
  const double start = kw::bench::SteadySeconds();
  const double cpuStart = ProcessCpuSeconds();
  const double busyStart = MachineBusySeconds();
  const double instrStart = instructions.Read();
  std::this_thread::sleep_for(std::chrono::seconds(o_.seconds));
  const double cpuEnd = ProcessCpuSeconds();
  const double busyEnd = MachineBusySeconds();
  const double instrEnd = instructions.Read();
  const double end = kw::bench::SteadySeconds();
  const long rssPlaying = kw::bench::ResidentKiB();
  out = Summarise(start, end);
  out.cpuSeconds = cpuEnd - cpuStart;
  if (instrStart >= 0 && instrEnd >= 0) out.instructions = instrEnd - instrStart;
  out.rssPerSessionKiB = static_cast<double>(rssPlaying - rssBefore) / n_;
  out.othersCpuSeconds = std::max(0.0, busyEnd - busyStart - out.cpuSeconds);
  out.ok = out.pictures > 0;
  if (!out.ok) return fail("no picture was presented in the measuring window");
  return out;
}

// Rates, latency and backlog over [start, end), from counts loaded now.
Outcome Wall::Summarise(double start, double end) const {
  Outcome out;
  out.windowSeconds = end - start;
  std::vector<double> fps, arrived, latency;
  for (const auto& t : timelines_) {
    const long presents = t->Presents(), frames = t->Frames();
    const long shown = t->PresentedSince(start, presents);
    fps.push_back(static_cast<double>(shown) / out.windowSeconds);
    arrived.push_back(static_cast<double>(t->ArrivedSince(start, frames)) / out.windowSeconds);
    out.pictures += shown;
    t->Latencies(start, frames, presents, latency);
    const long unshown = t->Unshown(frames, presents);
    out.queued += unshown;
    out.queuedMost = std::max(out.queuedMost, unshown);
  }
  out.minFps = *std::min_element(fps.begin(), fps.end());
  out.medianFps = kw::bench::Percentile(fps, 0.5);
  out.medianArrivedFps = kw::bench::Percentile(arrived, 0.5);
  out.latencyP50 = kw::bench::Percentile(latency, 0.5);
  out.latencyP99 = kw::bench::Percentile(latency, 0.99);
  out.stray = stray_.load();
  return out;
}

// ffmpeg's CPU seconds per picture doing a pane's job on the clip; nullopt on failure.
std::optional<double> FfmpegCpuPerPicture(const std::string& clip, const Options& o, long frames) {
  const auto s = kw::bench::FfmpegRunInput(
      "-i '" + clip + "'", frames,
      "scale=" + std::to_string(o.paneW) + ":" + std::to_string(o.paneH) + ":flags=area");
  if (!s) return std::nullopt;
  return s->cpu;
}

void PrintHeader(const StreamKind& s, const Options& o, std::optional<double> before,
                 std::optional<double> after, std::optional<double> ffmpeg) {
  std::printf(
      "\n%s stream: %dx%d H.264 %d kbit/s %d fps into %dx%d panes; window %d s after %d s\n",
      s.name, s.clip.width, s.clip.height, s.clip.kbps, s.clip.fps, o.paneW, o.paneH, o.seconds,
      o.warmup);
  if (ffmpeg)
    std::printf("ffmpeg: %.2f ms CPU per picture (before %.2f ms, after %.2f ms)\n", *ffmpeg * 1000,
                *before * 1000, *after * 1000);
  else
    std::printf("ffmpeg: not available\n");
  std::printf("%-6s %4s %4s  %6s %6s %6s  %8s %5s %6s  %9s  %8s %8s  %6s %5s  %9s %6s\n", "stream",
              "N", "mode", "minfps", "median", "arrive", "CPU ms/p", "CPU%", "ratio", "KiB/sess",
              "lat p50", "p99 ms", "queued", "most", "Minstr/p", "other%");
}

void PrintRow(const StreamKind& s, int n, int mode, const Outcome& r,
              std::optional<double> ffmpeg) {
  if (!r.ok) {
    std::printf("%-6s %4d %4d  failed: %s\n", s.name, n, mode, r.error);
    return;
  }
  const double cpuPerPicture = r.cpuSeconds / static_cast<double>(r.pictures);
  char ratio[16] = "-", instr[16] = "-";
  if (ffmpeg) std::snprintf(ratio, sizeof ratio, "%.2f", *ffmpeg / cpuPerPicture);
  if (r.instructions >= 0)
    std::snprintf(instr, sizeof instr, "%.2f",
                  r.instructions / 1e6 / static_cast<double>(r.pictures));
  std::printf(
      "%-6s %4d %4d  %6.2f %6.2f %6.2f  %8.2f %4.0f%% %6s  %9.0f  %8.1f %8.1f  %6ld %5ld  %9s "
      "%5.0f%%\n",
      s.name, n, mode, r.minFps, r.medianFps, r.medianArrivedFps, cpuPerPicture * 1000,
      100 * r.cpuSeconds / r.windowSeconds, ratio, r.rssPerSessionKiB, r.latencyP50 * 1000,
      r.latencyP99 * 1000, r.queued, r.queuedMost, instr,
      100 * r.othersCpuSeconds / r.windowSeconds);
  if (r.stray) std::printf("       %ld presents came from threads of no session\n", r.stray);
  if (r.queuedMost > 2 * s.clip.fps)
    std::printf(
        "       more than 2 s of frames were left unshown: pictures were skipped, and the "
        "latency counts them\n");
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (v && a == "--sessions") {
      o.sessions = kw::bench::ParseIntList(argv[++i]);
    } else if (v && a == "--seconds") {
      o.seconds = std::max(1, std::atoi(argv[++i]));
    } else if (v && a == "--warmup") {
      o.warmup = std::max(0, std::atoi(argv[++i]));
    } else if (v && a == "--mode") {
      const std::string m = argv[++i];
      o.modes = m == "both" ? std::vector{0, 1} : std::vector{std::atoi(m.c_str()) != 0 ? 1 : 0};
    } else if (v && a == "--stream" && std::string(v) == "main") {
      ++i;
      o.streams = {kMain};
    } else if (v && a == "--stream" && std::string(v) == "sub") {
      ++i;
      o.streams = {kSub};
    } else if (v && a == "--stream" && std::string(v) == "both") {
      ++i;
      o.streams = {kMain, kSub};
    } else if (v && a == "--pane-decode" && (std::string(v) == "on" || std::string(v) == "off")) {
      o.paneDecode = std::string(argv[++i]) == "on";
    } else if (v && a == "--pane" && std::sscanf(v, "%dx%d", &o.paneW, &o.paneH) == 2 &&
               o.paneW > 0 && o.paneH > 0) {
      ++i;
    } else if (v && a == "--cache") {
      o.cacheDir = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: wall [--sessions 1,4,16] [--seconds S] [--warmup S] [--mode 0|1|both]\n"
                   "            [--stream main|sub|both] [--pane WxH] [--pane-decode on|off]\n"
                   "            [--cache DIR]\n");
      return false;
    }
  }
  return !o.sessions.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  kw::sim::SimConfig cfg;
  cfg.maxConnections = 2 * *std::max_element(o.sessions.begin(), o.sessions.end()) + 8;
  std::vector<std::string> clips;
  for (const StreamKind& s : o.streams) {
    clips.push_back(kw::bench::EnsureClip(o.cacheDir, s.clip));
    if (clips.back().empty()) {
      std::fprintf(stderr, "wall: could not make the %s clip with ffmpeg and libx264\n", s.name);
      return 1;
    }
  }
  for (std::size_t si = 0; si < o.streams.size(); ++si)
    (o.streams[si].sub ? cfg.subClipPath : cfg.clipPath) = clips[si];
  kw::bench::DeviceProcess device(cfg);
  if (device.Port() == 0) {
    std::fprintf(stderr, "wall: the simulated device did not start\n");
    return 1;
  }
  std::printf("wall: %d s window, load average %.2f at the start\n", o.seconds, LoadAverage());
  int failures = 0;
  for (std::size_t si = 0; si < o.streams.size(); ++si) {
    const StreamKind& s = o.streams[si];
    const long frames = s.clip.Frames();
    const auto ffBefore = FfmpegCpuPerPicture(clips[si], o, frames);
    struct Row {
      int n, mode;
      Outcome r;
    };
    std::vector<Row> rows;
    for (int n : o.sessions)
      for (int mode : o.modes) {
        std::fprintf(stderr, "wall: %s stream, %d sessions, mode %d\n", s.name, n, mode);
        const auto r = kw::bench::RunInChild<Outcome>(
            [&] {
              Wall wall(o, n, mode);
              return wall.Run(device.Port(), s.sub);
            },
            [&] { device.ForgetInChild(); });
        rows.push_back({n, mode, r.value_or(Outcome{false, "the measuring process failed"})});
        failures += rows.back().r.ok ? 0 : 1;
      }
    const auto ffAfter = FfmpegCpuPerPicture(clips[si], o, frames);
    std::optional<double> ffmpeg;
    if (ffBefore && ffAfter) ffmpeg = (*ffBefore + *ffAfter) / 2;
    PrintHeader(s, o, ffBefore, ffAfter, ffmpeg);
    for (const Row& row : rows) PrintRow(s, row.n, row.mode, row.r, ffmpeg);
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
