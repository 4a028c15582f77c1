/*
 * Converts between UTF-16LE bytes and UTF-8. Decoding pairs surrogates by hand and re-encodes
 * through AppendUtf8; encoding walks the text with NextCodePoint from utf8.h and writes units
 * through AppendUtf16.
 */
#include "platform/utf16.h"

#include "platform/utf8.h"

namespace kw {
namespace {

// cp must be a scalar value up to U+10FFFF; U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  auto put = [&out](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | cp >> 6);
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | cp >> 12);
    put(0x80 | (cp >> 6 & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | cp >> 18);
    put(0x80 | (cp >> 12 & 0x3F));
    put(0x80 | (cp >> 6 & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

// Low byte first; U+1F600 becomes units D83D and DE00.
void AppendUtf16(std::vector<uint8_t>& out, char32_t cp) {
  auto unit = [&out](unsigned u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  if (cp < 0x10000) {
    unit(cp);
  } else {
    cp -= 0x10000;
    unit(0xD800 | cp >> 10);
    unit(0xDC00 | (cp & 0x3FF));
  }
}

}  // namespace

std::string Utf16LeToUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  // An odd trailing byte is left out here and handled after the loop.
  const size_t units = bytes.size() / 2;
  auto at = [&bytes](size_t k) -> char32_t { return bytes[2 * k] | bytes[2 * k + 1] << 8; };
  for (size_t k = 0; k < units; ++k) {
    const char32_t u = at(k);
    // A high surrogate counts only when a low one follows: D83D DE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && at(k + 1) >= 0xDC00 && at(k + 1) <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (at(k + 1) - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, kReplacementChar);
    } else {
      AppendUtf8(out, u);
    }
  }
  if (bytes.size() % 2) AppendUtf8(out, kReplacementChar);
  return out;
}

std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() * 2);
  // NextCodePoint advances i by at least one byte, so the loop always ends; an ill-formed sequence
  // yields U+FFFD, which takes one unit.
  for (size_t i = 0; i < text.size();) AppendUtf16(out, NextCodePoint(text, i));
  return out;
}

}  // namespace kw
