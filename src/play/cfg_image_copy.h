#pragma once
// A play object's copy of the device configuration image (44528 bytes). The session
// thread replaces it after configuration work; the caller's thread and the receive
// threads read slices of it. The mutex guards the bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>

namespace kw {

inline constexpr std::size_t kCfgImageSize = 44528;

class CfgImageCopy {
 public:
  CfgImageCopy() { bytes_.fill(0); }

  // Replaces the whole copy; false (and nothing changed) when the size is wrong.
  bool Assign(std::span<const uint8_t> image) {
    if (image.size() != kCfgImageSize) return false;
    std::lock_guard lock(mu_);
    std::memcpy(bytes_.data(), image.data(), kCfgImageSize);
    return true;
  }
  // Copies out.size() bytes from offset; false when the slice leaves the image.
  bool Read(std::size_t offset, std::span<uint8_t> out) const {
    if (offset > kCfgImageSize || out.size() > kCfgImageSize - offset) return false;
    std::lock_guard lock(mu_);
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }
  // Writes a slice (family B fills its copy record by record); false when out of range.
  bool Write(std::size_t offset, std::span<const uint8_t> in) {
    if (offset > kCfgImageSize || in.size() > kCfgImageSize - offset) return false;
    std::lock_guard lock(mu_);
    std::memcpy(bytes_.data() + offset, in.data(), in.size());
    return true;
  }

 private:
  mutable std::mutex mu_;
  std::array<uint8_t, kCfgImageSize> bytes_;
};

}  // namespace kw
