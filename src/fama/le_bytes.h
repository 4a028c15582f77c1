#pragma once
// Little-endian integers inside byte spans. An access that does not fit the span reads
// 0 or writes nothing, so a short buffer can never be read or written past its end.
#include <cstddef>
#include <cstdint>
#include <span>

namespace kw::fama {

template <class T>
constexpr T LoadLE(std::span<const uint8_t> b, std::size_t off) {
  if (off > b.size() || b.size() - off < sizeof(T)) return 0;
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(T(b[off + i]) << (8 * i));
  return v;
}

template <class T>
constexpr void StoreLE(std::span<uint8_t> b, std::size_t off, T v) {
  if (off > b.size() || b.size() - off < sizeof(T)) return;
  for (std::size_t i = 0; i < sizeof(T); ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t LoadU32(std::span<const uint8_t> b, std::size_t off) {
  return LoadLE<uint32_t>(b, off);
}
constexpr void StoreU32(std::span<uint8_t> b, std::size_t off, uint32_t v) {
  StoreLE(b, off, v);
}

}  // namespace kw::fama
