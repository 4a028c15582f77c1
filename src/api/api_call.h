#pragma once
// The one wrapper every KwNet_ entry point goes through: looks the handle up (a dead
// or foreign handle gives 0 and touches nothing), runs the forward on the object and
// turns any exception into 0, so nothing is thrown across the C interface.
#include <cstdio>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "play/play_handles.h"

namespace kw::api {

// Runs one forward; any exception becomes the result type's zero and one log line.
template <class F>
auto Guarded(const char* what, F&& forward) -> decltype(forward()) {
  try {
    return forward();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kwsdk: %s: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "kwsdk: %s: unknown failure\n", what);
  }
  return {};
}

template <class F>
auto WithPlay(int handle, F&& forward) -> decltype(forward(std::declval<TPlay&>())) {
  using R = decltype(forward(std::declval<TPlay&>()));
  std::shared_ptr<TPlay> play = PlayHandles().Find(handle);
  if (!play) return R{};
  return Guarded("play object", [&] { return forward(*play); });
}

inline unsigned char Byte(bool v) {
  return v ? 1 : 0;
}

}  // namespace kw::api
