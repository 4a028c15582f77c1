#pragma once
// The one wrapper every KwNet_ entry point goes through: looks the handle up (a dead
// or foreign handle gives 0 and touches nothing), runs the forward on the object and
// turns any exception into 0, so nothing is thrown across the C interface.
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/log.h"
#include "play/play_handles.h"

namespace kw::api {

// Runs one forward; any exception becomes the result type's zero and one log line,
// whose context makeContext() gives (called only on failure).
template <class F, class C>
auto GuardedIn(C&& makeContext, const char* what, F&& forward) -> decltype(forward()) {
  try {
    return forward();
  } catch (...) {
    LogCaught(makeContext(), what);
  }
  return {};
}

template <class F>
auto Guarded(const char* what, F&& forward) -> decltype(forward()) {
  return GuardedIn([]() noexcept { return LogContext{}; }, what, std::forward<F>(forward));
}

// The play object's device address ("SvrIP:DataPort", left out before one is set) and
// handle, for a log line.
inline LogContext PlayContext(const TPlay& play, int handle) noexcept {
  std::string ip;
  try {
    ip = play.SvrIP.Get();
  } catch (const std::exception&) {
    ip.clear();  // the line goes out with the handle only
  }
  return DeviceContext(ip, play.DataPort.load(), handle);
}

template <class F>
auto WithPlay(int handle, F&& forward) -> decltype(forward(std::declval<TPlay&>())) {
  using R = decltype(forward(std::declval<TPlay&>()));
  std::shared_ptr<TPlay> play = PlayHandles().Find(handle);
  if (!play) return R{};
  return GuardedIn([&]() noexcept { return PlayContext(*play, handle); }, "play object",
                   [&] { return forward(*play); });
}

inline unsigned char Byte(bool v) {
  return v ? 1 : 0;
}

}  // namespace kw::api
