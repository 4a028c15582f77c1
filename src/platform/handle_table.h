#pragma once
// Maps opaque positive int handles to shared objects.
//
// A handle packs a slot index (low 16 bits, plus one) and the slot's generation
// (bits 16..30). Removing an object bumps the generation, so a stale handle never
// finds the slot's next occupant; a stale or foreign handle finds nothing.
// Thread-safe: every member takes the table's mutex. Find returns a shared_ptr, so an
// object stays alive for a caller that is still using it while another thread removes
// its handle.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kw {

template <class T>
class HandleTable {
 public:
  static constexpr int kMaxSlots = 0xFFFF;

  // Returns the new handle, or 0 when the table is full or obj is empty.
  int Add(std::shared_ptr<T> obj) {
    if (!obj) return 0;
    std::lock_guard lock(mu_);
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= kMaxSlots) return 0;
      index = static_cast<uint32_t>(slots_.size());
      slots_.push_back({});
    }
    slots_[index].obj = std::move(obj);
    return Token(index, slots_[index].gen);
  }

  std::shared_ptr<T> Find(int handle) const {
    std::lock_guard lock(mu_);
    const Slot* s = Lookup(handle);
    return s ? s->obj : nullptr;
  }

  // Takes the object out; the handle is dead from here on.
  std::shared_ptr<T> Remove(int handle) {
    std::lock_guard lock(mu_);
    Slot* s = const_cast<Slot*>(Lookup(handle));
    if (!s) return nullptr;
    std::shared_ptr<T> obj = std::move(s->obj);
    s->obj.reset();
    s->gen = static_cast<uint16_t>(s->gen >= kMaxGen ? 1 : s->gen + 1);
    free_.push_back(static_cast<uint32_t>(handle & 0xFFFF) - 1);
    return obj;
  }

  // The handle under which obj is stored; 0 when it is not in the table.
  int HandleOf(const T* obj) const {
    if (!obj) return 0;
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].obj.get() == obj) return Token(static_cast<uint32_t>(i), slots_[i].gen);
    return 0;
  }

  // Every live object, for shutdown.
  std::vector<std::shared_ptr<T>> Snapshot() const {
    std::lock_guard lock(mu_);
    std::vector<std::shared_ptr<T>> out;
    for (const Slot& s : slots_)
      if (s.obj) out.push_back(s.obj);
    return out;
  }

 private:
  static constexpr uint16_t kMaxGen = 0x7FFF;
  struct Slot {
    std::shared_ptr<T> obj;
    uint16_t gen = 1;
  };

  static int Token(uint32_t index, uint16_t gen) {
    return static_cast<int>((static_cast<uint32_t>(gen) << 16) | (index + 1));
  }

  const Slot* Lookup(int handle) const {
    if (handle <= 0) return nullptr;
    uint32_t low = static_cast<uint32_t>(handle) & 0xFFFF;
    uint32_t gen = static_cast<uint32_t>(handle) >> 16;
    if (low == 0 || low > slots_.size()) return nullptr;
    const Slot& s = slots_[low - 1];
    if (!s.obj || s.gen != gen) return nullptr;
    return &s;
  }

  mutable std::mutex mu_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

}  // namespace kw
