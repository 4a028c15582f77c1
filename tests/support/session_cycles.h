#pragma once
// Init/connect/free cycles of a family-A session through the C interface, and what the
// process holds meanwhile: open descriptors, threads and resident memory. Shared by the
// session cycle test and bench/session_cycles.
#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "kwsdk/kwsdk.h"

namespace kw::test {

// Open descriptors, threads and resident memory (KiB) of this process.
struct ProcessFigures {
  int fds = 0;
  int threads = 0;
  long rssKiB = 0;
};

// Entries of a /proc folder, "." and ".." left out.
inline int CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  int n = 0;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++n;
  closedir(dir);
  return n;
}

inline ProcessFigures TakeFigures() {
  ProcessFigures f;
  f.fds = CountEntries("/proc/self/fd") - 1;  // less the listing's own descriptor
  f.threads = CountEntries("/proc/self/task");
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) f.rssKiB = std::strtol(line.c_str() + 6, nullptr, 10);
  return f;
}

// Waits up to limit for the descriptors and threads to be back at target's or fewer
// (threads and sockets of the other side may still be on their way out); the figures
// then.
inline ProcessFigures SettledFigures(const ProcessFigures& target,
                                     std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  ProcessFigures now = TakeFigures();
  while ((now.fds > target.fds || now.threads > target.threads) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = TakeFigures();
  }
  return now;
}

// One cycle: KwNet_Init (type 11, decodeThread), KwNet_Connect to 127.0.0.1:port,
// KwNet_Free. True when all three returned 1.
inline bool SessionCycle(int port, int decodeThread) {
  int h = 0;
  if (KwNet_Init(&h, 11, decodeThread) != 1) return false;
  const bool connected =
      KwNet_Connect(h, "admin", "admin", "127.0.0.1", "127.0.0.1", port, 3000) == 1;
  return KwNet_Free(h) == 1 && connected;
}

// count cycles, pictures decoded on the receive thread and on a decode thread in
// turn; the number that failed.
inline int FailedCycles(int port, int count) {
  int failed = 0;
  for (int i = 0; i < count; ++i) failed += SessionCycle(port, i % 2) ? 0 : 1;
  return failed;
}

}  // namespace kw::test
