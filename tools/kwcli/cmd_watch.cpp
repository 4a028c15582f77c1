// kwcli watch: alarms as they come and each channel's frame rate once a second.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "commands.h"
#include "kwsdk/kwsdk.h"
#include "session.h"
#include "watch.h"

namespace kwcli {
namespace {

constexpr int kMaxChannels = 64;

struct Counters {
  std::atomic<int> frames[kMaxChannels]{};
  std::atomic<long long> bytes[kMaxChannels]{};
  std::atomic<int> audioBlocks{0};
};
Counters g_counters;
std::atomic<bool> g_interrupted{false};

void OnVideo(void*, int len, int chl, int, int) {
  if (chl < 0 || chl >= kMaxChannels) return;
  g_counters.frames[chl].fetch_add(1, std::memory_order_relaxed);
  g_counters.bytes[chl].fetch_add(len, std::memory_order_relaxed);
}
void OnAudio(void*, int, int, int, int) { g_counters.audioBlocks.fetch_add(1); }
void OnAlarm(int type, int when, int chl, int) {
  std::printf("alarm: type %d on channel %d at %d\n", type, chl, when);
  std::fflush(stdout);
}
void OnSignal(int) { g_interrupted = true; }

}  // namespace

int WatchSession(int handle, int seconds, std::FILE* out) {
  for (auto& f : g_counters.frames) f = 0;
  for (auto& b : g_counters.bytes) b = 0;
  KwNet_SetCallBack(handle, OnVideo, OnAudio, OnAlarm, nullptr, 0);
  if (!KwNet_Play(handle, 0xFFFFFFFFu, 0xFFFFFFFFu, 0)) throw CliError("the device refused to play");
  int totalFrames = 0;
  for (int tick = 0; (seconds <= 0 || tick < seconds) && !g_interrupted; ++tick) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::fprintf(out, "[%2ds]", tick + 1);
    bool any = false;
    for (int c = 0; c < kMaxChannels; ++c) {
      const int n = g_counters.frames[c].exchange(0);
      const long long b = g_counters.bytes[c].exchange(0);
      if (!n && !b) continue;
      any = true;
      totalFrames += n;
      std::fprintf(out, "  chl %d: %d fps, %lld kbps", c, n, b * 8 / 1000);
    }
    const int audio = g_counters.audioBlocks.exchange(0);
    if (audio) std::fprintf(out, "  audio: %d blocks", audio);
    if (!any) std::fprintf(out, "  no video");
    std::fprintf(out, "\n");
    std::fflush(out);
  }
  KwNet_Stop(handle);
  KwNet_SetCallBack(handle, nullptr, nullptr, nullptr, nullptr, 0);
  return totalFrames;
}

int RunWatch(const Options& o) {
  Session s(o);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  WatchSession(s.Handle(), o.IntFlag("seconds", 0), stdout);
  return 0;
}

}  // namespace kwcli
