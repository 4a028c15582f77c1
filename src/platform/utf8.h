#pragma once
// Decodes UTF-8 one code point at a time, by the well-formed sequences of Unicode: no
// overlong forms, no surrogates, nothing above U+10FFFF. An ill-formed sequence yields
// one U+FFFD for its maximal subpart (the longest start that could still have become a
// well-formed sequence, or else its first byte), and decoding resumes after it. Every
// UTF-8 decoding in the library goes through here, so all of it counts U+FFFD alike.
#include <cstddef>
#include <string_view>

namespace kw {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at text[pos] and advances pos past it. pos < text.size().
char32_t NextCodePoint(std::string_view text, size_t& pos);

// Whether all of text is well-formed UTF-8 by the same rules.
bool IsValidUtf8(std::string_view text);

}  // namespace kw
