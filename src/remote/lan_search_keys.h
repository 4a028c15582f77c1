#pragma once
// The report-once list of one search: 512 32-bit address keys (0 = empty). A key is
// reported when it is not in the list and a free place takes it; when all 512 are taken
// no further device is reported. Key 0 (the address 0.0.0.0) matches an empty place
// and so is never reported.
//
// Threads: none of its own; its owner guards it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kw::remote {

class SearchKeyList {
 public:
  static constexpr std::size_t kKeys = 512;

  void Clear() { keys_.fill(0); }

  // True when key is to be reported now (it has just been taken into the list).
  bool TakeFirst(uint32_t key) {
    for (auto& k : keys_) {
      if (k == key) return false;
      if (k == 0) {
        k = key;
        return true;
      }
    }
    return false;
  }

 private:
  std::array<uint32_t, kKeys> keys_{};
};

}  // namespace kw::remote
