#pragma once
// Fixed-width, NUL-padded text fields inside packets.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace kw::fama {

// The field's text up to its first NUL (the whole field when it has none); empty when
// the field lies outside the bytes.
inline std::string_view TextField(std::span<const uint8_t> b, std::size_t off, std::size_t size) {
  if (off > b.size()) return {};
  size = std::min(size, b.size() - off);
  const auto* begin = reinterpret_cast<const char*>(b.data() + off);
  const auto* nul = static_cast<const char*>(std::memchr(begin, 0, size));
  return std::string_view(begin, nul ? static_cast<std::size_t>(nul - begin) : size);
}

// Writes text and a NUL into a zero-filled field; false (nothing written) when the text
// with its NUL does not fit, holds a NUL itself, or the field lies outside the bytes.
inline bool PutTextField(std::span<uint8_t> b, std::size_t off, std::size_t size,
                         std::string_view text) {
  if (off > b.size() || b.size() - off < size || text.size() >= size) return false;
  if (text.find('\0') != std::string_view::npos) return false;
  std::memcpy(b.data() + off, text.data(), text.size());
  std::memset(b.data() + off + text.size(), 0, size - text.size());
  return true;
}

}  // namespace kw::fama
