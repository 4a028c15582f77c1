// Frame queue throughput: the receive thread's Push and the decode thread's copy-out
// Take of typical frame sizes through a 2 MiB queue.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "media/data_queue.h"

namespace {

using kw::media::TDataQueue;

void PushTake(benchmark::State& state) {
  TDataQueue q;
  q.SetCapacity(TDataQueue::kDecodeQueueBytes);
  const std::vector<uint8_t> frame(static_cast<std::size_t>(state.range(0)), 0x5A);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    q.Push(frame);
    q.Take(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(PushTake)->Arg(1024)->Arg(16 * 1024)->Arg(128 * 1024);

// A producer running ahead of a consumer that has stopped: pushes that discard.
void PushLapping(benchmark::State& state) {
  TDataQueue q;
  q.SetCapacity(TDataQueue::kDecodeQueueBytes);
  const std::vector<uint8_t> frame(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(q.Push(frame));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(PushLapping)->Arg(1024)->Arg(16 * 1024);

}  // namespace

BENCHMARK_MAIN();
