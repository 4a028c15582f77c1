#pragma once
// Child processes for the benchmarks that play live sessions: the simulated family-A
// device in a process of its own, so that its CPU time and memory (encoder, clip reader,
// connection threads) are not counted in the measuring process, and a measurement run
// in a fresh process, so that no earlier measurement's heap or threads are counted.
//
// Threads and ownership: a DeviceProcess is made and destroyed on one thread of the
// parent; it owns the device's child process and the parent's ends of its two pipes.
// Fork only while the parent runs no other thread (before any session is made).
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <type_traits>

#include "sim_device.h"

namespace kw::bench {

class DeviceProcess {
 public:
  // Starts the device in a child process; Port() is 0 when it did not start.
  explicit DeviceProcess(const kw::sim::SimConfig& config) {
    int portPipe[2], quitPipe[2];
    if (pipe(portPipe) != 0) return;
    if (pipe(quitPipe) != 0) {
      close(portPipe[0]);
      close(portPipe[1]);
      return;
    }
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(portPipe[0]);
      close(quitPipe[1]);
      Serve(config, portPipe[1], quitPipe[0]);
    }
    close(portPipe[1]);
    close(quitPipe[0]);
    quitFd_ = quitPipe[1];
    if (pid_ < 0 || read(portPipe[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(portPipe[0]);
  }
  // Tells the device to stop and waits for its process.
  ~DeviceProcess() {
    if (quitFd_ >= 0) close(quitFd_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  DeviceProcess(const DeviceProcess&) = delete;
  DeviceProcess& operator=(const DeviceProcess&) = delete;

  int Port() const { return port_; }

  // In a process forked from the owner: lets go of this copy of the quit pipe, so that
  // the device stops when the owner ends even while this process still runs.
  void ForgetInChild() {
    if (quitFd_ >= 0) close(quitFd_);
    quitFd_ = -1;
    pid_ = -1;
  }

 private:
  // The device child: serves, tells the port through `portOut`, and stops when `quitIn`
  // reaches its end (the owner closed it or ended).
  [[noreturn]] static void Serve(const kw::sim::SimConfig& config, int portOut, int quitIn) {
    kw::sim::SimDevice dev(config);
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

  pid_t pid_ = -1;
  int quitFd_ = -1;
  int port_ = 0;
};

// Runs `measure` in a fresh child process and returns what it returned (a trivially
// copyable value, handed back through a pipe); nullopt when the child failed or ended
// without an answer. `inChild` runs first in the child (to drop inherited handles).
template <class Result, class Measure, class InChild>
std::optional<Result> RunInChild(Measure&& measure, InChild&& inChild) {
  static_assert(std::is_trivially_copyable_v<Result>);
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    inChild();
    const Result r = measure();
    std::fflush(nullptr);
    const bool sent = write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    std::_Exit(sent ? 0 : 1);
  }
  close(fds[1]);
  Result r{};
  std::size_t got = 0;
  while (child > 0 && got < sizeof r) {
    const ssize_t n = read(fds[0], reinterpret_cast<char*>(&r) + got, sizeof r - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  const bool ended = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
  if (got != sizeof r || !ended) return std::nullopt;
  return r;
}

}  // namespace kw::bench
