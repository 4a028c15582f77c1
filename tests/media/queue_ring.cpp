// The frame queue's ring: where entries go, which older entries give way, and what
// consumers get back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "media/data_queue.h"

namespace kw::media {
namespace {

// Payload of push number i with n bytes: every byte says which push it came from.
std::vector<uint8_t> Payload(int i, int n) {
  return std::vector<uint8_t>(n, uint8_t(0x40 + i));
}

struct RingCase {
  std::string name;
  int capacity;
  std::vector<int> sizes;      // payload sizes pushed, in order
  std::vector<bool> accepted;  // Push result for each
  std::vector<int> survivors;  // pushes still pending afterwards, oldest first
};

class RingTable : public testing::TestWithParam<RingCase> {};

TEST_P(RingTable, KeepsTheEntriesTheRingHolds) {
  const RingCase& c = GetParam();
  TDataQueue q;
  ASSERT_TRUE(q.SetCapacity(c.capacity));
  for (std::size_t i = 0; i < c.sizes.size(); ++i)
    EXPECT_EQ(q.Push(Payload(int(i), c.sizes[i]), uint32_t(100 + i)), c.accepted[i])
        << "push " << i;

  EXPECT_EQ(q.PendingCount(), int(c.survivors.size()));
  EXPECT_EQ(q.EntryCount(), int(c.survivors.size()));
  std::vector<uint8_t> out;
  uint32_t owner = 0;
  for (int s : c.survivors) {
    ASSERT_TRUE(q.Take(out, &owner));
    EXPECT_EQ(out, Payload(s, c.sizes[s])) << "expected push " << s;
    EXPECT_EQ(owner, uint32_t(100 + s));
  }
  EXPECT_FALSE(q.Take(out, &owner));
}

// Entries take payload + 16 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RingTable,
    testing::Values(RingCase{"OneEntryFillsTheWholeRing", 100, {10, 84}, {true, true}, {1}},
                    RingCase{"OneByteTooManyIsRefused", 100, {10, 85}, {true, false}, {0}},
                    RingCase{"EmptyRingRefusesOversize", 100, {85}, {false}, {}},
                    RingCase{
                        "EntryEndingBeforeTheEndStaysThere", 100, {24, 43}, {true, true}, {0, 1}},
                    // 40 + 60 = 100: the entry would end exactly at the end, so it goes to 0.
                    RingCase{"EntryEndingAtTheEndWrapsFirst", 100, {24, 44}, {true, true}, {1}},
                    // The fifth entry wraps to 0 and replaces only the first; the sixth (40 bytes
                    // at 20) replaces the next two.
                    RingCase{"WrapReplacesOnlyWhatItOverlaps",
                             100,
                             {4, 4, 4, 4, 4, 24},
                             {true, true, true, true, true, true},
                             {3, 4, 5}},
                    // Pushes 1 (at 40) and 2 (at 70) lie past the write offset 40 when push 5
                    // (60 bytes) wraps; they are the oldest and go, though 2 is not overwritten.
                    RingCase{"WrapDropsEverythingPastTheWriteOffset",
                             100,
                             {24, 14, 0, 4, 4, 44},
                             {true, true, true, true, true, true},
                             {5}},
                    RingCase{"ZeroCapacityRefusesEverything", 0, {0}, {false}, {}}),
    [](const testing::TestParamInfo<RingCase>& i) { return i.param.name; });

TEST(QueueRing, TakenEntriesStayUntilOverwritten) {
  TDataQueue q;
  ASSERT_TRUE(q.SetCapacity(100));
  ASSERT_TRUE(q.Push(Payload(0, 24)));  // 40 bytes at 0
  ASSERT_TRUE(q.Push(Payload(1, 24)));  // 40 bytes at 40
  q.TakeAll();
  EXPECT_EQ(q.PendingCount(), 0);
  EXPECT_EQ(q.EntryCount(), 2);
  std::vector<uint8_t> out{1, 2, 3};
  uint32_t owner = 7;
  EXPECT_FALSE(q.Peek(out, &owner));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(owner, 0u);

  ASSERT_TRUE(q.Push(Payload(2, 4)));  // 80 + 20 reaches the end: wraps, replaces push 0
  EXPECT_EQ(q.EntryCount(), 2);
  EXPECT_EQ(q.PendingCount(), 1);
  ASSERT_TRUE(q.Peek(out));
  EXPECT_EQ(out, Payload(2, 4));
  ASSERT_TRUE(q.Take(out));
  EXPECT_EQ(out, Payload(2, 4));
  EXPECT_EQ(q.PendingCount(), 0);
}

TEST(QueueRing, SetCapacityKeepsEntriesOnlyForTheSameValue) {
  TDataQueue q;
  ASSERT_TRUE(q.SetCapacity(1000));
  ASSERT_TRUE(q.Push(Payload(0, 10)));
  ASSERT_TRUE(q.SetCapacity(1000));
  EXPECT_EQ(q.PendingCount(), 1);
  ASSERT_TRUE(q.SetCapacity(2000));
  EXPECT_EQ(q.PendingCount(), 0);
  EXPECT_EQ(q.EntryCount(), 0);
  ASSERT_TRUE(q.Push(Payload(1, 10)));
  ASSERT_TRUE(q.SetCapacity(0));
  EXPECT_EQ(q.Capacity(), 0);
  EXPECT_EQ(q.PendingCount(), 0);
  EXPECT_FALSE(q.Push(Payload(2, 0)));
  // A size beyond the 32-bit range leaves the queue without storage instead of wrapping.
  EXPECT_FALSE(q.SetCapacity(int64_t(1) << 32));
  EXPECT_EQ(q.Capacity(), 0);
}

// Far more small entries than the index starts with: none is lost or reordered.
TEST(QueueRing, HoldsMoreEntriesThanTheInitialIndex) {
  TDataQueue q;
  ASSERT_TRUE(q.SetCapacity(TDataQueue::kDecodeQueueBytes));
  const int n = int(TDataQueue::kInitialIndex) * 3;
  for (int i = 0; i < n; ++i) {
    const uint32_t v = uint32_t(i);
    ASSERT_TRUE(q.Push(std::span(reinterpret_cast<const uint8_t*>(&v), 4)));
  }
  EXPECT_EQ(q.PendingCount(), n);
  std::vector<uint8_t> out;
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(q.Take(out));
    ASSERT_EQ(out.size(), 4u);
    uint32_t v;
    std::memcpy(&v, out.data(), 4);
    ASSERT_EQ(v, uint32_t(i));
  }
}

// With no consumer the producer keeps pushing: the newest frames are kept, in order.
TEST(QueueRing, FullQueueKeepsTheNewest) {
  TDataQueue q;
  ASSERT_TRUE(q.SetCapacity(TDataQueue::kDecodeQueueBytes));
  const int n = 1000, size = 10000;
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> frame(size, uint8_t(i));
    std::memcpy(frame.data(), &i, sizeof i);
    ASSERT_TRUE(q.Push(frame));
  }
  const int kept = q.PendingCount();
  EXPECT_EQ(kept, int(TDataQueue::kDecodeQueueBytes / (size + 16)));
  std::vector<uint8_t> out;
  for (int i = n - kept; i < n; ++i) {
    ASSERT_TRUE(q.Take(out));
    int seq;
    std::memcpy(&seq, out.data(), sizeof seq);
    ASSERT_EQ(seq, i);
    ASSERT_EQ(out.back(), uint8_t(i));
  }
}

// Dropping the newest entries frees their room for the next push and leaves the older
// entries whole, also when the dropped entry had wrapped to the start of the ring;
// taken entries are never dropped.
TEST(QueueRing, DropNewestFreesItsRoomAndKeepsTheOthers) {
  TDataQueue q;
  ASSERT_TRUE(q.SetCapacity(100));
  ASSERT_TRUE(q.Push(Payload(0, 24)));  // bytes 0..40
  ASSERT_TRUE(q.Push(Payload(1, 24)));  // 40..80
  ASSERT_TRUE(q.Push(Payload(2, 24)));  // wraps to 0..40, push 0 gives way
  const auto from = [](int i) {
    return [i](std::span<const uint8_t> e) { return !e.empty() && e[0] == Payload(i, 1)[0]; };
  };
  EXPECT_EQ(q.DropNewestWhile(from(1)), 0);  // push 2 is the newest
  EXPECT_EQ(q.DropNewestWhile(from(2)), 1);
  ASSERT_TRUE(q.Push(Payload(3, 24)));  // back at 0..40, push 1 stays
  std::vector<uint8_t> out;
  for (int i : {1, 3}) {
    ASSERT_TRUE(q.Take(out));
    EXPECT_EQ(out, Payload(i, 24));
  }
  EXPECT_EQ(q.DropNewestWhile([](std::span<const uint8_t>) { return true; }), 0);
  EXPECT_EQ(q.EntryCount(), 2);
}

TEST(QueueRing, TakeWaitEndsOnDataTimeOutOrStop) {
  TDataQueue q;
  ASSERT_TRUE(q.SetCapacity(1000));
  std::vector<uint8_t> out;
  std::stop_source never;
  EXPECT_FALSE(q.TakeWait(out, never.get_token(), std::chrono::milliseconds(20)));

  // Data wakes a waiter.
  std::vector<uint8_t> got;
  bool took = false;
  std::thread waiter([&] { took = q.TakeWait(got, never.get_token(), std::chrono::seconds(30)); });
  ASSERT_TRUE(q.Push(Payload(3, 5)));
  waiter.join();
  EXPECT_TRUE(took);
  EXPECT_EQ(got, Payload(3, 5));

  // A stop request ends the wait long before its time-out.
  std::stop_source stop;
  const auto t0 = std::chrono::steady_clock::now();
  bool result = true;
  std::thread stopped(
      [&] { result = q.TakeWait(got, stop.get_token(), std::chrono::seconds(30)); });
  stop.request_stop();
  stopped.join();
  EXPECT_FALSE(result);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

}  // namespace
}  // namespace kw::media
