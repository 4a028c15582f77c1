#pragma once
// UTF-16 little-endian text against UTF-8. Malformed input (a lone surrogate, the
// maximal subpart of a bad UTF-8 sequence as utf8.h decodes it, an odd last byte)
// becomes U+FFFD; nothing is dropped silently.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

std::string Utf16LeToUtf8(std::span<const uint8_t> bytes);
std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text);

}  // namespace kw
