#pragma once
// Text fields of family-B packets and blocks: fixed-width, NUL-padded bytes. A writer
// clears the field and copies at most its width (a full field has no NUL); a reader
// takes the bytes up to the first NUL or the width.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "fama/text_field.h"

namespace kw::famb {

inline std::string_view C2Text(std::span<const uint8_t> b, std::size_t off, std::size_t width) {
  return fama::TextField(b, off, width);
}

// Nothing is written when the field lies outside the bytes.
inline void PutC2Text(std::span<uint8_t> b, std::size_t off, std::size_t width,
                      std::string_view text) {
  if (off > b.size() || b.size() - off < width) return;
  std::memset(b.data() + off, 0, width);
  const std::size_t n = std::min(width, text.size());
  if (n > 0) std::memcpy(b.data() + off, text.data(), n);
}

}  // namespace kw::famb
