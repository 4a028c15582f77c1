// Units and bytes per second through the family-A receive path, each beside a plain
// loopback read of the same bytes from the same sender:
//
// - BM_ReceiveThreadFraming / BM_PlainLoopbackRead: the receive thread alone (8-byte
//   framing, unit cutting, hand-out to a callback that only counts), fed by a local
//   sender thread that writes one batch of about 8 MiB per iteration. Argument: the
//   body size of each unit.
// - BM_SessionReceive / BM_SessionPlainRead: a whole session (KwNet_Init, Connect,
//   Play) against the simulated device streaming video frames of a fixed size without
//   pacing, through the packet handler, the frame dispatcher and the frame hook to an
//   OnNet_VideoData callback that counts; decoding off (Decode_None, no display
//   target). The plain read logs a stream connection in by hand and only reads. An
//   iteration waits for about 8 MiB of frames. Argument: the payload size of a frame.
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
#include "fama/login_packet.h"
#include "fama/play_packet.h"
#include "kwsdk/kwsdk.h"
#include "loopback_sender.h"
#include "platform/tcp_socket.h"
#include "sim_device.h"
#include "stream/frame_head.h"

namespace {

using namespace kw::fama;
using kw::bench::Sender;
using kw::bench::SetRates;
using kw::stream::FrameHeadLayout;
using kw::stream::kMarkerVideo;

constexpr std::size_t kBatchBytes = 8u << 20;

std::vector<uint8_t> Batch(std::size_t body, std::size_t& units) {
  const std::size_t unit = UnitHeadLayout::kSize + body;
  units = std::max<std::size_t>(1, kBatchBytes / unit);
  std::vector<uint8_t> out(units * unit, 0x11);
  for (std::size_t i = 0; i < units; ++i)
    WriteUnitHead(std::span(out).subspan(i * unit), {kMarkerVideo, static_cast<uint32_t>(body)});
  return out;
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
  kw::bench::PlainLoopbackRead(state, std::move(batch), units, kUnitBufferSize);
}

// ---- a whole session against the simulated device

// Video frames of one fixed size, a key frame every 25, no sound. The bytes are not a
// real picture: nothing decodes them.
class FixedFrames : public kw::sim::FrameSource {
 public:
  explicit FixedFrames(std::size_t payload) : payload_(payload, 0x42) {}
  kw::sim::VideoFormat Video() const override {
    return {kw::sim::VideoCodec::H264, 704, 576, 25, 25};
  }
  kw::sim::AudioFormat Audio() const override { return {}; }
  bool NextVideo(kw::sim::VideoFrame& out) override {
    out.data = payload_;
    out.key = count_ % 25 == 0;
    out.ptsUs = count_++ * 40000;
    return true;
  }
  bool NextAudio(kw::sim::AudioBlock&) override { return false; }

 private:
  std::vector<uint8_t> payload_;
  uint64_t count_ = 0;
};

// The device streaming frames of `payload` bytes as fast as a connection takes them.
std::unique_ptr<kw::sim::SimDevice> StartUnpacedDevice(std::size_t payload) {
  kw::sim::SimConfig cfg;
  cfg.sourceFactory = [payload](std::string*) { return std::make_unique<FixedFrames>(payload); };
  cfg.unpaced = true;
  cfg.heartbeatMs = 0;  // only frames on the stream
  cfg.keepAliveMs = 0;
  auto dev = std::make_unique<kw::sim::SimDevice>(cfg);
  if (!dev->Start()) return nullptr;
  return dev;
}

std::size_t FramesPerBatch(std::size_t unitBytes) {
  return std::max<std::size_t>(1, kBatchBytes / unitBytes);
}

void SetSessionRates(benchmark::State& state, std::size_t units, std::size_t unitBytes) {
  state.counters["units/s"] =
      benchmark::Counter(double(units) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(units * unitBytes) * int64_t(state.iterations()));
}

// What the video callback saw; the benchmark thread waits for a target count.
struct VideoCounter {
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> payloadBytes{0};
  std::atomic<uint64_t> target{~0ull};

  bool WaitFor(uint64_t n) {
    std::unique_lock lock(mu);
    target = n;
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return frames.load() >= n; });
  }
};

// The counter of the running case (UserCustom is an int, too small for a pointer).
std::atomic<VideoCounter*> g_counter{nullptr};

void CountVideo(void*, int len, int, int, int) {
  VideoCounter* c = g_counter.load();
  if (!c) return;
  c->payloadBytes.fetch_add(static_cast<uint64_t>(len), std::memory_order_relaxed);
  if (c->frames.fetch_add(1, std::memory_order_relaxed) + 1 == c->target.load()) {
    std::lock_guard lock(c->mu);
    c->cv.notify_one();
  }
}

void BM_SessionReceive(benchmark::State& state) {
  const std::size_t payload = static_cast<std::size_t>(state.range(0));
  const std::size_t unitBytes = FrameHeadLayout::kSize + payload;
  const std::size_t units = FramesPerBatch(unitBytes);
  auto dev = StartUnpacedDevice(payload);
  if (!dev) {
    state.SkipWithError("device did not start");
    return;
  }
  VideoCounter counter;
  g_counter = &counter;
  int h = 0;
  if (KwNet_Init(&h, 11, 0) != 1) {
    state.SkipWithError("init failed");
    return;
  }
  KwNet_SetCallBack(h, &CountVideo, nullptr, nullptr, nullptr, 0);
  KwNet_SetDecodeStyle(h, Decode_None);
  bool ok = KwNet_Connect(h, "admin", "admin", "127.0.0.1", "127.0.0.1",
                          static_cast<int>(dev->Port()), 3000) == 1 &&
            KwNet_Play(h, 1, 0, 0) == 1 && counter.WaitFor(1);
  if (ok) {
    for (auto _ : state) ok = ok && counter.WaitFor(counter.frames.load() + units);
  }
  KwNet_Free(h);  // joins the receive threads: the counts below are final
  g_counter = nullptr;
  if (!ok)
    state.SkipWithError("frames stopped");
  else if (counter.payloadBytes.load() != counter.frames.load() * payload)
    state.SkipWithError("frames arrived cut");
  SetSessionRates(state, units, unitBytes);
}

// Logs a stream connection in by hand (login 1001, play 1002) and reads the same frames
// as plain bytes.
void BM_SessionPlainRead(benchmark::State& state) {
  const std::size_t payload = static_cast<std::size_t>(state.range(0));
  const std::size_t unitBytes = FrameHeadLayout::kSize + payload;
  const std::size_t units = FramesPerBatch(unitBytes);
  auto dev = StartUnpacedDevice(payload);
  if (!dev) {
    state.SkipWithError("device did not start");
    return;
  }
  kw::platform::TcpSocket socket;
  auto login = LoginRequest{"admin", "admin", "127.0.0.1", ConnKind::Stream, 0}.Build();
  std::array<uint8_t, CmdPacketLayout::kSize> replyBytes{};
  CmdPacket replyPacket;
  if (!login ||
      socket.Connect("127.0.0.1", static_cast<uint16_t>(dev->Port()), 2000) !=
          kw::platform::ConnectResult::Connected ||
      !socket.SendAll(login->Bytes(), 2000, CmdPacketLayout::kSize) ||
      !socket.ReadExact(replyBytes, 2000) || !CmdPacket::FromBytes(replyBytes, replyPacket)) {
    state.SkipWithError("login failed");
    return;
  }
  const auto reply = LoginReply::Parse(replyPacket);
  if (!reply || !reply->Accepted() ||
      !socket.SendAll(PlayRequest{1, 0, 0}.Build(reply->session).Bytes(), 2000,
                      CmdPacketLayout::kSize)) {
    state.SkipWithError("play failed");
    return;
  }
  const std::size_t bytes = units * unitBytes;
  std::vector<uint8_t> buf(kUnitBufferSize);
  for (auto _ : state) {
    std::size_t got = 0;
    while (got < bytes) {
      if (socket.WaitReadable(20) != kw::platform::WaitResult::Ready) continue;
      const auto r = socket.Recv(buf);
      if (r.kind == kw::platform::RecvResult::WouldBlock) continue;
      if (r.kind != kw::platform::RecvResult::Data) {
        state.SkipWithError("stream ended");
        return;
      }
      got += r.bytes;
    }
    benchmark::DoNotOptimize(buf.data());
  }
  SetSessionRates(state, units, unitBytes);
}

}  // namespace

BENCHMARK(BM_ReceiveThreadFraming)->Arg(100)->Arg(1452)->Arg(16384)->Arg(65536)->UseRealTime();
BENCHMARK(BM_PlainLoopbackRead)->Arg(100)->Arg(1452)->Arg(16384)->Arg(65536)->UseRealTime();
BENCHMARK(BM_SessionReceive)->Arg(1024)->Arg(16384)->Arg(65536)->Arg(262144)->UseRealTime();
BENCHMARK(BM_SessionPlainRead)->Arg(1024)->Arg(16384)->Arg(65536)->Arg(262144)->UseRealTime();

BENCHMARK_MAIN();
