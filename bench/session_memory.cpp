// Resident memory (VmRSS) of one connected, playing one-channel family-A session:
// before KwNet_Init, after Connect, and after five seconds of playing a 704 x 576 H.264
// stream into a display window (decoding and drawing on), once per decode mode
// (DecodeThread 0: on the receive thread; 1: on a decode thread).
//
// The simulated device runs in a child process of its own and each mode is measured in
// a fresh child process, so neither the device's encoder nor the other mode's heap is
// counted. Usage: session_memory [seconds]
//
// Each mode also prints how the pictures kept up with the stream: frames arrived and
// pictures shown per second over the second half of the run, the frames arrived but not
// yet shown at its end, and the time from a frame's arrival (the video callback) to its
// picture's present, median and 99th percentile over the second half. Frames before the
// first key frame are not counted (the decoder does not show them), so the n-th frame
// counted is the n-th picture shown.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "kwsdk/kwsdk.h"
#include "sim_device.h"

namespace {

constexpr int kWidth = 704, kHeight = 576;

// Arrival and present times (seconds on the steady clock) in order; each array has one
// writer (the receive thread, the drawing thread), which publishes a time by counting it.
constexpr long kMaxTimes = 1 << 16;
std::array<double, kMaxTimes> g_arrivedAt, g_presentedAt;
std::atomic<long> g_frames{0};
std::atomic<long> g_presents{0};
bool g_keySeen = false;  // receive thread only

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Record(std::array<double, kMaxTimes>& times, std::atomic<long>& count) {
  const long n = count.load(std::memory_order_relaxed);
  if (n >= kMaxTimes) return;
  times[static_cast<std::size_t>(n)] = SteadySeconds();
  count.store(n + 1, std::memory_order_release);
}

void CountVideo(void*, int, int, int isKey, int) {
  g_keySeen = g_keySeen || isKey != 0;
  if (g_keySeen) Record(g_arrivedAt, g_frames);
}
void CountPresent(int, int) {
  Record(g_presentedAt, g_presents);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// Rates, backlog and latency of the run from start to end (steady seconds), over its
// second half.
void PrintPacing(int decodeThread, double start, double end, long frames, long presents) {
  const double half = (start + end) / 2;
  auto countFrom = [half](const std::array<double, kMaxTimes>& times, long n) {
    return std::count_if(times.begin(), times.begin() + n, [half](double t) { return t >= half; });
  };
  std::vector<double> latency;
  for (long k = 0; k < presents && k < frames; ++k)
    if (g_presentedAt[static_cast<std::size_t>(k)] >= half)
      latency.push_back(g_presentedAt[static_cast<std::size_t>(k)] -
                        g_arrivedAt[static_cast<std::size_t>(k)]);
  std::printf(
      "DecodeThread %d  arrived %.2f/s  shown %.2f/s  not yet shown at the end %ld  "
      "arrival to present p50 %.1f ms p99 %.1f ms\n",
      decodeThread, static_cast<double>(countFrom(g_arrivedAt, frames)) / (end - half),
      static_cast<double>(countFrom(g_presentedAt, presents)) / (end - half), frames - presents,
      Percentile(latency, 0.5) * 1000, Percentile(latency, 0.99) * 1000);
}

// The device child: serves the stream, tells the port through `portOut`, and stops
// when `quitIn` reaches its end (the parent closed it or died).
[[noreturn]] void RunDevice(int portOut, int quitIn) {
  kw::sim::SimConfig cfg;
  cfg.pattern = {kw::sim::VideoCodec::H264, kWidth, kHeight, 25, 25};
  kw::sim::SimDevice dev(cfg);
  int port = dev.Start() ? dev.Port() : 0;
  if (port == 0) std::fprintf(stderr, "device: %s\n", dev.LastError().c_str());
  if (write(portOut, &port, sizeof port) != sizeof port) port = 0;
  close(portOut);
  char c;
  while (port != 0 && read(quitIn, &c, 1) > 0) {
  }
  dev.Stop();
  std::_Exit(port != 0 ? 0 : 1);
}

// One measurement in this (fresh) process; prints one line.
int Measure(int port, int decodeThread, int seconds) {
  const long before = kw::bench::ResidentKiB();
  int h = 0;
  if (KwNet_Init(&h, 11, decodeThread) != 1) return 1;
  const int wnd = KwWnd_Create(kWidth, kHeight, nullptr, 0);
  KwWnd_SetPresent(wnd, &CountPresent, 0);
  TxDspInfo info{wnd, 0, {0, 0, kWidth, kHeight}};
  KwNet_AddDspInfo(h, &info);  // also turns decoding on (Decode_All)
  KwNet_SetCallBack(h, &CountVideo, nullptr, nullptr, nullptr, 0);
  if (KwNet_Connect(h, "admin", "admin", "127.0.0.1", "127.0.0.1", port, 3000) != 1) {
    std::fprintf(stderr, "connect failed\n");
    return 1;
  }
  const long connected = kw::bench::ResidentKiB();
  if (KwNet_Play(h, 1, 0, 0) != 1) return 1;
  const double start = SteadySeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long playing = kw::bench::ResidentKiB();
  const double end = SteadySeconds();
  const long presents = g_presents.load(std::memory_order_acquire);
  const long frames = g_frames.load(std::memory_order_acquire);
  KwNet_Free(h);
  KwWnd_Destroy(wnd);
  std::printf("DecodeThread %d  %8ld %8ld %8ld   %+8ld %+8ld   %6ld %6ld\n", decodeThread, before,
              connected, playing, connected - before, playing - before, frames, presents);
  PrintPacing(decodeThread, start, end, frames, presents);
  std::fflush(stdout);
  return frames > 0 && presents > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int portPipe[2], quitPipe[2];
  if (pipe(portPipe) != 0 || pipe(quitPipe) != 0) return 1;
  const pid_t device = fork();
  if (device == 0) {
    close(portPipe[0]);
    close(quitPipe[1]);
    RunDevice(portPipe[1], quitPipe[0]);
  }
  close(portPipe[1]);
  close(quitPipe[0]);
  int port = 0;
  if (device < 0 || read(portPipe[0], &port, sizeof port) != sizeof port || port == 0) {
    std::fprintf(stderr, "the simulated device did not start\n");
    return 1;
  }

  std::printf("VmRSS in KiB of one session, %dx%d H.264, %d s playing into a window\n", kWidth,
              kHeight, seconds);
  std::printf("mode            before  connect  playing   +connect +playing   frames  drawn\n");
  std::fflush(stdout);
  int failures = 0;
  for (int mode : {0, 1}) {
    const pid_t child = fork();
    if (child == 0) {
      close(quitPipe[1]);
      std::_Exit(Measure(port, mode, seconds));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "DecodeThread %d: the measurement failed\n", mode);
      ++failures;
    }
  }
  close(quitPipe[1]);
  waitpid(device, nullptr, 0);
  return failures == 0 ? 0 : 1;
}
