// The frame queue driven by a sequence of operations on one thread: pushes of any
// length, peeks, takes, drops from the newest end, taking all, new capacities. A model
// of what was pushed checks every entry that comes out (whole, with its owner value, in
// push order) and the counts: the ring always holds the newest entries pushed (less
// those dropped), its pending ones after its taken ones, and never gives up an entry
// while the bytes pushed after it leave room for it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <stop_token>
#include <vector>

#include "fuzz_ops.h"
#include "media/data_queue.h"

namespace {

using kw::fuzz::Check;

using kw::media::TDataQueue;

// Entry seq holds the bytes of this pattern from seq % 251 on, so an entry that comes
// out mixed with another's bytes or shifted shows.
constexpr size_t kMaxEntry = 0xFFFF;
std::span<const uint8_t> Pattern(uint32_t seq, size_t size) {
  static const std::vector<uint8_t> pattern = [] {
    std::vector<uint8_t> p(kMaxEntry + 251);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7u + (i >> 8));
    return p;
  }();
  return std::span(pattern).subspan(seq % 251, size);
}

struct Pushed {
  uint32_t seq;
  size_t size;
  int64_t pushedBefore;  // bytes of all entries pushed before this one
};

class Model {
 public:
  explicit Model(TDataQueue& q) : q_(q) {}

  void SetCapacity(int64_t bytes) {
    const int64_t old = q_.Capacity();
    const bool ok = q_.SetCapacity(bytes);
    Check(ok == (bytes <= TDataQueue::kMaxCapacity));
    if (bytes == old) return;
    Check(q_.Capacity() == (ok ? std::max<int64_t>(bytes, 0) : 0));
    ring_.clear();
    taken_ = 0;
    pushedBytes_ = 0;
    Sync();
  }

  void Push(size_t size) {
    const bool fits = q_.Capacity() >= int64_t(size) + 16;
    Check(q_.Push(Pattern(seq_, size), seq_) == fits);
    if (fits) {
      ring_.push_back({seq_, size, pushedBytes_});
      pushedBytes_ += int64_t(size) + 16;
    }
    ++seq_;
    Sync();
    if (fits) Check(!ring_.empty() && ring_.back().seq == seq_ - 1);
  }

  void Read(bool take) {
    uint32_t owner = 1;
    const bool got = take ? q_.Take(out_, &owner) : q_.Peek(out_, &owner);
    CheckOldestPending(got, owner);
    if (got && take) MarkTaken(1);
    Sync();
  }

  void TakeWait() {
    std::stop_source stop;
    uint32_t owner = 1;
    const bool got = q_.TakeWait(out_, stop.get_token(), std::chrono::milliseconds(0), &owner);
    CheckOldestPending(got, owner);
    if (got) MarkTaken(1);
    Sync();
  }

  void TakeWhile(int n) {
    const auto first = FirstPending();
    int seen = 0;
    const int took = q_.TakeWhile([&](std::span<const uint8_t> e) {
      Check(first + seen < ring_.size());
      CheckBytes(ring_[first + seen], e);
      return ++seen <= n;
    });
    Check(took == std::min<int>(n, int(ring_.size() - first)));
    MarkTaken(took);
    Sync();
  }

  void DropNewest(int n) {
    const size_t pending = ring_.size() - FirstPending();
    int seen = 0;
    const int dropped = q_.DropNewestWhile([&](std::span<const uint8_t> e) {
      Check(size_t(seen) < pending);
      CheckBytes(ring_[ring_.size() - 1 - seen], e);
      return ++seen <= n;
    });
    Check(dropped == std::min<int>(n, int(pending)));
    ring_.resize(ring_.size() - dropped);
    Sync();
  }

  void TakeAll() {
    q_.TakeAll();
    taken_ = ring_.size();
    Sync();
  }

 private:
  size_t FirstPending() const { return taken_; }

  void MarkTaken(int n) { taken_ = std::min(ring_.size(), taken_ + size_t(n)); }

  void CheckBytes(const Pushed& p, std::span<const uint8_t> e) {
    Check(std::ranges::equal(e, Pattern(p.seq, p.size)));
  }

  void CheckOldestPending(bool got, uint32_t owner) {
    const size_t first = FirstPending();
    Check(got == (first < ring_.size()));
    if (!got) {
      Check(out_.empty() && owner == 0);
      return;
    }
    Check(owner == ring_[first].seq);
    CheckBytes(ring_[first], out_);
  }

  // The entries the ring gave up are the oldest of the model's; one is given up only
  // when the entries pushed after it took at least the room it left. Each wrap to the
  // start wastes less than the entry that wrapped, so twice the bytes pushed after an
  // entry bound the room they used.
  void Sync() {
    const int entries = q_.EntryCount();
    const int pending = q_.PendingCount();
    Check(entries >= 0 && pending >= 0 && pending <= entries);
    Check(size_t(entries) <= ring_.size());
    const size_t lost = ring_.size() - size_t(entries);
    if (lost > 0) {
      const Pushed& last = ring_[lost - 1];
      const int64_t need = int64_t(last.size) + 16;
      const int64_t after = pushedBytes_ - last.pushedBefore - need;
      Check(need + 2 * after >= q_.Capacity());
    }
    ring_.erase(ring_.begin(), ring_.begin() + std::ptrdiff_t(lost));
    taken_ -= std::min(taken_, lost);
    Check(size_t(pending) == ring_.size() - FirstPending());
  }

  TDataQueue& q_;
  std::deque<Pushed> ring_;  // the entries the ring should still hold, oldest first
  size_t taken_ = 0;         // the first taken_ of them are taken
  std::vector<uint8_t> out_;
  uint32_t seq_ = 1;
  int64_t pushedBytes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::fuzz::OpInput in(data, size);
  TDataQueue q;
  Model m(q);
  m.SetCapacity(int64_t(in.U16()) * 4);
  bool burst = false;
  for (int op = 0; op < 4096 && !in.empty(); ++op) {
    switch (in.Byte() % 10) {
      case 0:
      case 1:
        m.Push(in.U16());
        break;
      case 2:
        m.Push(in.Byte() % 64);
        break;
      case 3: {
        // Many small entries at once, past the room the entry index starts with (once
        // an input, so that an input stays quick).
        const uint32_t n = (in.U16() % 16) * 1024;
        for (uint32_t i = 0; i < n && !burst; ++i) m.Push(i % 3);
        burst = true;
        break;
      }
      case 4:
        m.Read(false);
        break;
      case 5:
        m.Read(true);
        break;
      case 6:
        m.TakeWait();
        break;
      case 7:
        m.TakeWhile(int(in.Byte() % 8));
        break;
      case 8:
        m.DropNewest(int(in.Byte() % 8));
        break;
      case 9: {
        const uint32_t c = in.Byte();
        if (c == 0)
          m.TakeAll();
        else if (c == 1)
          m.SetCapacity(-1);
        else if (c == 2)
          m.SetCapacity(TDataQueue::kMaxCapacity + 1);
        else
          m.SetCapacity(int64_t(in.U16()) * (c % 8 + 1));
        break;
      }
    }
  }
  return 0;
}
