#pragma once
// TDataQueue: a byte ring of fixed capacity holding copies of records one after
// another, with an ordered index of the entries (oldest first). The producer appends
// and never waits for a consumer: when the ring is full the oldest entries give way.
// A consumer takes the oldest entry it has not taken yet, copied out under the lock.
//
// Threads: one producer (a session's receive thread) calls Push and DropNewestWhile;
// consumers (a channel's decode thread, or the thread that opens an alarm recording)
// call Peek, Take, TakeWait, TakeWhile, TakeAll and PendingCount; the owner calls
// SetCapacity. Every member takes mu_, which guards everything below it; no pointer
// into the ring ever leaves the lock, so a consumer never reads bytes the producer is
// overwriting.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <vector>

namespace kw::media {

// The 16-byte header in front of every entry in the ring.
struct QueueEntryLayout {
  static constexpr std::size_t kTag = 0;     // u32, always kTagValue
  static constexpr std::size_t kSize = 4;    // i32, bytes of the stored copy
  static constexpr std::size_t kOwner = 8;   // u32, the owner value given to Push
  static constexpr std::size_t kTaken = 12;  // u8, 0 pending, 1 taken; then 3 zero bytes
  static constexpr std::size_t kHeader = 16;
  static constexpr uint32_t kTagValue = 0x6F6F7878u;  // "xxoo"
};
static_assert(QueueEntryLayout::kTaken + 4 == QueueEntryLayout::kHeader);

class TDataQueue {
 public:
  // Capacities are byte counts of a signed 32-bit range.
  static constexpr int64_t kMaxCapacity = 0x7FFFFFFF;
  // The live session's decode queue: 2 MiB per channel.
  static constexpr int64_t kDecodeQueueBytes = 0x200000;
  // Room the entry index starts with; it grows (rarely, never per entry) when more
  // entries fit than that.
  static constexpr std::size_t kInitialIndex = 10000;

  TDataQueue();
  TDataQueue(const TDataQueue&) = delete;
  TDataQueue& operator=(const TDataQueue&) = delete;
  ~TDataQueue();

  // Nothing happens when bytes equals the current capacity. Otherwise the queue is
  // emptied and gets storage of that size (none for 0 or less). False, with capacity
  // 0, when bytes is above kMaxCapacity or the storage cannot be had.
  bool SetCapacity(int64_t bytes);
  int64_t Capacity() const;

  // Stores a copy of data behind a 16-byte entry header, discarding the oldest entries
  // it overlaps. False, changing nothing, when capacity < data.size() + 16.
  bool Push(std::span<const uint8_t> data, uint32_t owner = 0);

  // The oldest pending entry, copied into out (resized to the entry; no allocation
  // once out has grown to the largest entry). Take marks it taken, Peek leaves it.
  // False, with out empty and *owner 0, when nothing is pending.
  bool Peek(std::vector<uint8_t>& out, uint32_t* owner = nullptr) const;
  bool Take(std::vector<uint8_t>& out, uint32_t* owner = nullptr);

  // As Take, but waits up to timeout for an entry to arrive; ends early, returning
  // false, when stop is requested.
  bool TakeWait(std::vector<uint8_t>& out, std::stop_token stop, std::chrono::milliseconds timeout,
                uint32_t* owner = nullptr);
  // As Take, but waits with no time-out until an entry arrives or stop is requested
  // (false then): an idle consumer sleeps until there is work.
  bool TakeWait(std::vector<uint8_t>& out, std::stop_token stop, uint32_t* owner = nullptr);

  // Takes pending entries, oldest first, while expired(entry bytes) is true; the span is
  // valid only during the call. Returns how many were taken.
  template <class Pred>
  int TakeWhile(Pred expired) {
    std::lock_guard lock(mu_);
    int n = 0;
    while (taken_ < count_ && expired(std::span<const uint8_t>(PayloadAt(taken_)))) {
      MarkTakenLocked();
      ++n;
    }
    return n;
  }

  // Removes pending entries, newest first, while drop(entry bytes) is true; the span is
  // valid only during the call and the room of the removed entries is written next.
  // Returns how many were removed.
  template <class Pred>
  int DropNewestWhile(Pred drop) {
    std::lock_guard lock(mu_);
    int n = 0;
    while (taken_ < count_ && drop(std::span<const uint8_t>(PayloadAt(count_ - 1)))) {
      DropNewestLocked();
      ++n;
    }
    return n;
  }

  // Marks every pending entry taken; they stay in the ring until overwritten.
  void TakeAll();

  int PendingCount() const;
  // Entries still intact in the ring, taken or not.
  int EntryCount() const;

 private:
  uint32_t OffsetAt(std::size_t i) const { return index_[(head_ + i) % index_.size()]; }
  std::span<uint8_t> PayloadAt(std::size_t i) const;
  uint32_t SizeAt(uint32_t offset) const;
  void DiscardOldestLocked();
  void DropNewestLocked();
  void AppendIndexLocked(uint32_t offset);
  // Takes the oldest pending entry when the wait ended with one (mu_ held).
  bool TakeArrivedLocked(bool arrived, std::vector<uint8_t>& out, uint32_t* owner);
  void MarkTakenLocked();
  bool CopyOldestPendingLocked(std::vector<uint8_t>& out, uint32_t* owner) const;
  void ResetLocked();

  mutable std::mutex mu_;
  std::condition_variable_any arrived_;
  std::unique_ptr<uint8_t[]> storage_;
  int64_t capacity_ = 0;
  uint32_t write_ = 0;
  // Ring of entry offsets: count_ entries from head_, oldest first.
  std::vector<uint32_t> index_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  // Entries are taken oldest-pending first, so the taken ones are always the first
  // taken_ entries of the index.
  std::size_t taken_ = 0;
};

}  // namespace kw::media
