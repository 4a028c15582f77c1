#pragma once
// The sending side of the receive benchmarks: a listener on 127.0.0.1 and a thread that
// writes one pre-built batch of bytes per Go(); the rates a case reports; and the plain
// loopback read of a batch that each receive path is measured beside.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <semaphore>
#include <span>
#include <thread>
#include <vector>

#include "platform/tcp_socket.h"

namespace kw::bench {

class Sender {
 public:
  explicit Sender(std::vector<uint8_t> batch) : batch_(std::move(batch)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Sender() {
    quit_ = true;
    go_.release();
    if (thread_.joinable()) thread_.join();
    if (peer_ >= 0) ::close(peer_);
    ::close(listener_);
  }
  uint16_t Port() const { return port_; }
  // After the client connected.
  void Accept() {
    peer_ = ::accept(listener_, nullptr, nullptr);
    thread_ = std::thread([this] {
      for (;;) {
        go_.acquire();
        if (quit_) return;
        for (std::size_t at = 0; at < batch_.size();) {
          const ssize_t n = ::send(peer_, batch_.data() + at, batch_.size() - at, MSG_NOSIGNAL);
          if (n <= 0) return;
          at += static_cast<std::size_t>(n);
        }
      }
    });
  }
  void Go() { go_.release(); }

 private:
  std::vector<uint8_t> batch_;
  int listener_ = -1;
  int peer_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::counting_semaphore<> go_{0};
  std::atomic<bool> quit_{false};
};

inline void SetRates(benchmark::State& state, std::size_t units, std::size_t bytes) {
  state.counters["units/s"] =
      benchmark::Counter(double(units) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}

// Reads each batch from the sender in pieces of at most readSize bytes and does nothing
// else with them.
inline void PlainLoopbackRead(benchmark::State& state, std::vector<uint8_t> batch,
                              std::size_t units, std::size_t readSize) {
  const std::size_t bytes = batch.size();
  Sender sender(std::move(batch));
  platform::TcpSocket socket;
  if (socket.Connect("127.0.0.1", sender.Port(), 2000) != platform::ConnectResult::Connected) {
    state.SkipWithError("connect failed");
    return;
  }
  sender.Accept();
  std::vector<uint8_t> buf(readSize);
  for (auto _ : state) {
    sender.Go();
    std::size_t got = 0;
    while (got < bytes) {
      if (socket.WaitReadable(20) != platform::WaitResult::Ready) continue;
      const auto r = socket.Recv(std::span(buf).first(std::min(buf.size(), bytes - got)));
      if (r.kind == platform::RecvResult::Data) got += r.bytes;
    }
    benchmark::DoNotOptimize(buf.data());
  }
  SetRates(state, units, bytes);
}

}  // namespace kw::bench
