#pragma once
// The serial bytes built for one PTZ command, and how they go out: a command with a
// split byte ("|") at position k > 0 goes out as two messages, bytes 0..k-1 and the
// bytes after k, with the pause between them; any other command as one message.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kw::ptz {

struct PtzMessage {
  std::vector<uint8_t> bytes;
  int pauseMs = 0;
  // Where the last "|" item put its byte. The position is remembered while building,
  // so a data or check byte that happens to be 0x7C never splits a message.
  std::optional<std::size_t> split;

  // The messages to send: none for no bytes; a split byte at position 0 leaves the
  // bytes whole; a split byte at the end gives one message without it.
  std::vector<std::span<const uint8_t>> Parts() const;
};

// Sends the parts in order, sleeping the pause (when above 0) between them. Stops at
// the first part that fails, so a head never gets the second half of a command whose
// first half was lost; true when every part went out (false when there is none).
bool SendPtzMessage(const PtzMessage& message,
                    const std::function<bool(std::span<const uint8_t>)>& send);

}  // namespace kw::ptz
