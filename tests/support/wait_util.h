#pragma once
// Waiting helpers shared by the test programs: every wait ends after a generous limit.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace kw::test {

inline constexpr auto kWaitLimit = std::chrono::seconds(10);

// Polls cond every millisecond until it holds or the limit passes; its last value.
inline bool WaitUntil(const std::function<bool()>& cond,
                      std::chrono::milliseconds limit = kWaitLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

template <class T>
bool Ready(std::future<T>& f) {
  return f.wait_for(kWaitLimit) == std::future_status::ready;
}

}  // namespace kw::test
