/*
 * Tests EventLoop from outside: posted work runs in order on one loop thread, and repeating timers
 * fire until RemoveTimer. RemoveTimer waits for a running timer function and may be called from
 * inside it. Bad arguments get 0 or false, throwing work is logged without stopping the loop,
 * Shutdown drops queued and later work, and Instance gives one shared loop. Most tests end with
 * Drain, so every task posted before it has run when the checks read shared state.
 */
#include "platform/event_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/log_capture.h"
#include "support/wait_util.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using test::Ready;
using test::WaitUntil;

// Runs everything queued so far on the loop and waits for it.
void Drain(EventLoop& loop) {
  std::promise<void> done;
  auto f = done.get_future();
  // Relies on posted work running in order: once this marker has run, every earlier post has too.
  // ASSERT_ inside a void helper only returns from Drain, not from the calling test.
  ASSERT_TRUE(loop.Post([&] { done.set_value(); }));
  ASSERT_TRUE(Ready(f));
}

TEST(EventLoop, PostedWorkRunsInOrderOnTheLoopThread) {
  EventLoop loop;
  // order is a plain vector with no lock, written only by tasks; offThread checks that each of
  // them ran on the loop thread.
  std::vector<int> order;
  std::atomic<int> offThread{0};
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(loop.Post([&, i] {
      order.push_back(i);
      if (!loop.IsLoopThread()) ++offThread;
    }));
  Drain(loop);
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(offThread, 0);
  // The test's own thread is not the loop thread.
  EXPECT_FALSE(loop.IsLoopThread());
}

TEST(EventLoop, TimerFiresUntilRemoved) {
  EventLoop loop;
  std::atomic<int> count{0};
  int id = loop.AddTimer(5ms, [&] { ++count; });
  ASSERT_GT(id, 0);
  // Three runs show that the timer repeats rather than firing once.
  ASSERT_TRUE(WaitUntil([&] { return count >= 3; }));
  loop.RemoveTimer(id);
  const int after = count;
  // 40 ms is eight 5 ms periods, so any firing after RemoveTimer returned would raise count above
  // after.
  std::this_thread::sleep_for(40ms);
  Drain(loop);
  EXPECT_EQ(count, after);
}

TEST(EventLoop, RemoveTimerWaitsForTheRunningFunction) {
  EventLoop loop;
  std::promise<void> entered;
  auto enteredF = entered.get_future();
  std::atomic<bool> first{true}, finished{false};
  int id = loop.AddTimer(1ms, [&] {
    // Only the first run blocks; later firings return at once, so they cannot disturb the check.
    if (!first.exchange(false)) return;
    entered.set_value();
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  ASSERT_TRUE(Ready(enteredF));
  // Called while the first run sleeps for 100 ms; finished being true afterwards shows RemoveTimer
  // blocked until that run ended.
  loop.RemoveTimer(id);
  EXPECT_TRUE(finished) << "RemoveTimer returned while the timer function was running";
}

TEST(EventLoop, TimerRemovesItselfFromItsFunction) {
  EventLoop loop;
  std::promise<int> idP;
  // The id is known only once AddTimer returns, so it reaches the timer through a future the
  // function blocks on; the first run may start before set_value.
  std::shared_future<int> idF = idP.get_future().share();
  std::atomic<int> runs{0};
  int id = loop.AddTimer(1ms, [&] {
    ++runs;
    // Removing its own timer from inside the timer function must return, even though RemoveTimer
    // otherwise waits for a running function.
    loop.RemoveTimer(idF.get());
  });
  idP.set_value(id);
  ASSERT_TRUE(WaitUntil([&] { return runs >= 1; }));
  // 20 ms spans many 1 ms periods, so runs staying at 1 shows the removal took effect after the
  // first run.
  std::this_thread::sleep_for(20ms);
  Drain(loop);
  EXPECT_EQ(runs, 1);
}

TEST(EventLoop, RefusesBadTimers) {
  EventLoop loop;
  EXPECT_EQ(loop.AddTimer(0ms, [] {}), 0);
  EXPECT_EQ(loop.AddTimer(-5ms, [] {}), 0);
  EXPECT_EQ(loop.AddTimer(5ms, nullptr), 0);
  EXPECT_FALSE(loop.Post(nullptr));
  loop.RemoveTimer(12345);  // unknown: ignored
  // Hour-long timers never fire during the test; they only show that ids are positive and
  // distinct.
  int a = loop.AddTimer(1h, [] {});
  int b = loop.AddTimer(1h, [] {});
  EXPECT_GT(a, 0);
  EXPECT_NE(a, b);
}

TEST(EventLoop, FailingWorkDoesNotStopTheLoopAndIsLogged) {
  // Declared before loop so that it is destroyed after it and still catches anything logged until
  // the loop is gone.
  test::LogCapture log;
  EventLoop loop;
  loop.Post([] { throw std::runtime_error("task fault"); });
  std::atomic<int> timerRuns{0};
  int id = loop.AddTimer(1ms, [&] {
    ++timerRuns;
    throw 42;
  });
  ASSERT_TRUE(WaitUntil([&] { return timerRuns >= 2; })) << "a throwing timer keeps its period";
  loop.RemoveTimer(id);
  Drain(loop);
  // One line for the task, one for each timer run.
  const auto lines = log.Lines();
  auto count = [&](const test::LogLine& l) { return std::count(lines.begin(), lines.end(), l); };
  EXPECT_EQ(count({1, "", "event loop task: task fault"}), 1);
  // timerRuns is read after RemoveTimer and Drain, so it matches the number of runs that were
  // logged.
  EXPECT_EQ(count({1, "", "event loop timer: unknown failure"}), timerRuns.load());
}

TEST(EventLoop, ShutdownDropsQueuedAndLaterWork) {
  EventLoop loop;
  std::promise<void> release, entered;
  auto releaseF = release.get_future();
  auto enteredF = entered.get_future();
  std::atomic<bool> queuedRan{false}, timerRan{false};
  loop.Post([&] {
    entered.set_value();
    // Keeps the loop thread busy until release is set.
    releaseF.wait();
  });
  ASSERT_TRUE(Ready(enteredF));
  // Queued only once the loop is busy, so neither can run before the shutdown starts.
  loop.Post([&] { queuedRan = true; });
  loop.AddTimer(1ms, [&] { timerRan = true; });

  // Shutdown is called from another thread because the busy task holds the loop until release,
  // which this thread sets only after Post starts refusing.
  std::thread stopper([&] { loop.Shutdown(); });
  // Post refuses once the loop is stopping; only then is the busy task let go.
  ASSERT_TRUE(WaitUntil([&] { return !loop.Post([] {}); }));
  release.set_value();
  stopper.join();

  EXPECT_FALSE(queuedRan);
  EXPECT_FALSE(timerRan);
  // Once Shutdown has returned, both Post and AddTimer refuse, and the refused task never runs.
  EXPECT_FALSE(loop.Post([&] { queuedRan = true; }));
  EXPECT_EQ(loop.AddTimer(1ms, [] {}), 0);
  EXPECT_FALSE(queuedRan);
}

TEST(EventLoop, LibraryLoopIsShared) {
  EventLoop& loop = EventLoop::Instance();
  EXPECT_EQ(&loop, &EventLoop::Instance());
  std::promise<bool> onLoop;
  auto f = onLoop.get_future();
  // IsLoopThread is asked inside the task through Instance, so true shows the shared loop runs its
  // work on its own thread.
  ASSERT_TRUE(loop.Post([&] { onLoop.set_value(EventLoop::Instance().IsLoopThread()); }));
  ASSERT_TRUE(Ready(f));
  EXPECT_TRUE(f.get());
}

}  // namespace
}  // namespace kw
