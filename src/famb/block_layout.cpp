/*
 * Implements the text and whole-day helpers declared in the header over raw block bytes; the
 * writers clamp every store to the span they are given.
 */
#include "famb/block_layout.h"

#include "fama/text_field.h"

namespace kw::famb {

std::string_view GetText(std::span<const uint8_t> b, std::size_t off, std::size_t width) {
  return fama::TextField(b, off, width);
}

void PutText(std::span<uint8_t> b, std::size_t off, std::size_t width, std::string_view text) {
  if (off > b.size()) return;
  // Clamping lets a field run past the end of the span: a 10-byte span with off 6 and width 8
  // gives width 4, so "abcdef" stores only "abcd", with no NUL.
  width = std::min(width, b.size() - off);
  const std::size_t n = std::min(width, text.size());
  std::memcpy(b.data() + off, text.data(), n);
  // Zero-filling the rest ends a shorter text with NUL and leaves no old bytes behind it.
  std::memset(b.data() + off + n, 0, width - n);
}

void PutWholeDay(std::span<uint8_t> b, std::size_t off) {
  // Writes nothing at all unless all five bytes fit, so a short span never holds half a schedule.
  if (off > b.size() || b.size() - off < 5) return;
  b[off] = WholeDay::kStartHour;
  b[off + 1] = WholeDay::kStartMinute;
  b[off + 2] = WholeDay::kEndHour;
  b[off + 3] = WholeDay::kEndMinute;
  b[off + 4] = WholeDay::kDayCode;
}

}  // namespace kw::famb
