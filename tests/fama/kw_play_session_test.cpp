// Family-A sessions against the simulated device: connect, play, frames, alarms, loss
// of a connection, the silent-device watchdog and the per-second counters.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "fama/records/catalogue.h"
#include "kw_play_fixture.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"

namespace kw::test {
namespace {

// Each accepted type is checked for its channel count and for the defaults a new object carries
// (5000 connect time-out, automatic reconnect on, audio mask 1, not connected), then freed at once
// so the next case starts from a fresh handle.
TEST_F(KwPlayTest, CreatesFamilyAForItsTypesWithTheirChannelCounts) {
  struct Case {
    int type;
    int channels;
  };
  for (const Case c : {Case{11, 1}, Case{13, 4}, Case{14, 1}}) {
    int h = 0;
    ASSERT_EQ(KwNet_Init(&h, c.type, 0), 1) << c.type;
    // A reference dynamic_cast throws std::bad_cast when the stored object is not a TKwPlay, so a
    // wrong family fails the test with an exception.
    auto& p = dynamic_cast<fama::TKwPlay&>(*PlayHandles().Find(h));
    EXPECT_EQ(p.ChannelCount(), c.channels) << c.type;
    EXPECT_EQ(p.DevType, c.type);
    EXPECT_EQ(p.ConnTimeOut, 5000);
    EXPECT_TRUE(p.AutoReConn);
    EXPECT_EQ(p.AudioPlayMask, 1u);
    EXPECT_EQ(KwNet_IsConnect(h), 0);
    EXPECT_EQ(KwNet_Free(h), 1);
  }
  // h starts at 7 so that the check below shows that a refused Init writes 0 into the handle
  // rather than leaving it as it was.
  for (int type : {10, 15}) {
    int h = 7;
    EXPECT_EQ(KwNet_Init(&h, type, 0), 0);
    EXPECT_EQ(h, 0);
  }
}

// Holds every message the application window receives, in arrival order: message and wParam in
// seen, lParam at the same index in lParams; the mutex guards both vectors, which Proc fills while
// the test reads them.
struct Notices {
  std::mutex mu;
  std::vector<std::pair<unsigned, int>> seen;  // message, wParam
  std::vector<int> lParams;
  static void Proc(int, unsigned msg, int wParam, int lParam, int);
};
Notices g_notices;
// Proc ignores the user value it was created with and reaches the data only through the global
// g_notices.
void Notices::Proc(int, unsigned msg, int wParam, int lParam, int) {
  std::lock_guard lock(g_notices.mu);
  g_notices.seen.push_back({msg, wParam});
  g_notices.lParams.push_back(lParam);
}

TEST_F(KwPlayTest, ConnectAndPlayDeliverFramesAndNotices) {
  StartDevice();
  // The address of g_notices is passed as the window's user value, but Proc does not read it.
  const int app =
      KwWnd_Create(0, 0, &Notices::Proc, static_cast<int>(reinterpret_cast<intptr_t>(&g_notices)));
  ASSERT_GT(app, 0);
  Kw_SetAppWindow(app);
  const int h = Init(11);
  ASSERT_EQ(Connect(h), 1);
  EXPECT_EQ(KwNet_IsConnect(h), 1);
  EXPECT_EQ(Play(h).UserRight, 3);
  EXPECT_EQ(Play(h).DevType, 11);
  ASSERT_EQ(KwNet_Play(h, 1, 1, 0), 1);
  EXPECT_EQ(KwNet_IsPlay(h), 1);

  // Waits until at least one video key frame and one 1024-byte audio frame have arrived; only then
  // are all frames seen so far checked for channel 0, a positive length and a key flag of 0 or 1.
  ASSERT_TRUE(rec_.WaitFrames([](const auto& f) {
    bool key = false, audio = false;
    for (const auto& x : f) {
      key |= x.video && x.key == 1;
      audio |= !x.video && x.len == 1024;
    }
    return key && audio;
  }));
  for (const FrameSeen& f : rec_.Frames()) {
    EXPECT_EQ(f.chl, 0);
    EXPECT_GT(f.len, 0);
    EXPECT_TRUE(f.key == 0 || f.key == 1);
  }
  // Notices arrive asynchronously, so the test first waits for two; the first must be Connecting
  // and the second Connected, each with the session handle as wParam.
  ASSERT_TRUE(Eventually([] {
    std::lock_guard lock(g_notices.mu);
    return g_notices.seen.size() >= 2;
  }));
  {
    std::lock_guard lock(g_notices.mu);
    EXPECT_EQ(g_notices.seen[0], std::make_pair(fama::kNoticeConnecting, h));
    EXPECT_EQ(g_notices.seen[1], std::make_pair(fama::kNoticeConnected, h));
  }
  // The application window is unset before it is destroyed, so notices from the disconnect below
  // are not aimed at a destroyed window.
  Kw_SetAppWindow(0);
  KwWnd_Destroy(app);

  EXPECT_EQ(KwNet_DisConn(h), 1);
  EXPECT_EQ(KwNet_IsConnect(h), 0);
  EXPECT_EQ(KwNet_IsPlay(h), 0);
  // Disconnecting clears both the connected and playing states, and the device must see every
  // connection closed within 3 s.
  EXPECT_TRUE(device_->WaitFor([](const auto& o) { return o.connectionsNow == 0; }, 3s));
}

TEST_F(KwPlayTest, RefusedLoginFailsAndLeavesNothingOpen) {
  StartDevice();
  const int h = Init(11);
  // A wrong password makes Connect return 0; the device counts the refusal and no connection stays
  // open.
  EXPECT_EQ(Connect(h, "admin", "wrong"), 0);
  EXPECT_EQ(KwNet_IsConnect(h), 0);
  EXPECT_GE(device_->Observations().loginsRefused, 1);
  EXPECT_TRUE(device_->WaitFor([](const auto& o) { return o.connectionsNow == 0; }, 3s));

  // The stream login refused after the command login succeeded closes the command
  // connection too.
  sim::SimFaults faults;
  faults.refuseLogin = true;
  device_->SetFaults(faults);
  EXPECT_EQ(Connect(h), 0);
  // Waiting for zero open connections shows that the already logged-in command connection was
  // closed as well.
  EXPECT_TRUE(device_->WaitFor([](const auto& o) { return o.connectionsNow == 0; }, 3s));
}

TEST_F(KwPlayTest, ConnectFailsCleanlyWhenTheConfigurationCannotBeRead) {
  StartDevice();
  sim::SimFaults faults;
  // A truncated configuration block makes the configuration read fail, so Connect fails after the
  // logins.
  faults.truncateConfigBlock = true;
  device_->SetFaults(faults);
  const int h = Init(11);
  // The reason reaches the application's log receiver with no session lock held: a
  // receiver that has another thread call into the session (a disconnect takes the
  // session's lock) and waits for it does not block.
  static std::atomic<int> handle{0}, told{0};
  // These (with handle and told above) are static because the log callback is a capture-less
  // lambda passed as a plain function pointer and can reach only static storage; they are reset
  // before each use.
  static std::atomic<bool> blocked{false};
  static std::future<void> call;
  handle = h;
  told = 0;
  blocked = false;
  Kw_SetLogCallback(
      [](int, const char*, const char* text, int) {
        // Only the connect-failure message acts: a disconnect runs on another thread, and if it
        // has not finished within 5 s, blocked records that the receiver held up the session lock;
        // told counts the reports, which must be exactly one.
        if (std::string(text).find("connect failed") == std::string::npos) return;
        call = std::async(std::launch::async, [] { KwNet_DisConn(handle); });
        blocked = call.wait_for(5s) != std::future_status::ready;
        ++told;
      },
      4, 0);
  EXPECT_EQ(Connect(h), 0);
  Kw_SetLogCallback(nullptr, 2, 0);
  // call is valid only if the failure message arrived; waiting here keeps the async disconnect
  // from racing the checks and the reconnect below.
  if (call.valid()) call.wait();
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(blocked) << "the log receiver was called with the session lock held";
  EXPECT_EQ(KwNet_IsConnect(h), 0);
  device_->SetFaults({});
  // Once the fault is cleared, the same handle connects normally, so the failed attempt left no
  // state behind.
  EXPECT_EQ(Connect(h), 1);
}

TEST_F(KwPlayTest, FourChannelDeviceDeliversEveryChannel) {
  sim::SimConfig cfg;
  cfg.channels = 4;
  StartDevice(cfg);
  const int h = Init(13);
  ASSERT_EQ(Connect(h), 1);
  EXPECT_EQ(Play(h).DevType, 13);
  // Mask 0xF asks for channels 0 to 3; the wait ends only once video from each of the four has
  // been seen.
  ASSERT_EQ(KwNet_Play(h, 0xF, 0, 0), 1);
  ASSERT_TRUE(rec_.WaitFrames([](const auto& f) {
    std::array<bool, 4> seen{};
    for (const auto& x : f)
      if (x.video && x.chl >= 0 && x.chl < 4) seen[x.chl] = true;
    return std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
  }));
}

TEST_F(KwPlayTest, AlarmsOfTheFirstFourChannelsSetTheFlagAndCallTheHook) {
  sim::SimConfig cfg;
  cfg.channels = 4;
  StartDevice(cfg);
  const int h = Init(13);
  ASSERT_EQ(Connect(h), 1);
  ASSERT_EQ(KwNet_Play(h, 0xF, 0, 0), 1);

  device_->PushAlarm(2, 4, 1);  // beyond the alarm channels: nothing
  device_->PushAlarm(3, 3, 1);
  // The hook's single alarm arrives first; then the device reports both pushes sent, and the 100
  // ms pause gives the ignored alarm time to surface if it were delivered, so a count of one is
  // meaningful.
  ASSERT_TRUE(rec_.WaitAlarms(1));
  ASSERT_TRUE(device_->WaitFor([](const auto& o) { return o.alarms >= 2; }, 3s));
  std::this_thread::sleep_for(100ms);
  const auto alarms = rec_.Alarms();
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].chl, 3);
  EXPECT_EQ(alarms[0].type, 3);
  // The hook's time stamp must lie within 5 seconds of the library's clock.
  EXPECT_NEAR(alarms[0].time, static_cast<double>(Kw_GetTime()), 5.0);
  fama::TKwPlay& p = Play(h);
  EXPECT_TRUE(p.IsAlarm(3));
  EXPECT_FALSE(p.IsAlarm(4));
  EXPECT_FALSE(p.IsAlarm(0));
  // IsAlarm(-1) asks whether any channel is in alarm; channel 4 is beyond the alarm channels and
  // channel 0 never had one.
  EXPECT_TRUE(p.IsAlarm(-1));

  // The device's "cleared" notice, and the client's own clear.
  device_->PushAlarmCleared(3);
  // The device's cleared notice arrives asynchronously, so the flag for channel 3 is polled until
  // it drops.
  EXPECT_TRUE(Eventually([&] { return !p.IsAlarm(3); }));
  device_->PushAlarm(1, 1, 1);
  ASSERT_TRUE(Eventually([&] { return p.IsAlarm(1); }));
  // ClearAlarm takes effect before it returns: the flag is false immediately, and with channel 3
  // already cleared, no channel reports an alarm.
  EXPECT_EQ(KwNet_ClearAlarm(h, 1), 1);
  EXPECT_FALSE(p.IsAlarm(1));
  EXPECT_FALSE(p.IsAlarm(-1));
}

TEST_F(KwPlayTest, PeerClosingDisconnectsAndTheWatchdogReconnects) {
  StartDevice();
  const int h = Init(11);
  ASSERT_EQ(Connect(h), 1);
  ASSERT_EQ(KwNet_Play(h, 1, 0, 0), 1);

  // Without the watchdog the session stays down.
  KwNet_SetAutoReConn(h, 0);
  const int before = Logins();
  // The peer drops every connection; the 600 ms pause with no new login shows that nothing
  // reconnects while automatic reconnect is off.
  device_->DropConnections();
  ASSERT_TRUE(Eventually([&] { return KwNet_IsConnect(h) == 0; }));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(KwNet_IsConnect(h), 0);
  EXPECT_EQ(Logins(), before);

  // With it, the session comes back and plays again.
  KwNet_SetAutoReConn(h, 1);
  ASSERT_TRUE(Eventually([&] { return KwNet_IsConnect(h) == 1; }));
  // One reconnect adds two accepted logins, matching the command and stream logins seen in the
  // refused-login test.
  EXPECT_EQ(Logins(), before + 2);
  const std::size_t seen = rec_.Frames().size();
  // Playing resumes by itself: more than 10 new frames within 5 s.
  EXPECT_TRUE(rec_.WaitFrames([&](const auto& f) { return f.size() > seen + 10; }, 5s));
}

TEST_F(KwPlayTest, SilentDeviceIsReconnectedButHeartbeatsAloneKeepTheSession) {
  sim::SimConfig cfg;
  cfg.heartbeatMs = 100;
  cfg.keepAliveMs = 0;
  StartDevice(cfg);
  const int h = Init(11);
  ASSERT_EQ(Connect(h), 1);
  ASSERT_EQ(KwNet_Play(h, 1, 0, 0), 1);
  const int before = Logins();

  sim::SimFaults faults;
  faults.stopFrames = true;  // heartbeats every 100 ms, silence limit 350 ms (plain build)
  device_->SetFaults(faults);
  // 1.5 s covers several silence limits, yet heartbeats alone keep the session: no new login and
  // still connected.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Logins(), before);
  EXPECT_EQ(KwNet_IsConnect(h), 1);

  // With keep-alives stopped as well, the watchdog must reconnect, which shows as two more
  // accepted logins.
  faults.stopKeepAlive = true;
  device_->SetFaults(faults);
  EXPECT_TRUE(device_->WaitFor([&](const auto& o) { return o.loginsAccepted >= before + 2; }, 5s));
  EXPECT_TRUE(Eventually([&] { return KwNet_IsConnect(h) == 1; }));
  // The reconnected session asked for the streams again.
  EXPECT_TRUE(device_->WaitFor([](const auto& o) { return o.plays.size() >= 2; }, 3s));
}

TEST_F(KwPlayTest, GarbageAndOversizedUnitsAreSkippedAndFramesGoOn) {
  StartDevice();
  const int h = Init(11);
  ASSERT_EQ(Connect(h), 1);
  ASSERT_EQ(KwNet_Play(h, 1, 0, 0), 1);
  ASSERT_TRUE(rec_.WaitFrames([](const auto& f) { return !f.empty(); }));
  sim::SimFaults faults;
  faults.unknownMarkerUnits = 5;
  faults.oversizedUnits = 2;
  device_->SetFaults(faults);
  const std::size_t seen = rec_.VideoCount();
  // Twenty more video frames after the bad units show that the parser skipped them without losing
  // its place in the stream.
  EXPECT_TRUE(rec_.WaitFrames(
      [&](const auto& f) {
        std::size_t n = 0;
        for (const auto& x : f) n += x.video;
        return n > seen + 20;
      },
      8s));
  EXPECT_EQ(KwNet_IsConnect(h), 1);
  // The fault counters reaching 0 show that the device actually sent every injected unit.
  EXPECT_EQ(device_->Faults().unknownMarkerUnits, 0);
  EXPECT_EQ(device_->Faults().oversizedUnits, 0);
}

TEST_F(KwPlayTest, ChannelRateFollowsTheBytesOfTheLastSecond) {
  StartDevice();
  const int h = Init(11, 0, fama::KwPlayTuning{});  // one-second ticks
  ASSERT_EQ(Connect(h), 1);
  fama::TKwPlay& p = Play(h);
  // The rate is 0 before anything plays.
  EXPECT_EQ(p.GetChlRate(0), 0);
  ASSERT_EQ(KwNet_Play(h, 1, 0, 0), 1);
  ASSERT_TRUE(rec_.WaitFrames([](const auto& f) { return !f.empty(); }));
  std::this_thread::sleep_for(3s);
  // Payload bytes of the video frames the hook saw, per second, against the counter.
  const auto frames = rec_.Frames();
  long long bytes = 0;
  for (const auto& f : frames) bytes += f.video ? f.len : 0;
  // bytes covers everything the hook saw since play began, so it is only roughly three seconds'
  // worth; the counter, in thousands of bytes, gets a factor-3 margin either way: 90000 bytes
  // gives 30000 per second and bounds of 10 to 90.
  const double perSecond = bytes / 3.0;
  const int rate = p.GetChlRate(0);
  EXPECT_GT(rate, 0);
  EXPECT_GT(rate, perSecond / 1000 / 3);
  EXPECT_LT(rate, perSecond / 1000 * 3);
  // A one-channel device's total equals its only channel's rate; channel 1 does not exist and
  // reads 0.
  EXPECT_EQ(p.GetTotalRate(), rate);
  EXPECT_EQ(p.GetChlRate(1), 0);  // no such channel
}

TEST_F(KwPlayTest, StateFileHoldsTheKeysInOrder) {
  StartDevice();
  const std::string data = ::testing::TempDir() + "kwplay_state_" + std::to_string(getpid());
  // XDG_DATA_HOME moves the data folder into the test's temporary directory; it is unset again
  // only after the file has been loaded.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const int h = Init(11);
  ASSERT_EQ(Connect(h), 1);
  KwNet_SetRecPath(h, "/tmp/nml", "/tmp/alm", "/tmp/snap");
  // KwNet_Debug writes the object's state file, whose name is built from the device address and
  // port.
  ASSERT_EQ(KwNet_Debug(h), 1);
  const std::string path = Play(h).StateFilePath();
  EXPECT_EQ(path, DataFolder() + "127.0.0.1_" + std::to_string(device_->Port()) + ".ini");
  const auto ini = IniFile::Load(path);
  unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(ini.has_value());
  const auto sections = ini->Sections();
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].size(), 15u);  // yyyymmdd_hhnnss
  // The keys must appear in exactly this order, one section named by the write time.
  const std::vector<std::string> expected = {"Rec_NmlTimeLen",
                                             "Rec_AlmTimeLen",
                                             "Rec_AlmPrevTimeLen",
                                             "skt_cmd.SktHandle",
                                             "skt_av.SktHandle",
                                             "skt_cmd.IsConn",
                                             "skt_av.IsConn",
                                             "VideoChlMask",
                                             "AudioChlMask",
                                             "SubVideoChlMask",
                                             "RecNmlLst[0].Handle",
                                             "RecNmlLst[0].Lock",
                                             "RecAlmLst[0].Handle",
                                             "RecAlmLst[0].Lock",
                                             "IsNmlRec()",
                                             "IsAlmRec()",
                                             "IsAlarm()",
                                             "Timer.Interval",
                                             "Timer.Enabled",
                                             "IsConnect",
                                             "IsPlay",
                                             "Path_Nml",
                                             "Path_Alm",
                                             "Path_Snapshot",
                                             "AutoReConn"};
  EXPECT_EQ(ini->Keys(sections[0]), expected);
  // 600 is the normal recording length in force when no length has been set.
  EXPECT_EQ(ini->Read(sections[0], "Rec_NmlTimeLen"), "600");
  EXPECT_EQ(ini->Read(sections[0], "skt_cmd.IsConn"), "1");
  EXPECT_EQ(ini->Read(sections[0], "IsConnect"), "1");
  EXPECT_EQ(ini->Read(sections[0], "Timer.Interval"), "50");
  EXPECT_EQ(ini->Read(sections[0], "Path_Alm"), "/tmp/alm");
  EXPECT_EQ(ini->Read(sections[0], "AutoReConn"), "1");
}

TEST_F(KwPlayTest, ConfigurationSlotsRefreshTheObjectsImage) {
  StartDevice();
  const int h = Init(11);
  ASSERT_EQ(Connect(h), 1);
  fama::TKwPlay& p = Play(h);
  // The 148-byte video record is read from the device, edited at offset 56 and written back.
  std::array<uint8_t, 148> video{};
  ASSERT_EQ(KwNet_Get_VideoCfg(h, video.data(), 0), 1);
  const char title[] = "Gate camera";
  // std::end(title) includes the terminating null, so the field read back as a C string is exactly
  // the title.
  std::copy(std::begin(title), std::end(title), video.begin() + 56);
  ASSERT_EQ(KwNet_Set_VideoCfg(h, video.data(), 0), 1);
  std::array<uint8_t, 148> copy{};
  // After a successful set, the object's own configuration image at channel 0's video record holds
  // the new title.
  p.CfgImage.Read(rec::ImageOffset(rec::RecordId::VideoCfg, 0), copy);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.data() + 56)), "Gate camera");

  // Serial data goes out as a command packet; an upload reaches the device whole.
  std::vector<uint8_t> serial(100);
  // i * 7 wraps at 256, giving distinct bytes, so any reordering or loss shows in the comparison.
  for (std::size_t i = 0; i < serial.size(); ++i) serial[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(KwNet_SerialTranslate(h, serial.data(), 100), 1);
  EXPECT_TRUE(device_->WaitFor([&](const auto& o) { return o.lastSerial == serial; }, 3s));
  const std::vector<uint8_t> tooLong(101, 0x11);  // refused by the family, not cut
  EXPECT_EQ(KwNet_SerialTranslate(h, tooLong.data(), 101), 0);
  // No data is nothing to pass on: refused, and no packet goes out.
  const std::size_t commandsBefore = device_->Observations().commands.size();
  EXPECT_EQ(KwNet_SerialTranslate(h, nullptr, 0), 0);
  EXPECT_EQ(KwNet_SerialTranslate(h, serial.data(), 0), 0);
  EXPECT_EQ(device_->Observations().commands.size(), commandsBefore);

  const std::string file = ::testing::TempDir() + "kwplay_upload.bin";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(20000, 0x5A);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Type 2 sends the file to /img.bin on the device; the check waits for the upload to end and
  // compares the full 20000-byte size.
  EXPECT_EQ(KwNet_UploadFile(h, file.c_str(), 2), 1);
  ASSERT_TRUE(
      device_->WaitFor([](const auto& o) { return !o.uploads.empty() && o.uploads[0].ended; }, 3s));
  const auto up = device_->Observations().uploads[0];
  EXPECT_EQ(up.remotePath, "/img.bin");
  EXPECT_EQ(up.data.size(), 20000u);
  // A null path is refused.
  EXPECT_EQ(KwNet_UploadFile(h, nullptr, 2), 0);
}

}  // namespace
}  // namespace kw::test
