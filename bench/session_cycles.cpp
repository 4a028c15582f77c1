// Init/connect/free cycles of family-A sessions through the C interface against the
// simulated device in this process (KwNet_Init type 11, KwNet_Connect, KwNet_Free;
// pictures decoded on the receive thread and on a decode thread in turn). Prints what
// the process holds (open descriptors, threads, resident memory) at the start, after a
// warm-up and at the end, and the cycles a second. The device's connection threads and
// sockets count too; the end figures are taken once the device holds no connection.
// Exit status 1 when a cycle failed or descriptors or threads grew after the warm-up.
// Usage: session_cycles [cycles]   (default 10000)
#include "../tests/support/session_cycles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim_device.h"

namespace {

using kw::test::ProcessFigures;

constexpr int kWarmUp = 100;
constexpr auto kSettleLimit = std::chrono::seconds(10);

void Print(const char* when, const ProcessFigures& f) {
  std::printf("  %-14s %6d %8d %10ld\n", when, f.fds, f.threads, f.rssKiB);
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 10000;
  if (argc > 1) {
    char* end = nullptr;
    const long n = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || n < 1 || n > 10000000) {
      std::fprintf(stderr, "usage: session_cycles [cycles]   (1..10000000, default 10000)\n");
      return 2;
    }
    cycles = static_cast<int>(n);
  }
  const ProcessFigures start = kw::test::TakeFigures();

  kw::sim::SimDevice device{kw::sim::SimConfig{}};
  if (!device.Start()) {
    std::fprintf(stderr, "session_cycles: %s\n", device.LastError().c_str());
    return 1;
  }
  auto settle = [&] {
    return device.WaitFor([](const auto& o) { return o.connectionsNow == 0; }, kSettleLimit);
  };
  int failed = kw::test::FailedCycles(device.Port(), kWarmUp);
  settle();
  const ProcessFigures warm = kw::test::TakeFigures();

  const auto t0 = std::chrono::steady_clock::now();
  failed += kw::test::FailedCycles(device.Port(), cycles);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const bool quiet = settle();
  const ProcessFigures end = kw::test::SettledFigures(warm, kSettleLimit);

  std::printf("session_cycles: %d cycles after %d to warm up, device in this process\n", cycles,
              kWarmUp);
  std::printf("  %-14s %6s %8s %10s\n", "", "fds", "threads", "RSS KiB");
  Print("start", start);
  Print("after warm-up", warm);
  Print("end", end);
  std::printf("  growth after the warm-up: fds %+d, threads %+d, RSS %+ld KiB\n",
              end.fds - warm.fds, end.threads - warm.threads, end.rssKiB - warm.rssKiB);
  std::printf("  %.1f cycles/s (%.2f ms a cycle), %d failed%s\n", cycles / seconds,
              1000.0 * seconds / cycles, failed,
              quiet ? "" : "; the device still held connections at the end");
  device.Stop();
  const bool grew = end.fds > warm.fds || end.threads > warm.threads;
  return failed == 0 && !grew ? 0 : 1;
}
