#pragma once
// Little-endian integers at byte offsets of a record. The caller guarantees that the
// bytes exist (field tables are checked against record sizes at compile time).
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace kw::rec {

template <typename T>
T LoadLe(std::span<const uint8_t> bytes, std::size_t off) {
  static_assert(std::is_integral_v<T>);
  std::make_unsigned_t<T> v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    v |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(bytes[off + i])
                                              << (8 * i));
  return static_cast<T>(v);
}

template <typename T>
void StoreLe(std::span<uint8_t> bytes, std::size_t off, T value) {
  static_assert(std::is_integral_v<T>);
  const auto v = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace kw::rec
