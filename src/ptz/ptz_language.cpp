#include "ptz/ptz_language.h"

#include <charconv>
#include <string>
#include <vector>

namespace kw::ptz {
namespace {

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string_view> Items(std::string_view text) {
  std::vector<std::string_view> items;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = Trim(text.substr(0, comma));
    if (!item.empty()) items.push_back(item);
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

// The whole of text as a number in base; nothing when empty or anything is left over.
template <class T>
std::optional<T> Number(std::string_view text, int base) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The positions a check item covers, given the count of bytes produced before it: the
// n bytes just before, or k + 1 for each k of a list ended by full stops.
std::optional<std::vector<std::size_t>> CheckedPositions(std::string_view operand,
                                                         std::size_t done) {
  std::vector<std::size_t> at;
  if (operand.find('.') == std::string_view::npos) {
    const auto n = Number<std::size_t>(operand, 16);
    if (!n || *n > done) return std::nullopt;
    for (std::size_t i = done - *n; i < done; ++i) at.push_back(i);
    return at;
  }
  while (!operand.empty()) {
    const std::size_t dot = operand.find('.');
    const auto k = Number<std::size_t>(operand.substr(0, dot), 16);
    if (!k || *k + 1 >= done) return std::nullopt;
    at.push_back(*k + 1);
    if (dot == std::string_view::npos) break;
    operand.remove_prefix(dot + 1);
  }
  return at;
}

std::optional<uint8_t> CheckByte(char kind, std::string_view operand,
                                 std::span<const uint8_t> done) {
  const auto positions = CheckedPositions(operand, done.size());
  if (!positions) return std::nullopt;
  unsigned value = 0;
  for (const std::size_t i : *positions) value = kind == '=' ? (value ^ done[i]) : value + done[i];
  if (kind == '-') value = ~value;
  return static_cast<uint8_t>(value);
}

// The byte of one item, or nothing when the item is malformed.
std::optional<uint8_t> ItemByte(std::string_view item, PtzValues values,
                                std::span<const uint8_t> done) {
  switch (item.front()) {
    case 'H':
    case 'h':
    case 'V':
    case 'v':
      return values.speed;
    case '!':
      return values.preset;
    case '|':
      return uint8_t{0x7C};
    case '+':
    case '-':
    case '=':
      return CheckByte(item.front(), item.substr(1), done);
    default:
      if (!IsHexDigit(item.front())) return std::nullopt;
      const auto value = Number<unsigned>(item, 16);
      if (!value || *value > 0xFF) return std::nullopt;
      return static_cast<uint8_t>(*value);
  }
}

enum class Marker { Byte, Pause, Number, Ignored };

Marker MarkerOf(char c) {
  switch (c) {
    case '#':
      return Marker::Pause;
    case '%':
    case 'M':
    case 'm':
    case '~':
      return Marker::Number;
    case '&':
    case 'P':
    case 'p':
      return Marker::Ignored;
    default:
      return Marker::Byte;
  }
}

}  // namespace

std::optional<PtzMessage> BuildPtzMessage(std::string_view command, std::string_view addressText,
                                          PtzValues values, std::size_t maxBytes) {
  std::string text;
  for (const char c : command) {
    if (c == '^')
      text += addressText;
    else
      text += c;
  }
  PtzMessage message;
  std::optional<int> pause;  // the first "#" item's
  std::vector<std::string_view> bytes;
  for (const std::string_view item : Items(text)) {
    switch (MarkerOf(item.front())) {
      case Marker::Pause: {
        const auto ms = Number<int>(item.substr(1), 10);
        if (!ms) return std::nullopt;
        if (!pause) pause = ms;
        break;
      }
      case Marker::Number:
        if (!Number<int>(item.substr(1), 10)) return std::nullopt;
        break;
      case Marker::Ignored:
        break;
      case Marker::Byte:
        bytes.push_back(item);
        break;
    }
  }
  message.pauseMs = pause.value_or(0);
  if (bytes.size() > maxBytes) return std::nullopt;
  for (const std::string_view item : bytes) {
    const auto byte = ItemByte(item, values, message.bytes);
    if (!byte) return std::nullopt;
    if (item.front() == '|') message.split = message.bytes.size();
    message.bytes.push_back(*byte);
  }
  return message;
}

}  // namespace kw::ptz
