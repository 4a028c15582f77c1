/*
 * Checks WaitableThread. WaitFor gives up after the given time without stopping or joining the
 * routine, and returns as soon as the routine ends. The destructor still waits for a routine that
 * outlived a timed-out wait. A default-built one has no thread and counts as done at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/thread_wait.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

TEST(WaitableThread, NoThreadIsDoneAtOnce) {
  WaitableThread none;
  EXPECT_TRUE(none.Done());
  EXPECT_TRUE(none.WaitFor(0ms));
}

TEST(WaitableThread, TimeOutLeavesTheThreadRunning) {
  std::atomic<bool> stop{false};
  std::atomic<int> laps{0};
  WaitableThread t([&] {
    while (!stop) {
      ++laps;
      std::this_thread::sleep_for(1ms);
    }
  });
  // After the timed-out wait, laps must still rise within 5 s, which shows the routine keeps
  // running.
  EXPECT_FALSE(t.WaitFor(30ms));
  EXPECT_FALSE(t.Done());
  const int seen = laps;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (laps == seen && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_GT(laps.load(), seen);  // still alive after the time-out
  stop = true;
  EXPECT_TRUE(t.WaitFor(5s));
  EXPECT_TRUE(t.Done());
  // A second wait on a joined thread returns true at once.
  EXPECT_TRUE(t.WaitFor(0ms));  // already joined
}

TEST(WaitableThread, EndedRoutineIsSeenWithoutWaitingTheWholeTime) {
  std::atomic<bool> ran{false};
  WaitableThread t([&] { ran = true; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(t.WaitFor(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(ran);
}

TEST(WaitableThread, DestructorJoinsAfterATimeOut) {
  std::atomic<bool> finished{false};
  {
    WaitableThread t([&] {
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
    // The 1 ms wait times out while the routine sleeps 50 ms, so leaving the scope must block
    // until it sets finished.
    EXPECT_FALSE(t.WaitFor(1ms));
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace kw
