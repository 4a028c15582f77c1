// A receive thread pushing and a decode thread taking at the same time: every entry a
// consumer gets is whole and in order, however far the producer laps it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <thread>
#include <vector>

#include "media/data_queue.h"
#include "media/queue_frames.h"

namespace kw::media {
namespace {

using test::Kind;
using test::MakeFrame;
using H = FrameHeadView;

// Frame i: its stamp is i, its payload size and fill byte follow from i.
std::size_t PayloadSize(uint64_t i) {
  return 1 + (i * 7919) % 3000;
}
uint8_t Fill(uint64_t i) {
  return uint8_t(i * 31 + 7);
}

// Whole: the header says frame i, the size fits i and every payload byte is i's.
bool Intact(const std::vector<uint8_t>& f, uint64_t& seq) {
  if (f.size() < H::kSize) return false;
  seq = test::TimeOf(f);
  if (f.size() != H::kSize + PayloadSize(seq)) return false;
  if (LoadU32(f, H::kLen) != 16 + PayloadSize(seq)) return false;
  for (std::size_t k = H::kSize; k < f.size(); ++k)
    if (f[k] != Fill(seq)) return false;
  return true;
}

TEST(QueueConcurrency, ConsumerCopiesWholeEntriesWhileTheProducerLapsIt) {
  TDataQueue q;
  // Small enough that the producer overwrites entries the consumer has not reached.
  ASSERT_TRUE(q.SetCapacity(64 * 1024));
  constexpr uint64_t kFrames = 40000;
  std::atomic<bool> done{false};

  std::thread producer([&] {
    for (uint64_t i = 0; i < kFrames; ++i) {
      const auto f = MakeFrame(i % 10 ? Kind::kVideo : Kind::kVideoKey, i, PayloadSize(i), Fill(i));
      ASSERT_TRUE(q.Push(f));
    }
    done = true;
  });

  uint64_t received = 0, broken = 0, outOfOrder = 0;
  int64_t last = -1;
  std::thread consumer([&] {
    std::vector<uint8_t> frame;
    std::stop_source never;
    while (!done || q.PendingCount() > 0) {
      if (!q.TakeWait(frame, never.get_token(), std::chrono::milliseconds(5))) continue;
      uint64_t seq = 0;
      if (!Intact(frame, seq)) {
        ++broken;
        continue;
      }
      if (int64_t(seq) <= last) ++outOfOrder;
      last = int64_t(seq);
      ++received;
    }
  });
  producer.join();
  consumer.join();

  EXPECT_EQ(broken, 0u);
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_GT(received, 0u);
  EXPECT_EQ(last, int64_t(kFrames - 1));  // the newest frame always survives
}

}  // namespace
}  // namespace kw::media
