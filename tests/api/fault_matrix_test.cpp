// Device faults seen from the application: a family-A session driven through the C
// interface draws the simulated device's pictures into a window while the device
// misbehaves. Each case checks what the application sees: the session notices on its
// application window, the log lines of its log callback, the frame callbacks, the
// pictures in the window and the return codes. Every wait is for a condition, with a
// deadline generous enough for the sanitizer builds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "api/play_families.h"
#include "fama/kw_play.h"
#include "kwsdk/kwsdk.h"
#include "sim_device.h"
#include "support/log_capture.h"
#include "support/sanitizer.h"
#include "support/session_cycles.h"
#include "support/wait_util.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 20s;  // for anything that happens "soon", sanitizers included
constexpr int kWidth = 176, kHeight = 144;

// What the application's callbacks saw. The callbacks run on the library's threads; a
// test reads it under the lock.
struct AppView {
  struct Notice {
    unsigned msg;
    int wParam;
  };
  std::mutex mu;
  std::vector<Notice> notices;
  std::atomic<int> presents{0};
  std::atomic<int> videoFrames{0};
  std::atomic<int> longestFrame{0};

  void Reset() {
    std::lock_guard lock(mu);
    notices.clear();
    presents = 0;
    videoFrames = 0;
    longestFrame = 0;
  }
  std::vector<Notice> Notices() {
    std::lock_guard lock(mu);
    return notices;
  }
};
AppView g_app;

void OnNotice(int, unsigned msg, int wParam, int, int) {
  std::lock_guard lock(g_app.mu);
  g_app.notices.push_back({msg, wParam});
}
void OnPresent(int, int) {
  ++g_app.presents;
}
void OnVideo(void*, int len, int, int, int) {
  ++g_app.videoFrames;
  int longest = g_app.longestFrame;
  while (len > longest && !g_app.longestFrame.compare_exchange_weak(longest, len)) {
  }
}

// Watchdog: 50 ms ticks, a reconnect after a second of silence; failed reconnects are
// tried again after 200 ms, 400 ms, ... at most a second. For the faults that need the
// watchdog or the back-off to act.
constexpr fama::KwPlayTuning kFastWatchdog{50ms, 20, 200ms};
// A reconnect only after 10 s of silence: a busy machine never makes the watchdog act
// where the case expects the session to hold on, or to be mended by its loss handling.
constexpr fama::KwPlayTuning kPatientWatchdog{50ms, 200, 200ms};
// The library's own: a second's ticks, a reconnect after 20 s of silence. For a session
// whose connect fails, so that no reconnect of the watchdog's opens anything while the
// test looks.
constexpr fama::KwPlayTuning kDefaultWatchdog{};

class FaultMatrix;

struct FaultCase {
  const char* name;
  void (FaultMatrix::*run)();  // brings the fault about and checks what the application sees
  int decodeThread;            // 0: pictures drawn on the receive thread, 1: on a decode thread
  fama::KwPlayTuning tuning;
};
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {
 public:
  void RunResetMidFrame();
  void RunStreamStall();
  void RunGarbageUnits();
  void RunTruncatedConfig();
  void RunRefusedLogins();

 protected:
  void SetUp() override {
    g_app.Reset();
    sim::SimConfig cfg;
    cfg.heartbeatMs = 100;  // a session not yet playing is never taken for a silent one
    device_ = std::make_unique<sim::SimDevice>(cfg);
    ASSERT_TRUE(device_->Start()) << device_->LastError();
    appWnd_ = KwWnd_Create(0, 0, &OnNotice, 0);
    ASSERT_GT(appWnd_, 0);
    Kw_SetAppWindow(appWnd_);

    api::SetPlayCreatorOverride([tuning = GetParam().tuning](int type, int dt) {
      return std::shared_ptr<TPlay>(fama::TKwPlay::Create(type, dt, tuning));
    });
    const bool made = KwNet_Init(&h_, 11, GetParam().decodeThread) == 1;
    api::SetPlayCreatorOverride(nullptr);
    ASSERT_TRUE(made);
    KwNet_SetCallBack(h_, &OnVideo, nullptr, nullptr, nullptr, 0);
    picture_ = KwWnd_Create(kWidth, kHeight, nullptr, 0);
    KwWnd_SetPresent(picture_, &OnPresent, 0);
    target_ = TxDspInfo{picture_, 0, {0, 0, kWidth, kHeight}};
    ASSERT_EQ(KwNet_AddDspInfo(h_, &target_), 1);
  }

  void TearDown() override {
    if (h_) {
      EXPECT_EQ(KwNet_Free(h_), 1);
    }
    Kw_SetAppWindow(0);
    KwWnd_Destroy(picture_);
    KwWnd_Destroy(appWnd_);
    device_->Stop();
  }

  unsigned char Connect() {
    return KwNet_Connect(h_, "admin", "admin", "127.0.0.1", "127.0.0.1", device_->Port(), 3000);
  }

  // Connected, playing channel 0 and drawing it into the window.
  void StartDrawing() {
    ASSERT_EQ(Connect(), 1);
    ASSERT_EQ(KwNet_Play(h_, 1, 0, 0), 1);
    ASSERT_TRUE(PicturesMove()) << "no pictures in the window";
  }

  // New pictures reach the window and what it shows changes (the test picture moves).
  bool PicturesMove() {
    std::vector<uint8_t> first(kWidth * kHeight * 4), later(first.size());
    const int start = g_app.presents;
    if (!WaitUntil([&] { return g_app.presents > start + 1; }, kPatience)) return false;
    KwWnd_ReadPixels(picture_, first.data(), kWidth * 4);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const int seen = g_app.presents;
      if (!WaitUntil([&] { return g_app.presents > seen; }, kPatience)) return false;
      KwWnd_ReadPixels(picture_, later.data(), kWidth * 4);
      if (later != first) return true;
    }
    return false;
  }

  // Log lines of this session (its context ends in "h=<handle>") from index `from` on
  // whose text holds `part`, at `level` or a more severe one.
  std::vector<LogLine> SessionLog(const std::string& part, int level = 4, std::size_t from = 0) {
    const std::string tag = "h=" + std::to_string(h_);
    std::vector<LogLine> out;
    const auto lines = LogCapture::Lines();
    for (std::size_t i = from; i < lines.size(); ++i) {
      const LogLine& l = lines[i];
      const bool ours = l.context.size() >= tag.size() &&
                        l.context.compare(l.context.size() - tag.size(), tag.size(), tag) == 0;
      if (ours && l.level <= level && l.text.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
  }
  static std::string Joined(const std::vector<LogLine>& lines) {
    std::string text;
    for (const LogLine& l : lines) text += "\n  [" + std::to_string(l.level) + "] " + l.text;
    return text;
  }
  bool WaitLog(const std::string& part, int level, std::size_t from = 0) {
    return WaitUntil([&] { return !SessionLog(part, level, from).empty(); }, kPatience);
  }

  // Notices of this session with message msg from index `from` on.
  std::vector<AppView::Notice> NoticesOf(unsigned msg, std::size_t from = 0) {
    std::vector<AppView::Notice> out;
    const auto all = g_app.Notices();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].msg == msg && all[i].wParam == h_) out.push_back(all[i]);
    return out;
  }
  bool WaitNotice(unsigned msg, std::size_t from) {
    return WaitUntil([&] { return !NoticesOf(msg, from).empty(); }, kPatience);
  }

  // The session lost its connection and came back by itself: the application window
  // was told a connect began and then that it succeeded, the pictures went on, and the
  // session reads as connected and playing.
  void ExpectReconnected(std::size_t noticesFrom, std::size_t logFrom) {
    ASSERT_TRUE(WaitNotice(fama::kNoticeConnected, noticesFrom)) << "no reconnect notice";
    EXPECT_FALSE(NoticesOf(fama::kNoticeConnecting, noticesFrom).empty());
    EXPECT_TRUE(WaitLog("reconnected", 3, logFrom));
    EXPECT_TRUE(PicturesMove()) << "the pictures did not come back";
    EXPECT_EQ(KwNet_IsConnect(h_), 1);
    EXPECT_TRUE(WaitUntil([&] { return KwNet_IsPlay(h_) == 1; }, kPatience));
  }

  LogCapture log_{3};
  std::unique_ptr<sim::SimDevice> device_;
  int appWnd_ = 0;
  int picture_ = 0;
  int h_ = 0;
  TxDspInfo target_{};
};

void FaultMatrix::RunResetMidFrame() {
  StartDrawing();
  const std::size_t mark = g_app.Notices().size();
  const std::size_t logMark = LogCapture::Lines().size();
  sim::SimFaults f;
  f.resetMidFrame = 1;
  device_->SetFaults(f);
  // Told of the loss through the log, before the session comes back by itself.
  ASSERT_TRUE(WaitLog("connection lost", 2, logMark));
  ExpectReconnected(mark, logMark);
  EXPECT_EQ(device_->Faults().resetMidFrame, 0);
}

void FaultMatrix::RunStreamStall() {
  StartDrawing();
  const std::size_t mark = g_app.Notices().size();
  const std::size_t logMark = LogCapture::Lines().size();
  const int logins = device_->Observations().loginsAccepted;
  sim::SimFaults f;
  f.stopFrames = true;
  f.stopKeepAlive = true;
  device_->SetFaults(f);
  // Longer than the watchdog's silence limit: the session reconnects by itself while
  // the stream is still stalled ...
  ASSERT_TRUE(WaitLog("no data from the device", 2, logMark));
  ASSERT_TRUE(WaitNotice(fama::kNoticeConnecting, mark));
  ASSERT_TRUE(
      device_->WaitFor([&](const auto& o) { return o.loginsAccepted >= logins + 2; }, kPatience));
  EXPECT_TRUE(SessionLog("connection lost").empty()) << "the device closed nothing";
  // ... and once the stream resumes, the pictures come back.
  device_->SetFaults({});
  ExpectReconnected(mark, logMark);
}

void FaultMatrix::RunGarbageUnits() {
  StartDrawing();
  const std::size_t mark = g_app.Notices().size();
  const std::size_t logMark = LogCapture::Lines().size();
  const int logins = device_->Observations().loginsAccepted;
  sim::SimFaults f;
  f.unknownMarkerUnits = 5;
  f.oversizedUnits = 2;
  f.oversizedLength = 600000;  // over the 512 KiB a connection buffers
  device_->SetFaults(f);
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto left = device_->Faults();
        return left.unknownMarkerUnits == 0 && left.oversizedUnits == 0;
      },
      kPatience))
      << "the device did not send the bad units";
  // Skipped: the pictures go on in the same session, no frame of the bad units
  // reached the application, and nothing was lost or reconnected.
  EXPECT_TRUE(PicturesMove());
  EXPECT_LT(g_app.longestFrame.load(), 500000);
  EXPECT_EQ(KwNet_IsConnect(h_), 1);
  EXPECT_TRUE(NoticesOf(fama::kNoticeConnecting, mark).empty());
  EXPECT_TRUE(SessionLog("connect", 2, logMark).empty()) << Joined(SessionLog("", 4, logMark));
  EXPECT_EQ(device_->Observations().loginsAccepted, logins);
}

void FaultMatrix::RunTruncatedConfig() {
  sim::SimFaults f;
  f.truncateConfigBlock = true;
  device_->SetFaults(f);
  const ProcessFigures before = TakeFigures();
  EXPECT_EQ(Connect(), 0);
  // A clear reason, and nothing left open: no connection at the device, no descriptor
  // in this process, no notice of a connect that succeeded.
  const auto why = SessionLog("connect failed", 2);
  ASSERT_EQ(why.size(), 1u);
  EXPECT_NE(why[0].text.find("configuration block"), std::string::npos) << why[0].text;
  EXPECT_EQ(KwNet_IsConnect(h_), 0);
  EXPECT_TRUE(device_->WaitFor([](const auto& o) { return o.connectionsNow == 0; }, kPatience));
  EXPECT_TRUE(WaitUntil([&] { return TakeFigures().fds <= before.fds; }, kPatience))
      << TakeFigures().fds << " descriptors open, " << before.fds << " before the connect";
  EXPECT_FALSE(NoticesOf(fama::kNoticeConnecting).empty());
  EXPECT_TRUE(NoticesOf(fama::kNoticeConnected).empty());

  // The device mended, the next connect works and draws.
  device_->SetFaults({});
  const std::size_t mark = g_app.Notices().size();
  StartDrawing();
  EXPECT_TRUE(WaitNotice(fama::kNoticeConnected, mark));
}

void FaultMatrix::RunRefusedLogins() {
  StartDrawing();
  const std::size_t mark = g_app.Notices().size();
  const std::size_t logMark = LogCapture::Lines().size();
  sim::SimFaults f;
  f.refuseLogin = true;
  device_->SetFaults(f);
  device_->DropConnections();  // as a reboot does; the device then refuses every login

  // Told: the loss, and each refused attempt with its reason.
  ASSERT_TRUE(WaitLog("connection lost", 2, logMark));
  ASSERT_TRUE(device_->WaitFor([](const auto& o) { return o.loginsRefused >= 1; }, kPatience));
  ASSERT_TRUE(WaitLog("the device refused the login", 2, logMark));
  EXPECT_TRUE(WaitLog("next attempt in", 3, logMark));
  // No busy loop: over three seconds the attempts follow the back-off (200, 400, 800,
  // 1000, 1000 ... ms: about six); a loop without one would make hundreds.
  const int refusedAtStart = device_->Observations().loginsRefused;
  const auto window = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < window) {
    EXPECT_EQ(KwNet_IsConnect(h_), 0);
    std::this_thread::sleep_for(50ms);
  }
  const int refused = device_->Observations().loginsRefused - refusedAtStart;
  EXPECT_GE(refused, 1) << "the session gave up";
  EXPECT_LE(refused, 12) << "reconnect attempts without a pause";
  EXPECT_GE(NoticesOf(fama::kNoticeConnecting, mark).size(), 2u);
  EXPECT_TRUE(NoticesOf(fama::kNoticeConnected, mark).empty());

  // The device accepts again: the session comes back by itself.
  const std::size_t back = g_app.Notices().size();
  const std::size_t logBack = LogCapture::Lines().size();
  device_->SetFaults({});
  ExpectReconnected(back, logBack);
}

TEST_P(FaultMatrix, ApplicationSeesTheFaultAndTheSessionGoesOn) {
  (this->*GetParam().run)();
}

const FaultCase kCases[] = {
    {"ResetMidFrame", &FaultMatrix::RunResetMidFrame, 0, kPatientWatchdog},
    {"ResetMidFrameDecodeThread", &FaultMatrix::RunResetMidFrame, 1, kPatientWatchdog},
    {"StreamStall", &FaultMatrix::RunStreamStall, 0, kFastWatchdog},
    {"StreamStallDecodeThread", &FaultMatrix::RunStreamStall, 1, kFastWatchdog},
    {"GarbageUnits", &FaultMatrix::RunGarbageUnits, 0, kPatientWatchdog},
    {"GarbageUnitsDecodeThread", &FaultMatrix::RunGarbageUnits, 1, kPatientWatchdog},
    {"TruncatedConfig", &FaultMatrix::RunTruncatedConfig, 0, kDefaultWatchdog},
    {"TruncatedConfigDecodeThread", &FaultMatrix::RunTruncatedConfig, 1, kDefaultWatchdog},
    {"RefusedLogins", &FaultMatrix::RunRefusedLogins, 0, kFastWatchdog},
    {"RefusedLoginsDecodeThread", &FaultMatrix::RunRefusedLogins, 1, kFastWatchdog},
};

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& p) { return p.param.name; });

// Init, connect and free, over and over: after a warm-up (the library's process-wide
// threads start, the allocator settles) the process holds not one descriptor or thread
// more, and its resident memory grows by no more than a small bound.
TEST(SessionCycles, LeaveNoDescriptorThreadOrMemoryBehind) {
  sim::SimDevice device{sim::SimConfig{}};
  ASSERT_TRUE(device.Start()) << device.LastError();
  // The device's connection threads are gone once it counts no connection; the
  // library's are joined before KwNet_Free returns. Waited for all the same.
  auto settled = [&] {
    return device.WaitFor([](const auto& o) { return o.connectionsNow == 0; }, kPatience);
  };
  ASSERT_EQ(FailedCycles(device.Port(), 20), 0);
  ASSERT_TRUE(settled());
  const ProcessFigures warm = TakeFigures();
  constexpr int kCycles = 200;
  ASSERT_EQ(FailedCycles(device.Port(), kCycles), 0);
  ASSERT_TRUE(settled());
  const ProcessFigures end = SettledFigures(warm, kPatience);
  EXPECT_EQ(end.fds, warm.fds);
  EXPECT_EQ(end.threads, warm.threads);
  // The sanitizers keep freed memory in quarantine and shadow it: only a plain build
  // measures the library's own growth.
  if (kSanitizerSlowdown == 1) {
    EXPECT_LT(end.rssKiB - warm.rssKiB, 8 * 1024) << "KiB after " << kCycles << " cycles";
  }
}

}  // namespace
}  // namespace kw::test
