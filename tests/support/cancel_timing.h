#pragma once
// Measures how promptly a blocking call ends once its cancel event is signalled.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/wake_event.h"

namespace kw::test {

// Runs call on a thread, lets it block for `settle`, signals cancel and returns the
// milliseconds from the signal until the call returned. A call that returned before
// the signal is a failure of the test (it did not block).
inline int MsFromSignalToReturn(platform::WakeEvent& cancel, const std::function<void()>& call,
                                std::chrono::milliseconds settle = std::chrono::milliseconds(150)) {
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> returned{false};
  Clock::time_point end;
  std::thread t([&] {
    call();
    end = Clock::now();
    returned = true;
  });
  std::this_thread::sleep_for(settle);
  EXPECT_FALSE(returned.load()) << "the call did not block";
  const auto signalled = Clock::now();
  cancel.Signal();
  t.join();
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(end - signalled).count());
}

}  // namespace kw::test
