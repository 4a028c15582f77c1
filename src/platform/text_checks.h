#pragma once
// Address and text checks used by the setup dialogs and the device code.
#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// True only for four dot-separated decimal numbers 0..255 and nothing else (no blank,
// no sign, no empty part).
bool IsIPv4Text(std::string_view text);

// True when the text holds at least two dots and no at sign.
bool IsHostNameText(std::string_view text);

// True when the text splits at separator into exactly six parts, each a non-empty
// hexadecimal number 0..255.
bool IsMacText(std::string_view text, char separator);

// How often c occurs in text.
int CountChar(char c, std::string_view text);

// The dotted address as a 32-bit address in network byte order (inet_addr); an empty
// text gives 0, a text that is no address 0xFFFFFFFF.
uint32_t IPv4TextToAddress(const std::string& text);

// The value in upper-case hexadecimal, zero-padded to at least digits digits (at most
// 32 digits of padding). A negative 32-bit int is meant as its 8-digit form: pass it
// as uint32_t.
std::string HexText(uint64_t value, int digits);

}  // namespace kw
