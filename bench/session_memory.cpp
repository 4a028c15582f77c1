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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "child_process.h"
#include "frame_timeline.h"
#include "kwsdk/kwsdk.h"

namespace {

constexpr int kWidth = 704, kHeight = 576;

kw::bench::FrameTimeline g_timeline(1 << 16);

void CountVideo(void*, int, int, int isKey, int) {
  g_timeline.Arrived(isKey != 0);
}
void CountPresent(int, int) {
  g_timeline.Presented();
}

// Rates, backlog and latency of the run from start to end (steady seconds), over its
// second half.
void PrintPacing(int decodeThread, double start, double end, long frames, long presents) {
  const double half = (start + end) / 2;
  std::vector<double> latency;
  g_timeline.Latencies(half, frames, presents, latency);
  std::printf(
      "DecodeThread %d  arrived %.2f/s  shown %.2f/s  not yet shown at the end %ld  "
      "arrival to present p50 %.1f ms p99 %.1f ms\n",
      decodeThread, static_cast<double>(g_timeline.ArrivedSince(half, frames)) / (end - half),
      static_cast<double>(g_timeline.PresentedSince(half, presents)) / (end - half),
      frames - presents, kw::bench::Percentile(latency, 0.5) * 1000,
      kw::bench::Percentile(latency, 0.99) * 1000);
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
  const double start = kw::bench::SteadySeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long playing = kw::bench::ResidentKiB();
  const double end = kw::bench::SteadySeconds();
  const long presents = g_timeline.Presents();
  const long frames = g_timeline.Frames();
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
  kw::sim::SimConfig cfg;
  cfg.pattern = {kw::sim::VideoCodec::H264, kWidth, kHeight, 25, 25};
  kw::bench::DeviceProcess device(cfg);
  if (device.Port() == 0) {
    std::fprintf(stderr, "the simulated device did not start\n");
    return 1;
  }

  std::printf("VmRSS in KiB of one session, %dx%d H.264, %d s playing into a window\n", kWidth,
              kHeight, seconds);
  std::printf("mode            before  connect  playing   +connect +playing   frames  drawn\n");
  int failures = 0;
  for (int mode : {0, 1}) {
    const auto status = kw::bench::RunInChild<int>(
        [&] { return Measure(device.Port(), mode, seconds); }, [&] { device.ForgetInChild(); });
    if (status != 0) {
      std::fprintf(stderr, "DecodeThread %d: the measurement failed\n", mode);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
