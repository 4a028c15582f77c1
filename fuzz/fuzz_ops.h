#pragma once
// Helpers of the fuzz targets that run a sequence of operations read from the input:
// a reader of little-endian numbers (0 once the input is used up) and the check that
// turns a broken invariant into a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace kw::fuzz {

// A broken invariant ends the run as a crash, which libFuzzer keeps as a finding.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

class OpInput {
 public:
  OpInput(const uint8_t* data, size_t size) : in_(data, size) {}
  bool empty() const { return in_.empty(); }
  // n bytes (up to 8) as a little-endian number; missing bytes count as 0.
  uint64_t Bytes(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n && !in_.empty(); ++i) {
      v |= uint64_t(in_[0]) << (8 * i);
      in_ = in_.subspan(1);
    }
    return v;
  }
  uint32_t Byte() { return uint32_t(Bytes(1)); }
  uint32_t U16() { return uint32_t(Bytes(2)); }

 private:
  std::span<const uint8_t> in_;
};

}  // namespace kw::fuzz
