// Units and bytes per second through the family-A receive thread (8-byte framing, unit
// cutting, hand-out to a callback) against a plain loopback read of the same bytes.
//
// The live session's frame hook does not exist yet; the receive thread hands each unit
// to a callback that only counts it, so this measures the socket reading and framing.
// Arguments: the body size of each unit. Every iteration moves one batch of about
// 8 MiB from a local sender thread over 127.0.0.1.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "fama/device_link.h"
#include "fama/framing.h"
#include "platform/tcp_socket.h"

namespace {

using namespace kw::fama;

constexpr std::size_t kBatchBytes = 8u << 20;

std::vector<uint8_t> Batch(std::size_t body, std::size_t& units) {
  const std::size_t unit = UnitHeadLayout::kSize + body;
  units = std::max<std::size_t>(1, kBatchBytes / unit);
  std::vector<uint8_t> out(units * unit, 0x11);
  for (std::size_t i = 0; i < units; ++i)
    WriteUnitHead(std::span(out).subspan(i * unit), {kMarkerVideo, static_cast<uint32_t>(body)});
  return out;
}

// A listener on 127.0.0.1 and a sender thread that writes the batch once per Go().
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

void SetRates(benchmark::State& state, std::size_t units, std::size_t bytes) {
  state.counters["units/s"] =
      benchmark::Counter(double(units) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}

void BM_ReceiveThreadFraming(benchmark::State& state) {
  std::size_t units = 0;
  std::vector<uint8_t> batch = Batch(static_cast<std::size_t>(state.range(0)), units);
  const std::size_t bytes = batch.size();
  Sender sender(std::move(batch));
  DeviceLink link(kStreamConnMarkers);
  if (link.Open("127.0.0.1", sender.Port(), 2000) != kw::platform::ConnectResult::Connected) {
    state.SkipWithError("connect failed");
    return;
  }
  sender.Accept();

  std::mutex mu;
  std::condition_variable cv;
  std::atomic<std::size_t> counted{0};  // units handed out in this batch
  std::atomic<std::size_t> unitBytes{0};
  link.StartReceive({[&](std::span<const uint8_t> unit) {
                       unitBytes.fetch_add(unit.size(), std::memory_order_relaxed);
                       if (counted.fetch_add(1, std::memory_order_relaxed) + 1 == units) {
                         std::lock_guard lock(mu);
                         cv.notify_one();
                       }
                     },
                     {}});
  for (auto _ : state) {
    sender.Go();
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return counted.load() == units; });
    counted = 0;
  }
  if (unitBytes.load() != bytes * state.iterations()) state.SkipWithError("bytes went missing");
  SetRates(state, units, bytes);
}

void BM_PlainLoopbackRead(benchmark::State& state) {
  std::size_t units = 0;
  std::vector<uint8_t> batch = Batch(static_cast<std::size_t>(state.range(0)), units);
  const std::size_t bytes = batch.size();
  Sender sender(std::move(batch));
  kw::platform::TcpSocket socket;
  if (socket.Connect("127.0.0.1", sender.Port(), 2000) != kw::platform::ConnectResult::Connected) {
    state.SkipWithError("connect failed");
    return;
  }
  sender.Accept();
  std::vector<uint8_t> buf(kUnitBufferSize);
  for (auto _ : state) {
    sender.Go();
    std::size_t got = 0;
    while (got < bytes) {
      if (socket.WaitReadable(20) != kw::platform::WaitResult::Ready) continue;
      const auto r = socket.Recv(std::span(buf).first(std::min(buf.size(), bytes - got)));
      if (r.kind == kw::platform::RecvResult::Data) got += r.bytes;
    }
    benchmark::DoNotOptimize(buf.data());
  }
  SetRates(state, units, bytes);
}

}  // namespace

BENCHMARK(BM_ReceiveThreadFraming)->Arg(100)->Arg(1452)->Arg(16384)->Arg(65536)->UseRealTime();
BENCHMARK(BM_PlainLoopbackRead)->Arg(100)->Arg(1452)->Arg(16384)->Arg(65536)->UseRealTime();

BENCHMARK_MAIN();
