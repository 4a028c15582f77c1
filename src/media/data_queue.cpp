/*
 * Manages a byte ring. Each successful Push writes a header (tag, size, owner, taken flag) and the
 * payload contiguously into storage_, and records the entry's offset in index_, a circular list
 * ordered from oldest to newest. Taking an entry marks it in place and advances taken_, so taken
 * entries stay in the ring until Push needs their bytes and discards from the oldest. count_
 * counts the indexed entries, and taken_ counts how many of the oldest are taken. Push, Peek, the
 * Take calls and the counts lock mu_, and the Locked helpers run with it held.
 */
#include "media/data_queue.h"

#include <cstring>
#include <new>

#include "media/queue_frame_head.h"

namespace kw::media {

using L = QueueEntryLayout;

TDataQueue::TDataQueue() : index_(kInitialIndex) {}

TDataQueue::~TDataQueue() = default;

bool TDataQueue::SetCapacity(int64_t bytes) {
  std::lock_guard lock(mu_);
  // Setting the same capacity keeps the contents. Any other value empties the queue and frees the
  // storage before allocating, so after a failure the queue holds nothing and the capacity is 0.
  if (bytes == capacity_) return true;
  ResetLocked();
  storage_.reset();
  capacity_ = 0;
  if (bytes <= 0) return true;
  if (bytes > kMaxCapacity) return false;
  // With nothrow new, a failed allocation returns false instead of throwing.
  storage_.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(bytes)]);
  if (!storage_) return false;
  capacity_ = bytes;
  return true;
}

int64_t TDataQueue::Capacity() const {
  std::lock_guard lock(mu_);
  return capacity_;
}

bool TDataQueue::Push(std::span<const uint8_t> data, uint32_t owner) {
  {
    std::lock_guard lock(mu_);
    const int64_t need = static_cast<int64_t>(data.size()) + static_cast<int64_t>(L::kHeader);
    // An entry bigger than the whole storage is refused, and nothing is discarded.
    if (capacity_ < need) return false;

    // An entry that would reach the end of the storage goes to the start; the entries
    // between the old write offset and the end are the oldest and give way.
    if (write_ + need >= capacity_) {
      while (count_ > 0 && OffsetAt(0) >= write_) DiscardOldestLocked();
      write_ = 0;
    }
    // The oldest entries that overlap the bytes about to be written give way.
    const int64_t end = write_ + need;
    while (count_ > 0) {
      const int64_t o = OffsetAt(0);
      // Example: with write_ 1000 and need 200, an oldest entry at offset 1100 overlaps and is
      // discarded; one at 1200 does not, and the loop stops.
      if (!(o < end && o + int64_t(L::kHeader) + SizeAt(OffsetAt(0)) > write_)) break;
      DiscardOldestLocked();
    }

    uint8_t* at = storage_.get() + write_;
    // Zeroing the header clears the taken flag and any unused header bytes.
    std::memset(at, 0, L::kHeader);
    std::span<uint8_t> head(at, L::kHeader);
    StoreU32(head, L::kTag, L::kTagValue);
    StoreU32(head, L::kSize, static_cast<uint32_t>(data.size()));
    StoreU32(head, L::kOwner, owner);
    if (!data.empty()) std::memcpy(at + L::kHeader, data.data(), data.size());
    AppendIndexLocked(write_);
    write_ += static_cast<uint32_t>(need);
  }
  // Notified after the lock is released, so the woken taker can lock at once.
  arrived_.notify_one();
  return true;
}

bool TDataQueue::Peek(std::vector<uint8_t>& out, uint32_t* owner) const {
  std::lock_guard lock(mu_);
  return CopyOldestPendingLocked(out, owner);
}

bool TDataQueue::Take(std::vector<uint8_t>& out, uint32_t* owner) {
  std::lock_guard lock(mu_);
  if (!CopyOldestPendingLocked(out, owner)) return false;
  MarkTakenLocked();
  return true;
}

bool TDataQueue::TakeWait(std::vector<uint8_t>& out, std::stop_token stop,
                          std::chrono::milliseconds timeout, uint32_t* owner) {
  std::unique_lock lock(mu_);
  // The stop_token wait returns the predicate's value, which is false on a time-out or a stop
  // request with nothing pending.
  const bool arrived = arrived_.wait_for(lock, stop, timeout, [this] { return taken_ < count_; });
  return TakeArrivedLocked(arrived, out, owner);
}

bool TDataQueue::TakeWait(std::vector<uint8_t>& out, std::stop_token stop, uint32_t* owner) {
  std::unique_lock lock(mu_);
  const bool arrived = arrived_.wait(lock, stop, [this] { return taken_ < count_; });
  return TakeArrivedLocked(arrived, out, owner);
}

bool TDataQueue::TakeArrivedLocked(bool arrived, std::vector<uint8_t>& out, uint32_t* owner) {
  if (!arrived) {
    out.clear();
    if (owner) *owner = 0;
    return false;
  }
  // The wait's predicate ensured that an entry is pending, so the copy finds one.
  CopyOldestPendingLocked(out, owner);
  MarkTakenLocked();
  return true;
}

void TDataQueue::TakeAll() {
  std::lock_guard lock(mu_);
  while (taken_ < count_) MarkTakenLocked();
}

int TDataQueue::PendingCount() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(count_ - taken_);
}

int TDataQueue::EntryCount() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(count_);
}

std::span<uint8_t> TDataQueue::PayloadAt(std::size_t i) const {
  const uint32_t o = OffsetAt(i);
  // The payload starts right after the header, and its length comes from the header's size field.
  return {storage_.get() + o + L::kHeader, SizeAt(o)};
}

uint32_t TDataQueue::SizeAt(uint32_t offset) const {
  return LoadU32(std::span<const uint8_t>(storage_.get() + offset, L::kHeader), L::kSize);
}

void TDataQueue::DiscardOldestLocked() {
  if (count_ == 0) return;
  // When taken_ is 0, the discarded entry was pending and is lost without ever being taken.
  if (taken_ > 0) --taken_;
  head_ = (head_ + 1) % index_.size();
  --count_;
}

void TDataQueue::DropNewestLocked() {
  // The next entry goes where the newest one was: the oldest entries still lie past it.
  write_ = OffsetAt(count_ - 1);
  --count_;
}

void TDataQueue::AppendIndexLocked(uint32_t offset) {
  // A full index doubles, and the offsets are copied oldest first, so head_ restarts at 0; for
  // example, 4 entries starting at slot 3 become slots 0 to 3 of 8.
  if (count_ == index_.size()) {
    std::vector<uint32_t> grown(index_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) grown[i] = OffsetAt(i);
    index_.swap(grown);
    head_ = 0;
  }
  index_[(head_ + count_) % index_.size()] = offset;
  ++count_;
}

void TDataQueue::MarkTakenLocked() {
  // The taken flag is written into the entry's header in storage as well as counted in taken_.
  storage_[OffsetAt(taken_) + L::kTaken] = 1;
  ++taken_;
}

bool TDataQueue::CopyOldestPendingLocked(std::vector<uint8_t>& out, uint32_t* owner) const {
  // With nothing pending, out is emptied, the owner is set to 0, and the result is false.
  if (taken_ >= count_) {
    out.clear();
    if (owner) *owner = 0;
    return false;
  }
  const std::span<const uint8_t> entry = PayloadAt(taken_);
  out.assign(entry.begin(), entry.end());
  if (owner) {
    const uint32_t o = OffsetAt(taken_);
    *owner = LoadU32(std::span<const uint8_t>(storage_.get() + o, L::kHeader), L::kOwner);
  }
  return true;
}

void TDataQueue::ResetLocked() {
  // Only the positions reset; the stored bytes stay until they are overwritten.
  head_ = 0;
  count_ = 0;
  taken_ = 0;
  write_ = 0;
}

}  // namespace kw::media
