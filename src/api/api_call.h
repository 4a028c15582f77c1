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

// Looks handle up in table and runs forward on its object; a dead or foreign handle
// gives the result type's zero. context(object, handle) names the object in a log line.
template <class T, class C, class F>
auto WithObject(const HandleTable<T>& table, int handle, const char* what, C&& context, F&& forward)
    -> decltype(forward(std::declval<T&>())) {
  using R = decltype(forward(std::declval<T&>()));
  std::shared_ptr<T> obj = table.Find(handle);
  if (!obj) return R{};
  return GuardedIn([&]() noexcept { return context(*obj, handle); }, what,
                   [&] { return forward(*obj); });
}

template <class F>
auto WithPlay(int handle, F&& forward) -> decltype(forward(std::declval<TPlay&>())) {
  return WithObject(PlayHandles(), handle, "play object", PlayContext, std::forward<F>(forward));
}

inline unsigned char Byte(bool v) {
  return v ? 1 : 0;
}

}  // namespace kw::api
