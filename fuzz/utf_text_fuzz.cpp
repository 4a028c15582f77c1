// Text from anywhere through the UTF-8 and UTF-16 decoders and the text checks: the
// decoders stay inside their input, always give well-formed output, agree on how many
// U+FFFD they put in, and well-formed text goes both ways unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_ops.h"
#include "platform/text_checks.h"
#include "platform/utf16.h"
#include "platform/utf8.h"

namespace {

using kw::fuzz::Check;

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

size_t CountReplacements(std::string_view utf8) {
  size_t n = 0;
  for (size_t at = utf8.find(kReplacementUtf8); at != std::string_view::npos;
       at = utf8.find(kReplacementUtf8, at + kReplacementUtf8.size()))
    ++n;
  return n;
}

// U+FFFD the UTF-16 decoder must give: one per lone surrogate, one per U+FFFD unit and
// one for an odd last byte.
size_t ExpectedUtf16Replacements(std::span<const uint8_t> b, bool& wellFormed) {
  size_t n = 0;
  wellFormed = b.size() % 2 == 0;
  const size_t units = b.size() / 2;
  auto at = [&](size_t k) { return unsigned(b[2 * k]) | unsigned(b[2 * k + 1]) << 8; };
  for (size_t k = 0; k < units; ++k) {
    const unsigned u = at(k);
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    if (high && k + 1 < units && at(k + 1) >= 0xDC00 && at(k + 1) <= 0xDFFF) {
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      ++n;
      wellFormed = false;
    } else if (u == 0xFFFD) {
      ++n;
    }
  }
  return n + b.size() % 2;
}

void CheckUtf8(std::string_view text) {
  // Every step advances by one to four bytes and ends inside the text; the U+FFFD
  // counted here are the ones the UTF-16 encoder must produce.
  size_t replacements = 0;
  bool wellFormed = true;
  for (size_t pos = 0; pos < text.size();) {
    const size_t before = pos;
    const size_t literal = text.substr(pos).starts_with(kReplacementUtf8) ? 1 : 0;
    const char32_t cp = kw::NextCodePoint(text, pos);
    Check(pos > before && pos - before <= 4 && pos <= text.size());
    Check(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF));
    if (cp == kw::kReplacementChar) {
      ++replacements;
      if (!literal) wellFormed = false;
    }
  }
  Check(kw::IsValidUtf8(text) == wellFormed);

  const std::vector<uint8_t> utf16 = kw::Utf8ToUtf16Le(text);
  Check(utf16.size() % 2 == 0);
  bool utf16WellFormed = false;
  Check(ExpectedUtf16Replacements(utf16, utf16WellFormed) == replacements);
  Check(utf16WellFormed);
  const std::string back = kw::Utf16LeToUtf8(utf16);
  Check(kw::IsValidUtf8(back));
  Check(CountReplacements(back) == replacements);
  if (wellFormed) Check(back == text);
}

void CheckUtf16(std::span<const uint8_t> bytes) {
  const std::string utf8 = kw::Utf16LeToUtf8(bytes);
  Check(kw::IsValidUtf8(utf8));
  bool wellFormed = false;
  Check(CountReplacements(utf8) == ExpectedUtf16Replacements(bytes, wellFormed));
  if (wellFormed)
    Check(kw::Utf8ToUtf16Le(utf8) == std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void CheckTextChecks(std::string_view text) {
  if (kw::IsIPv4Text(text)) Check(kw::CountChar('.', text) == 3);
  kw::IPv4TextToAddress(std::string(text));
  kw::IsHostNameText(text);
  kw::IsMacText(text, ':');
  kw::IsMacText(text, '-');
  uint64_t value = 0;
  for (size_t i = 0; i < text.size() && i < 8; ++i) value = value << 8 | uint8_t(text[i]);
  const int digits = text.empty() ? 0 : int(int8_t(text[0]));
  const std::string hex = kw::HexText(value, digits);
  Check(std::strtoull(hex.c_str(), nullptr, 16) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckUtf8(text);
  CheckUtf16(std::span<const uint8_t>(data, size));
  CheckTextChecks(text);
  return 0;
}
