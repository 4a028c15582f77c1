// The configuration-get round trip on loopback: a logged-in family-A session asks the
// simulated device for a record (KwNet_Get_VideoCfg, KwNet_Get_DevInfo: request out,
// reply in, the session's copy refreshed) and for its clock (KwNet_GetDevTime).
//
// Beside them, the reference: the same exchange of two 1460-byte command packets over a
// plain loopback TCP connection to an echoing thread, with nothing but the sockets in
// between. It is the floor any command exchange on this machine stands on.
//
// Usage: config_roundtrip [Google Benchmark flags]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <span>
#include <thread>

#include "kwsdk/kwsdk.h"
#include "sim_device.h"

namespace {

constexpr std::size_t kPacket = 1460;  // a command packet, request and reply alike

// One simulated device and one logged-in session for every benchmark of the run.
struct Device {
  kw::sim::SimDevice sim{kw::sim::SimConfig{}};
  int handle = 0;

  Device() {
    if (!sim.Start()) {
      std::fprintf(stderr, "the simulator did not start: %s\n", sim.LastError().c_str());
      return;
    }
    if (!KwNet_Init(&handle, 11, 0)) return;
    if (!KwNet_Connect(handle, "admin", "admin", "127.0.0.1", "127.0.0.1", sim.Port(), 3000)) {
      KwNet_Free(handle);
      handle = 0;
    }
  }
  ~Device() {
    if (handle) KwNet_Free(handle);
  }
};

Device& Shared() {
  static Device device;
  return device;
}

void BM_GetVideoCfg(benchmark::State& state) {
  Device& d = Shared();
  if (!d.handle) return state.SkipWithError("no session to the simulator");
  std::array<unsigned char, 148> buf{};
  for (auto _ : state)
    if (!KwNet_Get_VideoCfg(d.handle, buf.data(), 0))
      return state.SkipWithError("KwNet_Get_VideoCfg failed");
}
BENCHMARK(BM_GetVideoCfg)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GetDevInfo(benchmark::State& state) {
  Device& d = Shared();
  if (!d.handle) return state.SkipWithError("no session to the simulator");
  std::array<unsigned char, 180> buf{};
  for (auto _ : state)
    if (!KwNet_Get_DevInfo(d.handle, buf.data())) return state.SkipWithError("get failed");
}
BENCHMARK(BM_GetDevInfo)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GetDevTime(benchmark::State& state) {
  Device& d = Shared();
  if (!d.handle) return state.SkipWithError("no session to the simulator");
  for (auto _ : state)
    if (KwNet_GetDevTime(d.handle) == 0) return state.SkipWithError("no time");
}
BENCHMARK(BM_GetDevTime)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Reads exactly buf.size() bytes; false when the peer closed or failed.
bool ReadAll(int fd, std::span<unsigned char> buf) {
  std::size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n = read(fd, buf.data() + got, buf.size() - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, std::span<const unsigned char> buf) {
  std::size_t sent = 0;
  while (sent < buf.size()) {
    const ssize_t n = write(fd, buf.data() + sent, buf.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void NoDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void BM_ReferenceLoopbackExchange(benchmark::State& state) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listener >= 0) close(listener);
    return state.SkipWithError("no loopback listener");
  }
  std::thread echo([listener] {
    const int peer = accept(listener, nullptr, nullptr);
    if (peer < 0) return;
    NoDelay(peer);
    std::array<unsigned char, kPacket> packet{};
    while (ReadAll(peer, packet) && WriteAll(peer, packet)) {
    }
    close(peer);
  });
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected =
      fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (connected) {
    NoDelay(fd);
    std::array<unsigned char, kPacket> request{};
    std::array<unsigned char, kPacket> reply{};
    for (auto _ : state)
      if (!WriteAll(fd, request) || !ReadAll(fd, reply)) {
        state.SkipWithError("the echo failed");
        break;
      }
  } else {
    state.SkipWithError("no loopback connection");
  }
  if (fd >= 0) close(fd);  // ends the echo thread's read
  if (!connected) shutdown(listener, SHUT_RDWR);
  echo.join();
  close(listener);
}
BENCHMARK(BM_ReferenceLoopbackExchange)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
