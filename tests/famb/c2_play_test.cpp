// The family-B session against the simulated device over loopback: the connect
// sequence on the wire, the configuration through the records, configuration writes,
// the read-time corrections, clock, colours, PTZ, alarms, frames, recording, the
// watchdog's reconnect and the simulator's faults.
#include "famb/c2_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "api/play_families.h"
#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "fama/records/video_cfg.h"
#include "platform/lib_clock.h"
#include "recfile/record_reader.h"
#include "sim_device_b.h"
#include "stream/frame_head.h"
#include "stream/le_bytes.h"
#include "support/sanitizer.h"
#include "support/wait_util.h"

namespace kw::famb {
namespace {

using namespace std::chrono_literals;
using kw::test::WaitUntil;

// What the session's hooks saw.
struct Seen {
  // The counters are atomic and the alarm list sits behind mu because the hooks write them while
  // the test body polls them through WaitUntil.
  std::atomic<int> video{0}, audio{0}, keyFrames{0};
  std::mutex mu;
  std::vector<std::pair<int, int>> alarms;  // type, channel
};
// The hooks are plain function pointers and cannot capture, so the fixture points this at its own
// Seen in SetUp and clears it in TearDown; each hook returns at once while it is null.
Seen* g_seen = nullptr;

// Reads the frame head over the given length and counts video frames, key frames among them, and
// audio frames by the head's Flag; a frame whose head does not read is not counted.
void OnFrame(IPlay*, const uint8_t* frame, int length, int) {
  const auto head = stream::TFrameHead::Read({frame, static_cast<std::size_t>(length)});
  if (!head || !g_seen) return;
  if (head->Flag == stream::kMarkerVideo) {
    ++g_seen->video;
    if (head->IsIFrame) ++g_seen->keyFrames;
  } else if (head->Flag == stream::kMarkerAudio) {
    ++g_seen->audio;
  }
}

// Keeps only type and channel, in arrival order; the time and the last argument are not looked at.
void OnAlarm(IPlay*, int type, double, int chl, int) {
  if (!g_seen) return;
  std::lock_guard lock(g_seen->mu);
  g_seen->alarms.emplace_back(type, chl);
}

class C2PlayTest : public ::testing::Test {
 protected:
  // Every session in these tests is made with this tuning, including the one the picture tests
  // create through the creator override; its second value grows by kSanitizerSlowdown.
  static constexpr fama::KwPlayTuning kFastWatchdog{50ms, 6 * kw::test::kSanitizerSlowdown};

  void SetUp() override { g_seen = &seen_; }
  // The session goes first, while its device still exists, and g_seen is cleared last, so a hook
  // that fires while the session winds down still finds live storage.
  void TearDown() override {
    play_.reset();
    device_.reset();
    g_seen = nullptr;
  }

  void StartDevice(sim::SimConfigB cfg = {}) {
    device_ = std::make_unique<sim::SimDeviceB>(std::move(cfg));
    ASSERT_TRUE(device_->Start()) << device_->LastError();
  }

  // Replaces any earlier session in play_, wires both hooks, and points the session at the
  // simulator on loopback with admin/admin; nothing is sent until Connect.
  TC2Play& MakePlay(fama::KwPlayTuning tuning = kFastWatchdog) {
    play_ = TC2Play::Create(0, tuning);
    play_->OnFrame = &OnFrame;
    play_->OnAlarm = &OnAlarm;
    ConnSettings s;
    s.user = "admin";
    s.password = "admin";
    s.svrIp = s.devIp = "127.0.0.1";
    s.dataPort = device_->Port();
    play_->SetConnSettings(s);
    return *play_;
  }

  // Reads a record's bytes straight from the session's cached configuration image at the record's
  // offset, so no request reaches the device.
  std::vector<uint8_t> Record(rec::RecordId id) {
    std::vector<uint8_t> b(rec::Info(id).size);
    EXPECT_TRUE(play_->CfgImage.Read(rec::Info(id).imageOffset, b));
    return b;
  }

  // A copy of every parameter request the device has seen, in order; tests compare its size before
  // and after a call to show whether anything went out.
  std::vector<sim::ParamRequestB> Params() { return device_->Observations().params; }

  Seen seen_;
  std::unique_ptr<sim::SimDeviceB> device_;
  std::shared_ptr<TC2Play> play_;
};

TEST_F(C2PlayTest, ConnectSequenceOnTheWire) {
  StartDevice();
  TC2Play& p = MakePlay();
  ASSERT_TRUE(p.Connect()) << p.LastError.load();
  EXPECT_TRUE(p.IsConnect);
  EXPECT_EQ(p.DevType, 12);
  EXPECT_EQ(p.UserRight, 3);
  // A full-size PAL picture arrives as one field.
  EXPECT_EQ(p.Width, 704);
  EXPECT_EQ(p.Height, 288);
  const auto obs = device_->Observations();
  EXPECT_EQ(obs.loginsAccepted, 1);
  EXPECT_EQ(obs.videoOpens, 1);
  EXPECT_EQ(obs.audioOpens, 1);
  ASSERT_EQ(obs.startSessions.size(), 1u);
  // The stream information and start, then the twelve blocks in their order, then the
  // clock for the offset; nothing was corrected, so nothing is stored.
  std::vector<std::pair<uint16_t, uint16_t>> seq;  // command, direction
  for (const auto& r : obs.params) seq.emplace_back(r.command, r.direction);
  // Direction 1 marks a write, as the Set test shows: one read of 102 and a write of 120, then the
  // twelve blocks read in kBlockTable order, then 119.
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {102, 0}, {120, 1}, {108, 0}, {146, 0}, {123, 0}, {109, 0}, {115, 0}, {117, 0},
      {272, 0}, {111, 0}, {114, 0}, {118, 0}, {110, 0}, {134, 0}, {119, 0}};
  EXPECT_EQ(seq, expected);
  // Stores count only when the session writes corrections back, which the next tests provoke.
  EXPECT_EQ(obs.stores, 0);
}

TEST_F(C2PlayTest, ConfigurationShowsThroughTheRecordsWithoutRequests) {
  StartDevice();
  TC2Play& p = MakePlay();
  ASSERT_TRUE(p.Connect());
  const std::size_t before = Params().size();
  std::vector<uint8_t> devInfo(rec::DevInfo::kSize), video(rec::VideoCfg::kSize);
  ASSERT_TRUE(p.Get_DevInfo(devInfo, false));
  ASSERT_TRUE(p.Get_VideoCfg(video, 0, false));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(devInfo.data())), "Morvalqen");
  EXPECT_EQ(stream::LoadLE<int32_t>(devInfo, rec::DevInfo::kDevType), 12);
  EXPECT_EQ(stream::LoadLE<int32_t>(devInfo, rec::DevInfo::kChannels), 1);
  EXPECT_EQ(stream::LoadLE<int32_t>(video, rec::VideoCfg::kCodec), 2);
  // The record reads above came from the image filled at connect.
  EXPECT_EQ(Params().size(), before);  // nothing sent
  // Channels other than 0 are refused.
  EXPECT_FALSE(p.Get_VideoCfg(video, 1, false));
  EXPECT_FALSE(p.Set_VideoCfg(video, 1, false));
  EXPECT_EQ(Params().size(), before);
}

TEST_F(C2PlayTest, EverySetWritesTheTwelveBlocksAndStores) {
  StartDevice();
  TC2Play& p = MakePlay();
  ASSERT_TRUE(p.Connect());
  std::vector<uint8_t> video(rec::VideoCfg::kSize);
  ASSERT_TRUE(p.Get_VideoCfg(video, 0, false));
  const char title[] = "gate";
  std::fill(video.begin() + rec::VideoCfg::kTitle,
            video.begin() + rec::VideoCfg::kTitle + rec::VideoCfg::kTitleWidth, 0);
  std::copy(title, title + 4, video.begin() + rec::VideoCfg::kTitle);
  video[rec::VideoCfg::kTitleOsd + rec::OsdItem::kShow] = 1;
  const std::size_t before = Params().size();
  ASSERT_TRUE(p.Set_VideoCfg(video, 0, false)) << p.LastError.load();
  const auto after = Params();
  // Thirteen requests: one write per block of the table, in the table's own order, followed by
  // command 125.
  ASSERT_EQ(after.size(), before + 13);
  const uint16_t order[] = {108, 146, 123, 109, 115, 117, 272, 111, 114, 118, 110, 134, 125};
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(after[before + i].command, order[i]) << i;
    EXPECT_EQ(after[before + i].direction, 1) << i;
  }
  EXPECT_EQ(device_->Observations().stores, 1);
  // The device holds the title, and the record reads back as set.
  const auto osd = device_->Block(115);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(osd.data() + 8)), "gate");
  std::vector<uint8_t> back(rec::VideoCfg::kSize);
  ASSERT_TRUE(p.Get_VideoCfg(back, 0, false));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data() + rec::VideoCfg::kTitle)),
            "gate");
}

TEST_F(C2PlayTest, ReadTimeCorrectionsAreWrittenBackAndStored) {
  sim::SimConfigB cfg;
  // TC2Encode 24 beyond 25, and motion detection on with an area whose bottom is 0.
  cfg.seedJson = R"({"blocks":[{"command":109,"offset":24,"hex":"1e000000"},
                               {"command":111,"offset":0,"hex":"01"},
                               {"command":111,"offset":438,"hex":"0000"}]})";
  StartDevice(cfg);
  TC2Play& p = MakePlay();
  ASSERT_TRUE(p.Connect());
  // The correction happened during Connect: the value beyond 25 is written back as 25 and stored
  // once.
  EXPECT_EQ(stream::LoadLE<int32_t>(device_->Block(109), 24), 25);
  EXPECT_EQ(device_->Block(111)[0], 0);  // detection switched off on the device
  EXPECT_EQ(device_->Observations().stores, 1);
  // The next configuration write keeps it off.
  std::vector<uint8_t> net(rec::Info(rec::RecordId::NetCfg).size);
  ASSERT_TRUE(p.Get_NetCfg(net, false));
  ASSERT_TRUE(p.Set_NetCfg(net, false));
  EXPECT_EQ(device_->Block(111)[0], 0);
  // The cached VideoCfg record carries the corrected 25, so a later Set sends the corrected value
  // and not the seeded one.
  EXPECT_EQ(
      stream::LoadLE<int32_t>(Record(rec::RecordId::VideoCfg), rec::VideoCfg::kIFrameInterval), 25);
}

TEST_F(C2PlayTest, ClockColoursPtzAndAlarms) {
  StartDevice();
  device_->SetClockOffset(3600);
  TC2Play& p = MakePlay();
  ASSERT_TRUE(p.Connect());
  // The offset measured at connect answers later questions without a request.
  const std::size_t before = Params().size();
  const double dev = p.GetDevTime();
  // GetDevTime counts in days like LibNow, so the difference times 86400 gives seconds: a
  // 3600-second offset must read within 3595 to 3605.
  EXPECT_NEAR((dev - LibNow()) * 86400, 3600, 5);
  EXPECT_EQ(Params().size(), before);

  ASSERT_TRUE(p.Set_Colors(0, 10, 20, 40, 30));  // brightness, contrast, hue, saturation
  const auto colour = device_->Block(117);
  // The block keeps brightness, contrast, saturation, hue, so hue 40 and saturation 30 arrive as
  // 10, 20, 30, 40; Get_Colors turns them back.
  EXPECT_EQ(colour, (std::vector<uint8_t>{10, 20, 30, 40}));  // saturation before hue
  uint8_t b = 0, c = 0, h = 0, s = 0;
  ASSERT_TRUE(p.Get_Colors(0, &b, &c, &h, &s));
  EXPECT_EQ(std::vector<int>({b, c, h, s}), std::vector<int>({10, 20, 40, 30}));
  // The cached record follows, so the next configuration write keeps the new colours.
  const auto video = Record(rec::RecordId::VideoCfg);
  // Bytes 28 to 31 of the cached VideoCfg record hold brightness, contrast, hue, saturation.
  EXPECT_EQ(std::vector<int>(video.begin() + 28, video.begin() + 32),
            std::vector<int>({10, 20, 40, 30}));

  // Only the set-point call sends anything, so the device sees exactly one PTZ request; it arrives
  // as action 11.
  EXPECT_TRUE(p.PTZControl(PTZ_SetPoint, 0, 0, 7, 0, 0));
  EXPECT_FALSE(p.PTZControl(PTZ_LeftUp, 0, 0, 0, 0, 0));  // no code: nothing sent
  // The device records PTZ requests on its own side, so the test waits for them rather than
  // reading at once.
  ASSERT_TRUE(device_->WaitFor([](const auto& o) { return o.ptz.size() == 1; }, 5s));
  EXPECT_EQ(device_->Observations().ptz[0].action, 11);

  // Kind 4 reaches the hook as Alm_DigitalInput and kind 7 as Alm_VideoBlind, both on channel 0;
  // kind 6 never reaches it, so two entries end the wait.
  EXPECT_EQ(device_->PushAlarm(4), 1);
  EXPECT_EQ(device_->PushAlarm(6), 1);  // not a kind of the table: ignored
  EXPECT_EQ(device_->PushAlarm(7), 1);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard lock(seen_.mu);
    return seen_.alarms.size() >= 2;
  }));
  std::lock_guard lock(seen_.mu);
  EXPECT_EQ(seen_.alarms,
            (std::vector<std::pair<int, int>>{{Alm_DigitalInput, 0}, {Alm_VideoBlind, 0}}));
}

TEST_F(C2PlayTest, FramesOfBothStreamsReachTheHookAndOneRecording) {
  StartDevice();
  TC2Play& p = MakePlay();
  // The process id keeps parallel runs from sharing a folder, and RecDeviceFolder false puts the
  // files directly in it, so one recording means one entry.
  const auto folder =
      std::filesystem::temp_directory_path() / ("c2play_rec_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  p.Path_Nml.Set(folder.string() + "/");
  p.RecDeviceFolder = false;
  ASSERT_TRUE(p.Connect());
  ASSERT_TRUE(p.Play());
  ASSERT_TRUE(WaitUntil([&] { return seen_.keyFrames > 0 && seen_.audio > 0; }));
  ASSERT_TRUE(p.StartNmlRec(0));
  // There is only channel 0, so channel 1 cannot record.
  EXPECT_FALSE(p.StartNmlRec(1));
  const int videoAtStart = seen_.video;
  // Sixty more video frames give the file enough to check counts against.
  ASSERT_TRUE(WaitUntil([&] { return seen_.video > videoAtStart + 60; }));
  ASSERT_TRUE(p.StopNmlRec(0));
  // One file with video and audio frames, all whole.
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  recfile::RecordReader reader;
  ASSERT_EQ(reader.Open(files[0].string()), recfile::OpenResult::kOk) << files[0];
  int video = 0, audio = 0;
  bool firstVideoIsKey = false;
  recfile::RecordFrame f;
  recfile::ReadResult r;
  while ((r = reader.Next(f)) == recfile::ReadResult::kFrame) {
    if (video == 0 && f.IsVideo()) firstVideoIsKey = f.IsKey();
    video += f.IsVideo();
    audio += f.IsAudio();
  }
  // The recording starts at a key frame (the first comes within a second).
  EXPECT_TRUE(firstVideoIsKey);
  EXPECT_EQ(reader.Header().DevType(), 12);
  // kEnd means the loop stopped at a clean end; anything else is damage, named by DamageText.
  EXPECT_EQ(r, recfile::ReadResult::kEnd) << recfile::DamageText(reader.LastDamage());
  EXPECT_GT(video, 30);
  EXPECT_GT(audio, 40);
  std::filesystem::remove_all(folder);
}

TEST_F(C2PlayTest, AQuietStreamLeadsToAReconnect) {
  StartDevice();
  TC2Play& p = MakePlay();
  ASSERT_TRUE(p.Connect());
  ASSERT_TRUE(WaitUntil([&] { return seen_.video > 5; }));
  sim::SimFaultsB f;
  f.stallStreams = true;
  device_->SetFaults(f);
  // A stalled stream must bring the watchdog to log in again within 20 seconds; lifting the faults
  // then lets frames flow on the new connection.
  ASSERT_TRUE(device_->WaitFor([](const auto& o) { return o.loginsAccepted >= 2; }, 20s));
  device_->SetFaults({});
  const int seen = seen_.video;
  EXPECT_TRUE(WaitUntil([&] { return seen_.video > seen + 5; }));
  // The reconnect is counted as a lost connection.
  EXPECT_GE(p.ConnLosses, 1);
}

// Each fault of the device gives a clear failure of the connect.
TEST_F(C2PlayTest, DeviceFaultsFailTheConnectWithTheirCause) {
  struct Case {
    const char* name;
    sim::SimFaultsB faults;
    PlayError error;
  };
  sim::SimFaultsB split, refuse, param, cut;
  split.splitLoginAnswer = true;
  refuse.refuseLogin = true;
  param.refuseParam = true;
  cut.cutBlockReplies = 1;
  // Each case pairs a simulator fault with the PlayError the failed Connect must leave in
  // LastError.
  const Case cases[] = {{"split login answer", split, PlayError::NotADevice},
                        {"login refused", refuse, PlayError::LoginRefused},
                        {"parameter port refused", param, PlayError::Failed},
                        {"block cut short", cut, PlayError::Failed}};
  StartDevice();
  for (const Case& c : cases) {
    // Faults are set before the session exists so they hit its very first connect.
    device_->SetFaults(c.faults);
    TC2Play& p = MakePlay();
    // Without this the session would try again and the failure could be hidden by a later success.
    p.AutoReConn = false;
    EXPECT_FALSE(p.Connect()) << c.name;
    EXPECT_EQ(p.LastError, static_cast<int>(c.error)) << c.name;
    EXPECT_FALSE(p.IsConnect) << c.name;
    // Ends this session before the next case changes the faults.
    play_.reset();
  }
}

TEST_F(C2PlayTest, BadFrameHeadersAreSkipped) {
  StartDevice();
  TC2Play& p = MakePlay();
  ASSERT_TRUE(p.Connect());
  ASSERT_TRUE(WaitUntil([&] { return seen_.video > 3; }));
  sim::SimFaultsB f;
  f.badFrameMagic = 2;
  f.badFrameLength = 2;
  device_->SetFaults(f);
  const int seen = seen_.video;
  // Twenty more frames after the bad heads show the stream goes on past them without a reconnect.
  EXPECT_TRUE(WaitUntil([&] { return seen_.video > seen + 20; }));
  EXPECT_TRUE(p.IsConnect);
}

}  // namespace
}  // namespace kw::famb

namespace kw::famb {
namespace {

// Share of pixels of a window that are not black.
double LitShare(int wnd, int w, int h) {
  // Four bytes per pixel with a row stride of w * 4; a pixel counts as lit when any of its first
  // three bytes exceeds 16.
  std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  // A failed read counts as nothing lit, so a wait on it just keeps polling.
  if (!KwWnd_ReadPixels(wnd, px.data(), w * 4)) return 0;
  std::size_t lit = 0;
  for (std::size_t i = 0; i < px.size(); i += 4) lit += (px[i] | px[i + 1] | px[i + 2]) > 16;
  return static_cast<double>(lit) / (static_cast<double>(w) * h);
}

// Pictures through the C interface, decoded on the receive thread and on a decode
// thread.
class C2PlayPictureTest : public C2PlayTest, public ::testing::WithParamInterface<int> {
 protected:
  // Frees the library handle and the window before the base resets the session and the device.
  void TearDown() override {
    if (handle_) KwNet_Free(handle_);
    if (wnd_) KwWnd_Destroy(wnd_);
    C2PlayTest::TearDown();
  }
  // 0 means not created, so TearDown skips it.
  int handle_ = 0;
  int wnd_ = 0;
};

TEST_P(C2PlayPictureTest, PicturesAppearInTheWindowAndSnapshotsAreTaken) {
  StartDevice();
  // The override makes KwNet_Init create a TC2Play with the fast watchdog; it is cleared before
  // the result is checked so a failed Init cannot leave it in place.
  api::SetPlayCreatorOverride([](int, int dt) -> std::shared_ptr<TPlay> {
    return TC2Play::Create(dt, C2PlayTest::kFastWatchdog);
  });
  // The parameter, 0 or 1, picks the decode mode, giving one run per mode.
  const int ok = KwNet_Init(&handle_, 12, GetParam());
  api::SetPlayCreatorOverride(nullptr);
  ASSERT_EQ(ok, 1);
  constexpr int kW = 704, kH = 288;
  wnd_ = KwWnd_Create(kW, kH, nullptr, 0);
  TxDspInfo info{wnd_, 0, {0, 0, kW, kH}};
  ASSERT_EQ(KwNet_AddDspInfo(handle_, &info), 1);
  ASSERT_EQ(
      KwNet_Connect(handle_, "admin", "admin", "127.0.0.1", "127.0.0.1", device_->Port(), 3000), 1);
  ASSERT_EQ(KwNet_Play(handle_, 1, 1, 0), 1);
  // Over 30 percent lit: for 704 x 288 that is more than 60825 pixels not black.
  EXPECT_TRUE(WaitUntil([&] { return LitShare(wnd_, kW, kH) > 0.3; })) << LitShare(wnd_, kW, kH);
  // The size follows the decoded pictures: the simulator sends whole 704 x 576 frames
  // where the stream information's size counted one field.
  int w = 0, h = 0;
  // The height reads 576, twice the 288 Connect reported, because it now comes from the decoded
  // pictures.
  EXPECT_EQ(KwNet_GetResolution(handle_, &w, &h), 1);
  EXPECT_EQ(w, 704);
  EXPECT_EQ(h, 576);
  const auto jpg =
      std::filesystem::temp_directory_path() /
      ("c2play_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()) + ".jpg");
  std::filesystem::remove(jpg);
  EXPECT_EQ(KwNet_SaveToJpg(handle_, 0, jpg.c_str()), 1);
  // Over 1000 bytes shows a real picture was encoded, not an empty file.
  EXPECT_GT(std::filesystem::file_size(jpg), 1000u);
  std::filesystem::remove(jpg);
  EXPECT_EQ(KwNet_SaveToJpg(handle_, 1, nullptr), 0);  // no channel 1
}

// Runs the picture test once per decode mode.
INSTANTIATE_TEST_SUITE_P(DecodeModes, C2PlayPictureTest, ::testing::Values(0, 1));

// A recording goes on in a new file after the watchdog's reconnect.
TEST_F(C2PlayTest, RecordingResumesAfterAReconnect) {
  StartDevice();
  TC2Play& p = MakePlay();
  const auto folder =
      std::filesystem::temp_directory_path() / ("c2play_resume_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  p.Path_Nml.Set(folder.string() + "/");
  p.RecDeviceFolder = false;
  ASSERT_TRUE(p.Connect());
  ASSERT_TRUE(p.Play());
  ASSERT_TRUE(WaitUntil([&] { return seen_.keyFrames > 0; }));
  ASSERT_TRUE(p.StartNmlRec(0));
  int mark = seen_.video;
  ASSERT_TRUE(WaitUntil([&] { return seen_.video > mark + 30; }));
  sim::SimFaultsB stall;
  stall.stallStreams = true;
  device_->SetFaults(stall);
  ASSERT_TRUE(device_->WaitFor([](const auto& o) { return o.loginsAccepted >= 2; }, 20s));
  device_->SetFaults({});
  mark = seen_.video;
  ASSERT_TRUE(WaitUntil([&] { return seen_.video > mark + 60; }));
  // The recording is still on after the reconnect; the session reopened it by itself.
  EXPECT_TRUE(p.IsNmlRec(0));
  ASSERT_TRUE(p.StopNmlRec(0));
  // Two files at least; the last starts at a key frame and holds frames after the
  // reconnect.
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
  // The file written last is the one after the reconnect.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
  });
  // The stall ends the first file, so there must be at least one more after it.
  ASSERT_GE(files.size(), 2u);
  recfile::RecordReader reader;
  ASSERT_EQ(reader.Open(files.back().string()), recfile::OpenResult::kOk);
  recfile::RecordFrame f;
  int video = 0;
  bool firstIsKey = false;
  while (reader.Next(f) == recfile::ReadResult::kFrame)
    if (f.IsVideo() && video++ == 0) firstIsKey = f.IsKey();
  // The resumed file must also open at a key frame.
  EXPECT_TRUE(firstIsKey);
  EXPECT_GT(video, 10);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kw::famb
