#include "platform/utf8.h"

namespace kw {

namespace {

struct Decoded {
  char32_t cp;  // kReplacementChar when ill-formed
  size_t len;   // bytes of the sequence, or of its maximal subpart (at least 1)
  bool ok;
};

Decoded DecodeAt(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  // The range of the second byte is narrower after E0, ED, F0 and F4: that is what rules
  // out overlong forms, surrogates and values above U+10FFFF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  size_t extra;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {kReplacementChar, 1, false};
  }
  for (size_t len = 1; len <= extra; ++len) {
    if (pos + len >= text.size()) return {kReplacementChar, len, false};
    const unsigned char c = byte(pos + len);
    if (c < lo || c > hi) return {kReplacementChar, len, false};
    lo = 0x80, hi = 0xBF;
    cp = cp << 6 | (c & 0x3F);
  }
  return {cp, extra + 1, true};
}

}  // namespace

char32_t NextCodePoint(std::string_view text, size_t& pos) {
  const Decoded d = DecodeAt(text, pos);
  pos += d.len;
  return d.cp;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const Decoded d = DecodeAt(text, pos);
    if (!d.ok) return false;
    pos += d.len;
  }
  return true;
}

}  // namespace kw
