// Frames and bytes per second through the family-B receive loop, beside a plain loopback
// read of the same bytes from the same sender in the same run.
//
// - BM_FambReceiveLoop: the loop every family-B video or audio receive thread runs
//   (ReadStream: wait, read up to 64 KiB, FrameAssembler: header and payload collected
//   across reads, the frame handed to a sink that only counts), fed by a local sender
//   thread that writes one batch of about 8 MiB of family-B video frames per iteration.
// - BM_FambPlainRead: the same batches read in the same 64 KiB pieces and nothing else.
// Argument: the payload size of a frame (at most 65535, the largest a video frame of
// this family carries).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "famb/c2_frame_head.h"
#include "famb/frame_assembler.h"
#include "famb/stream_reader.h"
#include "famb/tcskt.h"
#include "loopback_sender.h"

namespace {

using kw::famb::C2FrameHeadLayout;
using kw::famb::StreamKind;

constexpr std::size_t kBatchBytes = 8u << 20;

std::vector<uint8_t> Batch(std::size_t payload, std::size_t& frames) {
  const std::size_t frame = C2FrameHeadLayout::kSize + payload;
  frames = std::max<std::size_t>(1, kBatchBytes / frame);
  std::vector<uint8_t> out(frames * frame, 0x11);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto head = kw::famb::TC2FrameHead::Build(StreamKind::Video, payload, i % 25 == 0);
    std::copy(head.begin(), head.end(), out.begin() + static_cast<std::ptrdiff_t>(i * frame));
  }
  return out;
}

void BM_FambReceiveLoop(benchmark::State& state) {
  std::size_t frames = 0;
  std::vector<uint8_t> batch = Batch(static_cast<std::size_t>(state.range(0)), frames);
  const std::size_t bytes = batch.size();
  kw::bench::Sender sender(std::move(batch));
  kw::famb::TCSkt sock;
  if (sock.OpenWait("127.0.0.1", sender.Port(), 2000) != kw::platform::ConnectResult::Connected) {
    state.SkipWithError("connect failed");
    return;
  }
  sender.Accept();

  std::mutex mu;
  std::condition_variable cv;
  std::atomic<std::size_t> counted{0};  // frames handed out in this batch
  std::atomic<std::size_t> frameBytes{0};
  kw::famb::FrameAssembler assembler(StreamKind::Video, [&](std::span<uint8_t> f, bool) {
    frameBytes.fetch_add(f.size() - kw::famb::FrameAssembler::kRoom + C2FrameHeadLayout::kSize,
                         std::memory_order_relaxed);
    if (counted.fetch_add(1, std::memory_order_relaxed) + 1 == frames) {
      std::lock_guard lock(mu);
      cv.notify_one();
    }
  });
  std::thread receiver([&] { kw::famb::ReadStream(sock, assembler); });
  for (auto _ : state) {
    sender.Go();
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return counted.load() == frames; });
    counted = 0;
  }
  sock.Shutdown();
  receiver.join();
  if (frameBytes.load() != bytes * state.iterations()) state.SkipWithError("bytes went missing");
  kw::bench::SetRates(state, frames, bytes);
}

void BM_FambPlainRead(benchmark::State& state) {
  std::size_t frames = 0;
  std::vector<uint8_t> batch = Batch(static_cast<std::size_t>(state.range(0)), frames);
  kw::bench::PlainLoopbackRead(state, std::move(batch), frames, kw::famb::kStreamReadSize);
}

}  // namespace

BENCHMARK(BM_FambReceiveLoop)->Arg(100)->Arg(1460)->Arg(16384)->Arg(65535)->UseRealTime();
BENCHMARK(BM_FambPlainRead)->Arg(100)->Arg(1460)->Arg(16384)->Arg(65535)->UseRealTime();

BENCHMARK_MAIN();
