#pragma once
// A family-A session against the simulated device on loopback, driven through the C
// interface. Callbacks land in a Recorder; the watchdog runs with a short period so
// silence is noticed in well under a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "api/play_families.h"
#include "fama/kw_play.h"
#include "kwsdk/kwsdk.h"
#include "play/play_handles.h"
#include "sim_device.h"
#include "support/sanitizer.h"

namespace kw::test {

using namespace std::chrono_literals;

struct FrameSeen {
  bool video;
  int len;
  int chl;
  int key;
};
struct AlarmSeen {
  int type;
  int time;
  int chl;
};

// What the callbacks of one session saw. Callbacks find it by UserCustom.
class Recorder {
 public:
  Recorder() {
    std::lock_guard lock(RegistryMu());
    id_ = ++NextId();
    Registry()[id_] = this;
  }
  ~Recorder() {
    std::lock_guard lock(RegistryMu());
    Registry().erase(id_);
  }
  int Id() const { return id_; }

  static void OnVideo(void*, int len, int chl, int key, int user) {
    Add(user, {true, len, chl, key});
  }
  static void OnAudio(void*, int len, int chl, int key, int user) {
    Add(user, {false, len, chl, key});
  }
  static void OnAlarm(int type, int time, int chl, int user) {
    Find(user, [&](Recorder& r) { r.alarms_.push_back({type, time, chl}); });
  }

  std::vector<FrameSeen> Frames() {
    std::lock_guard lock(mu_);
    return frames_;
  }
  std::vector<AlarmSeen> Alarms() {
    std::lock_guard lock(mu_);
    return alarms_;
  }
  std::size_t VideoCount() {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const auto& f : frames_) n += f.video;
    return n;
  }
  // Waits up to timeout for pred over the frames seen.
  bool WaitFrames(const std::function<bool(const std::vector<FrameSeen>&)>& pred,
                  std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return pred(frames_); });
  }
  bool WaitAlarms(std::size_t n, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return alarms_.size() >= n; });
  }

 private:
  static std::mutex& RegistryMu() {
    static std::mutex mu;
    return mu;
  }
  static std::map<int, Recorder*>& Registry() {
    static std::map<int, Recorder*> r;
    return r;
  }
  static int& NextId() {
    static int id = 0;
    return id;
  }
  template <class F>
  static void Find(int user, F&& f) {
    std::lock_guard reg(RegistryMu());
    auto it = Registry().find(user);
    if (it == Registry().end()) return;
    Recorder& r = *it->second;
    {
      std::lock_guard lock(r.mu_);
      f(r);
    }
    r.cv_.notify_all();
  }
  static void Add(int user, FrameSeen f) {
    Find(user, [&](Recorder& r) { r.frames_.push_back(f); });
  }

  int id_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<FrameSeen> frames_;
  std::vector<AlarmSeen> alarms_;
};

// Polls pred every 10 ms for up to timeout.
inline bool Eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

class KwPlayTest : public ::testing::Test {
 protected:
  // Watchdog: 50 ms ticks, reconnect after more than 6 silent ticks (more in sanitizer
  // builds).
  static constexpr fama::KwPlayTuning kFastWatchdog{std::chrono::milliseconds(50),
                                                    6 * kSanitizerSlowdown};

  // The device's heartbeats come well inside the fast watchdog's silence limit, so a
  // session that is connected but not (yet) playing is never taken for a silent one on
  // a loaded machine; a test silences the device on purpose with the fault switches.
  void StartDevice(sim::SimConfig cfg = {}) {
    cfg.heartbeatMs = std::min(cfg.heartbeatMs, 100);
    device_ = std::make_unique<sim::SimDevice>(std::move(cfg));
    ASSERT_TRUE(device_->Start()) << device_->LastError();
  }

  // KwNet_Init through the family table, with the fast watchdog.
  int Init(int devType, int decodeThread = 0, fama::KwPlayTuning tuning = kFastWatchdog) {
    api::SetPlayCreatorOverride([tuning](int type, int dt) -> std::shared_ptr<TPlay> {
      return fama::TKwPlay::Create(type, dt, tuning);
    });
    int h = 0;
    EXPECT_EQ(KwNet_Init(&h, devType, decodeThread), 1);
    api::SetPlayCreatorOverride(nullptr);
    handles_.push_back(h);
    KwNet_SetCallBack(h, &Recorder::OnVideo, &Recorder::OnAudio, &Recorder::OnAlarm, nullptr,
                      rec_.Id());
    return h;
  }

  unsigned char Connect(int h, const char* user = "admin", const char* password = "admin") {
    return KwNet_Connect(h, user, password, "127.0.0.1", "127.0.0.1", device_->Port(), 3000);
  }

  fama::TKwPlay& Play(int h) {
    auto p = PlayHandles().Find(h);
    return dynamic_cast<fama::TKwPlay&>(*p);
  }

  int Logins() { return device_->Observations().loginsAccepted; }

  void TearDown() override {
    for (int h : handles_) KwNet_Free(h);
    handles_.clear();
    if (device_) device_->Stop();
  }

  Recorder rec_;
  std::unique_ptr<sim::SimDevice> device_;
  std::vector<int> handles_;
};

}  // namespace kw::test
