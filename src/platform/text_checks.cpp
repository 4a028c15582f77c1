/*
 * Checks address and MAC text by splitting it at a separator and testing each piece as a byte
 * number. Also counts characters and wraps inet_addr and printf-style hexadecimal formatting.
 */
#include "platform/text_checks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

namespace kw {
namespace {

// Calls part(text) for every piece between separators; stops early when part
// returns false. Returns the number of pieces, or -1 when stopped.
template <class F>
int ForEachPart(std::string_view text, char separator, F&& part) {
  // The count includes the last piece: "a.b" gives 2. A trailing separator yields an empty final
  // piece, which IsByteNumber rejects.
  int count = 0;
  for (;;) {
    const size_t at = text.find(separator);
    ++count;
    if (!part(text.substr(0, at))) return -1;
    if (at == std::string_view::npos) return count;
    text.remove_prefix(at + 1);
  }
}

// A non-empty number in the given base whose value is at most 255.
bool IsByteNumber(std::string_view part, int base) {
  if (part.empty()) return false;
  int value = 0;
  for (const char ch : part) {
    int digit;
    if (ch >= '0' && ch <= '9') {
      digit = ch - '0';
    } else if (base == 16 && ch >= 'a' && ch <= 'f') {
      digit = ch - 'a' + 10;
    } else if (base == 16 && ch >= 'A' && ch <= 'F') {
      digit = ch - 'A' + 10;
    } else {
      return false;
    }
    value = value * base + digit;
    // Checking after every digit stops past 255, so value cannot overflow. Leading zeros pass:
    // "0010" is 10.
    if (value > 255) return false;
  }
  return true;
}

}  // namespace

bool IsIPv4Text(std::string_view text) {
  // Exactly four pieces are needed: "1.2.3.4.5" counts 5 and fails, while a bad piece gives -1.
  return ForEachPart(text, '.', [](std::string_view p) { return IsByteNumber(p, 10); }) == 4;
}

bool IsHostNameText(std::string_view text) {
  return CountChar('.', text) >= 2 && text.find('@') == std::string_view::npos;
}

bool IsMacText(std::string_view text, char separator) {
  return ForEachPart(text, separator, [](std::string_view p) { return IsByteNumber(p, 16); }) == 6;
}

int CountChar(char c, std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), c));
}

uint32_t IPv4TextToAddress(const std::string& text) {
  if (text.empty()) return 0;
  return inet_addr(text.c_str());
}

std::string HexText(uint64_t value, int digits) {
  char buf[64];
  // Padding is clamped to 0..32 digits and never truncates: HexText(0x1F, 4) gives "001F", and
  // HexText(0x12345, 2) gives "12345".
  std::snprintf(buf, sizeof buf, "%0*llX", std::clamp(digits, 0, 32),
                static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace kw
