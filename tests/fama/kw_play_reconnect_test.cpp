// Reconnects of a family-A session: a connection reset in the middle of a frame is
// noticed and repaired at once; a device that stalls during the reconnect holds up
// neither the library's other windows nor the freeing of the session; switching the
// automatic reconnect off stops one that is already due.
#include <atomic>
#include <chrono>

#include "kw_play_fixture.h"

namespace kw::test {
namespace {

using Clock = std::chrono::steady_clock;

// Counts the presents of the shown window and keeps the time of the last one.
struct Presents {
  std::atomic<int> count{0};
  std::atomic<int64_t> lastNs{0};
  static void Proc(int, int);
};
Presents g_presents;
void Presents::Proc(int, int) {
  g_presents.lastNs = Clock::now().time_since_epoch().count();
  ++g_presents.count;
}

// A window showing channel 0 of session h.
struct ShownWindow {
  explicit ShownWindow(int h) : handle(h) {
    hwnd = KwWnd_Create(176, 144, nullptr, 0);
    info.DspHandle = hwnd;
    info.Channel = 0;
    info.DspRect = {0, 0, 176, 144};
    KwWnd_SetPresent(hwnd, &Presents::Proc, 0);
    KwNet_AddDspInfo(h, &info);
  }
  ~ShownWindow() {
    KwNet_DelDspInfo(handle, &info);
    KwWnd_Destroy(hwnd);
  }
  int handle;
  int hwnd = 0;
  TxDspInfo info{};
};

TEST_F(KwPlayTest, StreamResetInTheMiddleOfAFrameGivesPicturesBackWithinThreeSeconds) {
  StartDevice();
  // The watchdog's silence limit (20 s) is far off: only the loss itself can bring the
  // pictures back in time.
  const int h = Init(11, 0, fama::KwPlayTuning{});
  ASSERT_EQ(Connect(h), 1);
  ShownWindow win(h);
  ASSERT_EQ(KwNet_Play(h, 1, 0, 0), 1);
  ASSERT_TRUE(Eventually([] { return g_presents.count > 5; }));
  const int logins = Logins();

  sim::SimFaults faults;
  faults.resetMidFrame = 1;
  device_->SetFaults(faults);
  const auto reset = Clock::now();
  ASSERT_TRUE(device_->WaitFor([&](const auto& o) { return o.loginsAccepted >= logins + 2; }, 3s))
      << "no reconnect after the reset";
  const int64_t afterLoginNs = Clock::now().time_since_epoch().count();
  ASSERT_TRUE(Eventually([&] { return g_presents.lastNs > afterLoginNs; }, 3s));
  const auto back = Clock::time_point(Clock::duration(g_presents.lastNs.load()));
  EXPECT_LT(back - reset, 3s);
  EXPECT_EQ(KwNet_IsConnect(h), 1);
}

// Posts a message every few milliseconds to a window of its own and keeps the longest
// time a message took to arrive.
class MessageProbe {
 public:
  MessageProbe() {
    hwnd_ = KwWnd_Create(0, 0, &MessageProbe::Proc, 0);
    g_probe = this;
    thread_ = std::thread([this] {
      while (!stop_) {
        sentNs_ = Clock::now().time_since_epoch().count();
        arrived_ = false;
        KwWnd_PostMessage(hwnd_, 0x400, 0, 0);
        const auto deadline = Clock::now() + 2s;
        while (!arrived_ && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  ~MessageProbe() {
    stop_ = true;
    thread_.join();
    KwWnd_Destroy(hwnd_);
    g_probe = nullptr;
  }
  std::chrono::milliseconds Worst() const { return std::chrono::milliseconds(worstMs_.load()); }
  int Delivered() const { return delivered_; }

 private:
  static void Proc(int, unsigned, int, int, int) {
    MessageProbe* p = g_probe;
    if (!p) return;
    const int64_t ms = (Clock::now().time_since_epoch().count() - p->sentNs_) / 1000000;
    if (ms > p->worstMs_) p->worstMs_ = ms;
    ++p->delivered_;
    p->arrived_ = true;
  }
  static inline MessageProbe* g_probe = nullptr;

  int hwnd_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> arrived_{false};
  std::atomic<int64_t> sentNs_{0};
  std::atomic<int64_t> worstMs_{0};
  std::atomic<int> delivered_{0};
};

class KwPlayStallTest : public KwPlayTest {
 protected:
  // Watchdog: 50 ms ticks, reconnect after about a second of silence (long enough that
  // the quiet moment between connect and play never counts as a stall, even on a
  // loaded machine).
  static constexpr fama::KwPlayTuning kStallWatchdog{std::chrono::milliseconds(50), 20};

  // A playing session whose device then goes quiet and from then on accepts connections
  // but answers nothing: the watchdog starts a reconnect that hangs in its login.
  // Returns the handle, 0 on failure.
  int StallDuringReconnect() {
    StartDevice();
    const int h = Init(11, 0, kStallWatchdog);
    if (Connect(h) != 1 || KwNet_Play(h, 1, 0, 0) != 1) return 0;
    const int connections = device_->Observations().connectionsTotal;
    sim::SimFaults faults;
    faults.stall = true;
    faults.stopFrames = true;
    faults.stopKeepAlive = true;
    device_->SetFaults(faults);
    const bool reconnecting =
        device_->WaitFor([&](const auto& o) { return o.connectionsTotal > connections; }, 5s);
    return reconnecting ? h : 0;
  }
};

TEST_F(KwPlayStallTest, StalledDeviceHoldsUpNeitherOtherWindowsNorFree) {
  MessageProbe probe;
  const int h = StallDuringReconnect();
  ASSERT_GT(h, 0);
  std::this_thread::sleep_for(500ms);  // well inside the 3 s login time-out
  EXPECT_GT(probe.Delivered(), 10);
  EXPECT_LT(probe.Worst(), 50ms);

  const auto t0 = Clock::now();
  EXPECT_EQ(KwNet_Free(h), 1);
  EXPECT_LT(Clock::now() - t0, 100ms);
  handles_.clear();
  EXPECT_TRUE(device_->WaitFor([](const auto& o) { return o.connectionsNow == 0; }, 3s));
}

TEST_F(KwPlayStallTest, AutoReconnectOffStopsAReconnectAlreadyUnderWay) {
  const int h = StallDuringReconnect();
  ASSERT_GT(h, 0);

  // The reconnect hanging in its login is stopped, and none follows.
  const auto t0 = Clock::now();
  EXPECT_EQ(KwNet_SetAutoReConn(h, 0), 1);
  EXPECT_LT(Clock::now() - t0, 500ms);
  EXPECT_TRUE(device_->WaitFor([](const auto& o) { return o.connectionsNow == 0; }, 3s));
  device_->SetFaults({});
  const int after = device_->Observations().connectionsTotal;
  std::this_thread::sleep_for(1500ms);  // more than one silence period of the watchdog
  EXPECT_EQ(device_->Observations().connectionsTotal, after);
  EXPECT_EQ(KwNet_IsConnect(h), 0);
}

}  // namespace
}  // namespace kw::test
