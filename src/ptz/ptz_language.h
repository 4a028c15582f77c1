#pragma once
// The PTZ command language: a command string is a comma-separated list of items, each
// giving at most one byte. Every "^" is first replaced by the head's address text;
// blanks around items are skipped and empty items dropped. Items by their first
// character:
//
//   hex digit        one byte of that value ("A0", "08")
//   H, h, V, v       the speed ("H(0-3F)": the bracket is a note, not read)
//   !                the preset number
//   +n               the sum (mod 256) of the n bytes just before it (n hexadecimal)
//   +k.k.            the sum of the bytes at positions k + 1 for each listed k
//   -n, -k.k.        as for +, then every bit inverted
//   =n, =k.k.        as for +, with exclusive-or instead of sum
//   |                the byte 0x7C, splitting the command into two messages
//   #n               no byte: the pause in ms between the two messages (the first wins)
//   &, P, p          no byte; ignored with whatever follows
//   %n, Mn, mn, ~n   no byte; n must be a decimal number
//
// Check items cover bytes already produced only; a malformed number, an item that
// starts with anything else, or a check reaching outside the bytes before it makes
// the command invalid.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ptz/ptz_message.h"

namespace kw::ptz {

struct PtzValues {
  uint8_t speed = 0;
  uint8_t preset = 0;
};

// The message of command, or nothing when it is malformed or gives more than
// maxBytes bytes.
std::optional<PtzMessage> BuildPtzMessage(std::string_view command, std::string_view addressText,
                                          PtzValues values, std::size_t maxBytes);

}  // namespace kw::ptz
