#pragma once
// Decodes UTF-8 one code point at a time. A byte that does not start a valid, shortest
// sequence (overlong forms, surrogates and values above U+10FFFF included) yields
// U+FFFD and decoding resumes at the next byte.
#include <cstddef>
#include <string_view>

namespace kw {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at text[pos] and advances pos past it. pos < text.size().
char32_t NextCodePoint(std::string_view text, size_t& pos);

// Whether all of text is well-formed UTF-8 by the same rules.
bool IsValidUtf8(std::string_view text);

}  // namespace kw
