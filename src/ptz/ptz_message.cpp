/*
 * Turns a built message into the one or two spans to send, each viewing the message's own bytes,
 * and sends them in order through the caller's function.
 */
#include "ptz/ptz_message.h"

#include <chrono>
#include <thread>

namespace kw::ptz {

std::vector<std::span<const uint8_t>> PtzMessage::Parts() const {
  const std::span<const uint8_t> all(bytes);
  if (all.empty()) return {};
  if (!split || *split == 0 || *split >= all.size()) return {all};
  if (*split + 1 == all.size()) return {all.first(*split)};
  // With 16 bytes split at 8, the parts are bytes 0..7 and 9..15; the split byte itself is never
  // sent.
  return {all.first(*split), all.subspan(*split + 1)};
}

bool SendPtzMessage(const PtzMessage& message,
                    const std::function<bool(std::span<const uint8_t>)>& send) {
  const auto parts = message.Parts();
  if (parts.empty()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && message.pauseMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(message.pauseMs));
    if (!send(parts[i])) return false;
  }
  return true;
}

}  // namespace kw::ptz
