#pragma once
// Little-endian integers inside byte spans: the one set of helpers every wire unit,
// record, frame header and queue entry uses. An access that does not fit the span
// reads 0 or writes nothing, so a short buffer can never be read or written past its
// end. Signed types are stored in two's complement.
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace kw::stream {

template <class T>
constexpr T LoadLE(std::span<const uint8_t> b, std::size_t off) {
  static_assert(std::is_integral_v<T>);
  using U = std::make_unsigned_t<T>;
  if (off > b.size() || b.size() - off < sizeof(T)) return 0;
  U v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<U>(U(b[off + i]) << (8 * i));
  return static_cast<T>(v);
}

template <class T>
constexpr void StoreLE(std::span<uint8_t> b, std::size_t off, T value) {
  static_assert(std::is_integral_v<T>);
  if (off > b.size() || b.size() - off < sizeof(T)) return;
  const auto v = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t LoadU32(std::span<const uint8_t> b, std::size_t off) {
  return LoadLE<uint32_t>(b, off);
}
constexpr void StoreU32(std::span<uint8_t> b, std::size_t off, uint32_t v) {
  StoreLE(b, off, v);
}
constexpr uint64_t LoadU64(std::span<const uint8_t> b, std::size_t off) {
  return LoadLE<uint64_t>(b, off);
}
constexpr void StoreU64(std::span<uint8_t> b, std::size_t off, uint64_t v) {
  StoreLE(b, off, v);
}

}  // namespace kw::stream
