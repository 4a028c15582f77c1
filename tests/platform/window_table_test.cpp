/*
 * Tests the window table, where integer handles name windows that each have a message procedure, a
 * pixel surface and an optional present callback. SendWindowMessage runs the procedure on the
 * calling thread before it returns. PostWindowMessage queues the call, in order, to the library's
 * EventLoop thread. DestroyWindow waits for a running procedure, drops queued posts and makes the
 * handle stale for every later call. The helpers drain the loop with a marker post, find the
 * loop's thread, and record each message with its thread under a mutex.
 */
#include "platform/window_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "support/wait_util.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using test::Ready;
using test::WaitUntil;

// Waits until everything posted to the library loop so far has run.
void DrainLoop() {
  // The loop runs posts in order, so the marker running means every earlier post has run; Ready
  // waits on its future.
  std::promise<void> done;
  auto f = done.get_future();
  ASSERT_TRUE(EventLoop::Instance().Post([&] { done.set_value(); }));
  ASSERT_TRUE(Ready(f));
}

// Records every message a window receives and the thread it arrived on.
struct Recorder {
  struct Msg {
    int hwnd;
    unsigned msg;
    int wParam, lParam;
    std::thread::id thread;
  };
  std::mutex mu;
  std::vector<Msg> got;

  // The returned procedure captures this, so the Recorder must outlive the window.
  WndProcFn Proc() {
    return [this](int hwnd, unsigned msg, int w, int l) {
      std::lock_guard lock(mu);
      got.push_back({hwnd, msg, w, l, std::this_thread::get_id()});
    };
  }
  std::vector<Msg> Copy() {
    std::lock_guard lock(mu);
    return got;
  }
};

// The thread id of the library's event loop.
std::thread::id LoopThread() {
  std::promise<std::thread::id> p;
  auto f = p.get_future();
  EventLoop::Instance().Post([&] { p.set_value(std::this_thread::get_id()); });
  EXPECT_TRUE(Ready(f));
  return f.get();
}

std::vector<uint8_t> Pixels(int hwnd, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0xAB);
  EXPECT_TRUE(ReadWindowPixels(hwnd, px.data(), w * 4));
  return px;
}

// Looks only at the first three bytes of each four-byte pixel and ignores the fourth.
bool AllBlack(const std::vector<uint8_t>& px) {
  for (size_t i = 0; i < px.size(); i += 4)
    if (px[i] || px[i + 1] || px[i + 2]) return false;
  return true;
}

TEST(Window, SentMessagesRunOnTheSenderPostedOnesOnTheLoopInOrder) {
  Recorder rec;
  int h = CreateWindow(0, 0, rec.Proc());
  ASSERT_GT(h, 0);

  // The sent message is recorded before Send returns, on the test's own thread, with all four
  // arguments as given, the negative one included.
  ASSERT_TRUE(SendWindowMessage(h, 1281, 7, -8));
  auto got = rec.Copy();
  ASSERT_EQ(got.size(), 1u) << "Send returns after the procedure ran";
  EXPECT_EQ(got[0].thread, std::this_thread::get_id());
  EXPECT_EQ(got[0].hwnd, h);
  EXPECT_EQ(got[0].msg, 1281u);
  EXPECT_EQ(got[0].wParam, 7);
  EXPECT_EQ(got[0].lParam, -8);

  // Fifty posts with wParam 0 to 49 must arrive after the sent one, in posting order and all on
  // the loop thread.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(PostWindowMessage(h, 0x2B72, i, 0));
  DrainLoop();
  got = rec.Copy();
  ASSERT_EQ(got.size(), 51u);
  const auto loop = LoopThread();
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(got[1 + i].wParam, i);
    EXPECT_EQ(got[1 + i].msg, 0x2B72u);
    EXPECT_EQ(got[1 + i].thread, loop);
  }
  EXPECT_TRUE(DestroyWindow(h));
}

TEST(Window, MessagesToDeadOrDeafWindowsAreDropped) {
  Recorder rec;
  int stale = CreateWindow(0, 0, rec.Proc());
  ASSERT_TRUE(DestroyWindow(stale));
  // A window made with no procedure refuses messages, just like a stale handle or one never made.
  int deaf = CreateWindow(2, 2, nullptr);
  ASSERT_GT(deaf, 0);
  // For each of these targets, neither Post nor Send may succeed or reach the procedure.
  for (int target : {0, -1, INT_MAX, stale, deaf}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(PostWindowMessage(target, 1124, 1, 2));
    EXPECT_FALSE(SendWindowMessage(target, 1124, 1, 2));
  }
  DrainLoop();
  EXPECT_TRUE(rec.Copy().empty());
  EXPECT_TRUE(DestroyWindow(deaf));
}

TEST(Window, DestroyWaitsForTheRunningProcedureAndDropsPendingPosts) {
  std::promise<void> entered, release;
  auto enteredF = entered.get_future();
  auto releaseF = release.get_future().share();
  std::atomic<int> calls{0};
  std::atomic<bool> running{false};
  // The first call signals that it has entered, then blocks until released, keeping the procedure
  // busy while another thread destroys the window. Later calls would only be counted.
  int h = CreateWindow(0, 0, [&](int, unsigned msg, int, int) {
    running = true;
    if (calls++ == 0) {
      entered.set_value();
      releaseF.wait();
      std::this_thread::sleep_for(20ms);
    }
    running = false;
  });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(PostWindowMessage(h, 1282, i, 0));
  ASSERT_TRUE(Ready(enteredF));

  std::atomic<bool> destroyed{false};
  bool runningAtReturn = true;
  std::thread destroyer([&] {
    DestroyWindow(h);
    runningAtReturn = running;
    destroyed = true;
  });
  // Thirty milliseconds is long enough for DestroyWindow to have returned if it did not wait.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(destroyed) << "DestroyWindow returned while the procedure was running";
  release.set_value();
  destroyer.join();
  // The procedure had already left when DestroyWindow returned, and the 19 posts still queued
  // never run.
  EXPECT_FALSE(runningAtReturn);
  DrainLoop();
  EXPECT_EQ(calls, 1) << "posts still queued at destroy must not reach the procedure";
}

TEST(Window, ProcedureMayDestroyItsOwnWindow) {
  std::atomic<int> calls{0};
  std::atomic<bool> destroyedOk{false};
  int h = 0;
  // The procedure destroys its own window from inside the call. This must not deadlock, and it
  // must succeed.
  h = CreateWindow(0, 0, [&](int hwnd, unsigned, int, int) {
    ++calls;
    destroyedOk = DestroyWindow(hwnd);
  });
  ASSERT_TRUE(PostWindowMessage(h, 1, 0, 0));
  // The result is ignored because the first message may already have run and destroyed the window.
  PostWindowMessage(h, 2, 0, 0);  // false when the first already destroyed it
  DrainLoop();
  EXPECT_TRUE(destroyedOk);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(SendWindowMessage(h, 3, 0, 0));

  // The same from a sent message on this thread.
  int g = CreateWindow(0, 0, [&](int hwnd, unsigned, int, int) { DestroyWindow(hwnd); });
  // Send reports success for the call that destroys the window, and a second Send finds the handle
  // stale.
  EXPECT_TRUE(SendWindowMessage(g, 1, 0, 0));
  EXPECT_FALSE(SendWindowMessage(g, 1, 0, 0));
}

TEST(Window, PaintRunsThePainterThenPresents) {
  // A window with no procedure still has a surface, and that surface starts black.
  int h = CreateWindow(3, 2, nullptr);
  ASSERT_GT(h, 0);
  EXPECT_TRUE(AllBlack(Pixels(h, 3, 2))) << "a new client area is black";

  std::vector<int> presented;
  std::vector<uint8_t> seen;
  // The present callback runs after the painter and outside the window's lock, so it can read the
  // pixels itself.
  ASSERT_TRUE(SetWindowPresent(h, [&](int hwnd) {
    presented.push_back(hwnd);
    seen = Pixels(hwnd, 3, 2);  // the window's lock is free again here
  }));
  ASSERT_TRUE(PaintWindow(h, [](SurfaceView& s) {
    ASSERT_EQ(s.width, 3);
    ASSERT_EQ(s.height, 2);
    ASSERT_EQ(s.stride, 12);
    // The colour 0x000000FF lands as bytes 0, 0, 255 in B, G, R order, so its low byte is red.
    FillRect(s, 1, 1, 3, 2, 0x000000FF);  // red
  }));
  ASSERT_EQ(presented, std::vector<int>{h});
  // Row 1, columns 1 and 2 are red (B, G, R order); the rest stays black.
  const std::vector<uint8_t> red = {0, 0, 255};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // With a stride of 12, pixel (x, y) starts at byte (y * 3 + x) * 4; for example, (1, 1)
      // starts at 16.
      const uint8_t* p = &seen[(y * 3 + x) * 4];
      const bool inside = y == 1 && x >= 1;
      EXPECT_EQ(std::vector<uint8_t>(p, p + 3), inside ? red : std::vector<uint8_t>(3, 0))
          << x << "," << y;
    }

  ASSERT_TRUE(SetWindowPresent(h, nullptr));
  ASSERT_TRUE(PaintWindow(h, [](SurfaceView&) {}));
  EXPECT_EQ(presented.size(), 1u) << "a removed present callback is not called";
  EXPECT_TRUE(DestroyWindow(h));
}

TEST(Window, ResizeAndReadBack) {
  int h = CreateWindow(4, 4, nullptr);
  // The surface is white before the resize, so reading black afterwards shows that the resize
  // cleared it.
  PaintWindow(h, [](SurfaceView& s) { FillRect(s, 0, 0, 4, 4, 0xFFFFFF); });
  ASSERT_TRUE(SetWindowSize(h, 5, 2));
  int w = 0, ht = 0;
  ASSERT_TRUE(GetWindowSize(h, &w, &ht));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(ht, 2);
  EXPECT_TRUE(AllBlack(Pixels(h, 5, 2))) << "a resized client area starts black";

  // A wider stride leaves the padding alone; a narrower one is refused.
  PaintWindow(h, [](SurfaceView& s) { FillRect(s, 0, 0, 5, 2, 0x123456); });
  // A 24-byte stride for a 5-pixel row: bytes 0 to 19 get the pixels, and bytes 20 to 23 keep the
  // 0xEE padding.
  std::vector<uint8_t> wide(2 * 24, 0xEE);
  ASSERT_TRUE(ReadWindowPixels(h, wide.data(), 24));
  for (int y = 0; y < 2; ++y) {
    // As with red above, the colour's low byte lands in byte 2 and its third byte in byte 0, so
    // 0x123456 gives 0x12 first and 0x56 third.
    EXPECT_EQ(wide[y * 24 + 0], 0x12);
    EXPECT_EQ(wide[y * 24 + 2], 0x56);
    for (int i = 20; i < 24; ++i) EXPECT_EQ(wide[y * 24 + i], 0xEE);
  }
  std::vector<uint8_t> small(64, 0);
  // A stride of 19 is below the 20 bytes a row needs and is refused, and so is a null buffer.
  EXPECT_FALSE(ReadWindowPixels(h, small.data(), 19));
  EXPECT_FALSE(ReadWindowPixels(h, nullptr, 20));

  // Negative sides and sides above kMaxWindowSide are refused by SetWindowSize, and CreateWindow
  // returns 0 for them.
  for (auto [sw, sh] : {std::pair{-1, 1}, {1, -1}, {kMaxWindowSide + 1, 1}}) {
    EXPECT_FALSE(SetWindowSize(h, sw, sh));
    EXPECT_EQ(CreateWindow(sw, sh, nullptr), 0);
  }
  ASSERT_TRUE(GetWindowSize(h, &w, &ht));
  EXPECT_EQ(w, 5) << "a refused size keeps the old one";
  EXPECT_TRUE(DestroyWindow(h));
}

TEST(Window, StaleHandleDoesNothingAnywhere) {
  std::atomic<int> presents{0};
  int h = CreateWindow(2, 2, [](int, unsigned, int, int) {});
  SetWindowPresent(h, [&](int) { ++presents; });
  ASSERT_TRUE(DestroyWindow(h));

  uint8_t px[16] = {};
  int w = -1;
  bool painted = false;
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_FALSE(SetWindowSize(h, 1, 1));
  // The call fails without touching its outputs, so w stays -1.
  EXPECT_FALSE(GetWindowSize(h, &w, nullptr));
  EXPECT_EQ(w, -1);
  EXPECT_FALSE(ReadWindowPixels(h, px, 8));
  EXPECT_FALSE(SetWindowPresent(h, [](int) {}));
  EXPECT_FALSE(PaintWindow(h, [&](SurfaceView&) { painted = true; }));
  EXPECT_FALSE(painted);
  EXPECT_EQ(presents, 0);

  int next = CreateWindow(2, 2, nullptr);
  EXPECT_NE(next, h) << "a new window never reuses a stale handle";
  EXPECT_TRUE(DestroyWindow(next));
}

TEST(Window, AppWindowReceivesPostsUntilClearedOrDestroyed) {
  Recorder rec;
  int h = CreateWindow(0, 0, rec.Proc());
  // With handle 0 set, posts to the application window fail.
  SetAppWindow(0);
  EXPECT_FALSE(PostToAppWindow(1281, 0, 0));
  SetAppWindow(h);
  EXPECT_EQ(AppWindow(), h);
  EXPECT_TRUE(PostToAppWindow(1284, 3, 4));
  DrainLoop();
  ASSERT_EQ(rec.Copy().size(), 1u);
  EXPECT_EQ(rec.Copy()[0].msg, 1284u);

  SetAppWindow(0);
  EXPECT_FALSE(PostToAppWindow(1281, 0, 0));
  SetAppWindow(h);
  // Destroying the window that is set as the application window clears that setting.
  DestroyWindow(h);
  EXPECT_EQ(AppWindow(), 0) << "destroying the application window clears it";
  EXPECT_FALSE(PostToAppWindow(1281, 0, 0));
}

TEST(Window, ConcurrentPaintsPostsAndDestroyStaySafe) {
  std::atomic<int> calls{0};
  std::atomic<bool> destroyed{false}, lateCall{false};
  // The callbacks flag any call made once destroyed is true. It is set only after DestroyWindow
  // returns, so a flag means a callback began after the destroy.
  int h = CreateWindow(64, 64, [&](int, unsigned, int, int) {
    if (destroyed) lateCall = true;
    ++calls;
  });
  SetWindowPresent(h, [&](int) {
    if (destroyed) lateCall = true;
  });
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  // Three threads keep posting, sending and painting both before and after the destroy, so their
  // later calls all use a stale handle.
  for (int t = 0; t < 3; ++t)
    workers.emplace_back([&, t] {
      while (!stop) {
        PostWindowMessage(h, 1, t, 0);
        SendWindowMessage(h, 2, t, 0);
        PaintWindow(h, [](SurfaceView& s) { FillRect(s, 0, 0, 64, 64, 0xFF); });
      }
    });
  ASSERT_TRUE(WaitUntil([&] { return calls > 200; }));
  ASSERT_TRUE(DestroyWindow(h));
  destroyed = true;
  // Lets the workers keep calling with the stale handle for a while before they stop.
  std::this_thread::sleep_for(10ms);
  stop = true;
  for (auto& w : workers) w.join();
  // Drains anything still queued, so a post that ran late would set the flag before the check.
  DrainLoop();
  EXPECT_FALSE(lateCall) << "a callback ran after DestroyWindow returned";
}

}  // namespace
}  // namespace kw
