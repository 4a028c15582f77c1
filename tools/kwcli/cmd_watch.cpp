// kwcli watch: alarms as they come and each channel's frame rate once a second.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "commands.h"
#include "interrupt.h"
#include "kwsdk/kwsdk.h"
#include "session.h"
#include "watch.h"

namespace kwcli {
namespace {

// OnVideo ignores channel numbers outside 0..63, so only the first 64 channels are ever counted.
constexpr int kMaxChannels = 64;

// The library's callbacks write these and WatchSession's loop reads and zeroes them every second.
// They are atomics so both sides can use them at the same time.
struct Counters {
  std::atomic<int> frames[kMaxChannels]{};
  std::atomic<long long> bytes[kMaxChannels]{};
  std::atomic<int> audioBlocks{0};
};
Counters g_counters;

// Counts one frame and len bytes for channel chl. Relaxed order is enough because only the counts
// are read, and nothing else is published through them.
void OnVideo(void*, int len, int chl, int, int) {
  if (chl < 0 || chl >= kMaxChannels) return;
  g_counters.frames[chl].fetch_add(1, std::memory_order_relaxed);
  g_counters.bytes[chl].fetch_add(len, std::memory_order_relaxed);
}
void OnAudio(void*, int, int, int, int) {
  g_counters.audioBlocks.fetch_add(1);
}
void OnAlarm(int type, int when, int chl, int) {
  std::printf("alarm: type %d on channel %d at %d\n", type, chl, when);
  std::fflush(stdout);
}

}  // namespace

int WatchSession(int handle, int seconds, std::FILE* out, ConnectionWatch* connection) {
  // Clears counts left over from an earlier call before the callbacks are installed.
  for (auto& f : g_counters.frames) f = 0;
  for (auto& b : g_counters.bytes) b = 0;
  InterruptGuard interrupt({SIGINT, SIGTERM});
  KwNet_SetCallBack(handle, OnVideo, OnAudio, OnAlarm, nullptr, 0);
  if (!KwNet_Play(handle, 0xFFFFFFFFu, 0xFFFFFFFFu, 0))
    throw CliError("the device refused to play", kExitRefused);
  int totalFrames = 0;
  // A seconds value of 0 or less runs until a stop signal comes.
  for (int tick = 0; (seconds <= 0 || tick < seconds) && InterruptSignal() == 0; ++tick) {
    for (int i = 0; i < 10 && InterruptSignal() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (connection) connection->Poll();
    }
    // A signal in the middle of a second skips printing that partial second.
    if (InterruptSignal() != 0) break;
    std::fprintf(out, "[%2ds]", tick + 1);
    bool any = false;
    for (int c = 0; c < kMaxChannels; ++c) {
      // exchange(0) reads and resets in one step, so a frame counted between the read and the
      // reset is not lost. A second's count is its frame rate. For example, 250000 bytes in one
      // second prints 250000 * 8 / 1000 = 2000 kbps.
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
  // The total covers only the seconds that were printed, since an interrupted second breaks out
  // before it is added.
  return totalFrames;
}

int RunWatch(const Options& o) {
  const int seconds = o.IntFlag("seconds", 0);
  // Zero means run until Ctrl-C; only a negative value is refused.
  if (seconds < 0) throw CliError("--seconds must be 0 (until Ctrl-C) or more", kExitUsage);
  Session s(o);
  ConnectionWatch connection(s);
  WatchSession(s.Handle(), seconds, stdout, &connection);
  // Ended by its time or by Ctrl-C: either way, not without its device.
  connection.RequireConnected();
  return kExitOk;
}

}  // namespace kwcli
