// Threads, wake-ups and resident memory of idle connected family-A sessions: 1, 10 and
// 50 sessions (KwNet_Init type 11, KwNet_Connect, no KwNet_Play), made through the C
// interface. The simulated device is the kwsim program (next to this one) in a process
// of its own, so /proc/self counts only the library and this program's waiting thread.
//
// Wake-ups are the context switches (voluntary and not) of all of this process's
// threads, summed over /proc/self/task/*/status, per second over the measuring window.
// Usage: idle_sessions [seconds]   (the window of each step; default 3)
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kwsdk/kwsdk.h"

namespace {

constexpr int kSteps[] = {1, 10, 50};
constexpr int kMaxConnections = 128;  // two per session, with room to spare

struct Sample {
  int threads = 0;
  long switches = 0;  // context switches of every thread so far
  long rssKiB = 0;
};

// The number after `key` in a /proc status file, 0 when absent.
long StatusField(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

Sample Take() {
  Sample s;
  s.rssKiB = StatusField("/proc/self/status", "VmRSS:");
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return s;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string status = std::string("/proc/self/task/") + e->d_name + "/status";
    ++s.threads;
    s.switches += StatusField(status, "voluntary_ctxt_switches:") +
                  StatusField(status, "nonvoluntary_ctxt_switches:");
  }
  closedir(dir);
  return s;
}

// A loopback port that was free a moment ago (bound to port 0, then released).
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// Starts kwsim on 127.0.0.1:port with its output discarded; its process id, or -1.
pid_t StartDevice(const std::string& program, int port) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const std::string portText = std::to_string(port), maxText = std::to_string(kMaxConnections);
  if (FILE* null = std::freopen("/dev/null", "w", stdout); !null) std::_Exit(127);
  execl(program.c_str(), "kwsim", "--bind", "127.0.0.1", "--port", portText.c_str(),
        "--max-connections", maxText.c_str(), static_cast<char*>(nullptr));
  std::_Exit(127);
}

// Waits up to 10 s until the device accepts connections; false when it ended or never did.
bool WaitAccepting(pid_t device, int port) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(device, nullptr, WNOHANG) != 0) return false;
    if (FastPing("127.0.0.1", port, 200) == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void StopDevice(pid_t device) {
  kill(device, SIGTERM);
  waitpid(device, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kwsim").string();
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "idle_sessions: %s not found (build the kwsim target)\n", program.c_str());
    return 1;
  }
  const int port = FreePort();
  const pid_t device = port > 0 ? StartDevice(program, port) : -1;
  if (device < 0 || !WaitAccepting(device, port)) {
    std::fprintf(stderr, "idle_sessions: the simulated device did not start\n");
    if (device > 0) StopDevice(device);
    return 1;
  }

  const Sample base = Take();
  std::printf("idle connected family-A sessions (no play), kwsim on 127.0.0.1:%d, %d s windows\n",
              port, seconds);
  std::printf("before any session: %d threads, VmRSS %ld KiB\n", base.threads, base.rssKiB);
  std::printf("%8s %8s %9s %11s %12s %11s %10s %12s\n", "sessions", "threads", "+threads",
              "wakeups/s", "per session", "VmRSS KiB", "+KiB", "KiB/session");
  std::fflush(stdout);

  std::vector<int> handles;
  bool failed = false;
  for (const int target : kSteps) {
    while (!failed && static_cast<int>(handles.size()) < target) {
      int h = 0;
      if (KwNet_Init(&h, 11, 0) != 1) {
        std::fprintf(stderr, "idle_sessions: KwNet_Init failed at session %zu\n",
                     handles.size() + 1);
        failed = true;
        break;
      }
      handles.push_back(h);
      if (KwNet_Connect(h, "admin", "admin", "127.0.0.1", "127.0.0.1", port, 3000) != 1) {
        std::fprintf(stderr, "idle_sessions: KwNet_Connect failed at session %zu\n",
                     handles.size());
        failed = true;
      }
    }
    if (failed) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // let the logins settle
    const Sample a = Take();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Sample b = Take();
    const double wakeups = static_cast<double>(b.switches - a.switches) / seconds;
    const long grown = b.rssKiB - base.rssKiB;
    std::printf("%8d %8d %9d %11.1f %12.2f %11ld %10ld %12.1f\n", target, b.threads,
                b.threads - base.threads, wakeups, wakeups / target, b.rssKiB, grown,
                static_cast<double>(grown) / target);
    std::fflush(stdout);
  }

  const auto t0 = std::chrono::steady_clock::now();
  for (const int h : handles) KwNet_Free(h);
  const auto freeMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  std::printf("freed %zu sessions in %lld ms\n", handles.size(), static_cast<long long>(freeMs));
  StopDevice(device);
  return failed ? 1 : 0;
}
