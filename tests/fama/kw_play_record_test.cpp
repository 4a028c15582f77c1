// Recording a live family-A session against the simulated device: the files hold every
// frame that arrived once, in order, across cuts; a stalled stream that comes back goes
// on in the next file; an alarm recording begins with its pre-alarm frames and ends by
// itself; a recording that got no frame leaves no file; starts that cannot record are
// refused.
#include <filesystem>

#include "fama/kw_play_fixture.h"
#include "platform/util_temp_dir.h"
#include "recfile/recorder_fixture.h"

namespace kw::test {
namespace {

using recfile::testing::ReadAll;
using recfile::testing::RecordFiles;

class KwPlayRecordTest : public KwPlayTest {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kwrecXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl + "/";
  }
  void TearDown() override {
    KwPlayTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  // A session playing channel 0; the times are set before the connect, which sizes the
  // pre-alarm cache.
  int Playing(int nmlSeconds, int preAlarmSeconds = 0, int alarmSeconds = 10,
              fama::KwPlayTuning tuning = kFastWatchdog) {
    const int h = Init(11, 0, tuning);
    EXPECT_EQ(KwNet_SetRecPath(h, (dir_ + "nml").c_str(), (dir_ + "alm").c_str(),
                               (dir_ + "snap").c_str()),
              1);
    EXPECT_EQ(KwNet_SetRecTimeLen(h, nmlSeconds, preAlarmSeconds, alarmSeconds), 1);
    EXPECT_EQ(Connect(h), 1);
    EXPECT_EQ(KwNet_Play(h, 1, 1, 0), 1);
    return h;
  }
  // The frames of the files in order, as (video, payload length, key) like the hook sees
  // them.
  static std::vector<std::tuple<bool, int, int>> FileFrames(const std::vector<std::string>& files) {
    std::vector<std::tuple<bool, int, int>> out;
    for (const auto& f : files)
      for (const auto& fr : ReadAll(f).frames)
        out.emplace_back(fr.IsVideo(), static_cast<int>(fr.Payload().size()),
                         fr.head.IsIFrame ? 1 : 0);
    return out;
  }
  // Where recorded begins in the hook's frames as one unbroken run; npos when it does
  // not appear there.
  std::size_t RunStart(const std::vector<std::tuple<bool, int, int>>& recorded) {
    const auto seen = rec_.Frames();
    std::vector<std::tuple<bool, int, int>> hook;
    for (const auto& f : seen) hook.emplace_back(f.video, f.len, f.key ? 1 : 0);
    const auto at = std::search(hook.begin(), hook.end(), recorded.begin(), recorded.end());
    return recorded.empty() || at == hook.end() ? std::string::npos
                                                : static_cast<std::size_t>(at - hook.begin());
  }
  bool IsRunOfSeen(const std::vector<std::tuple<bool, int, int>>& recorded) {
    return RunStart(recorded) != std::string::npos;
  }
  // Waits until at least n video frames have been seen in all.
  bool WaitVideo(std::size_t n, std::chrono::milliseconds timeout = 10s) {
    return rec_.WaitFrames(
        [n](const auto& frames) {
          return static_cast<std::size_t>(std::count_if(
                     frames.begin(), frames.end(), [](const FrameSeen& f) { return f.video; })) >=
                 n;
        },
        timeout);
  }
  std::string dir_;
};

TEST_F(KwPlayRecordTest, FilesHoldEveryFrameOnceAcrossCuts) {
  StartDevice();
  const int h = Playing(1);
  ASSERT_TRUE(rec_.WaitFrames([](const auto& f) { return f.size() > 5; }));
  ASSERT_EQ(KwNet_StartNmlRec(h, 0), 1);
  EXPECT_EQ(KwNet_StartNmlRec(h, 0), 0);  // already recording
  EXPECT_EQ(KwNet_IsNmlRec(h, 0), 1);
  EXPECT_EQ(KwNet_IsNmlRec(h, -1), 1);
  const auto target = rec_.VideoCount() + 100;  // about 3.5 s of the device's stream
  ASSERT_TRUE(WaitVideo(target));
  ASSERT_EQ(KwNet_StopNmlRec(h, 0), 1);
  EXPECT_EQ(KwNet_IsNmlRec(h, 0), 0);

  const auto files = RecordFiles(dir_ + "nml/127.0.0.1_" + std::to_string(device_->Port()));
  ASSERT_GE(files.size(), 2u);
  for (const auto& f : files) {
    const auto back = ReadAll(f);
    ASSERT_FALSE(back.frames.empty()) << f;
    EXPECT_TRUE(back.frames.front().IsKey()) << f;
    EXPECT_EQ(back.header.DevType(), 11);
    EXPECT_EQ(back.header.DevAddress(), "127.0.0.1");
    EXPECT_GT(back.header.Width(), 0);
    EXPECT_EQ(back.header.FileLength(), back.size);
  }
  EXPECT_TRUE(IsRunOfSeen(FileFrames(files)));
}

TEST_F(KwPlayRecordTest, KeyFrameOnlyRecordingHoldsTheKeyFramesThatArrived) {
  StartDevice();
  const int h = Playing(600);
  ASSERT_EQ(KwNet_SetLoseFrameRec(h, 1), 1);
  ASSERT_TRUE(WaitVideo(5));
  ASSERT_EQ(KwNet_StartNmlRec(h, 0), 1);
  const auto target = rec_.VideoCount() + 60;
  ASSERT_TRUE(WaitVideo(target));
  ASSERT_EQ(KwNet_StopNmlRec(h, 0), 1);
  const auto recorded = FileFrames(RecordFiles(dir_ + "nml"));
  ASSERT_GE(recorded.size(), 2u);
  for (const auto& f : recorded) EXPECT_EQ(f, std::make_tuple(true, std::get<1>(f), 1));
  // Every key frame the hook saw while recording, in order: those seen form a run of
  // the key frames seen.
  std::vector<std::tuple<bool, int, int>> keys;
  for (const auto& f : rec_.Frames())
    if (f.video && f.key) keys.emplace_back(true, f.len, 1);
  EXPECT_NE(std::search(keys.begin(), keys.end(), recorded.begin(), recorded.end()), keys.end());
}

TEST_F(KwPlayRecordTest, AStreamThatStallsAndComesBackGoesOnInTheNextFile) {
  StartDevice();
  const int h = Playing(600);
  ASSERT_TRUE(rec_.WaitFrames([](const auto& f) { return f.size() > 5; }));
  ASSERT_EQ(KwNet_StartNmlRec(h, 0), 1);
  ASSERT_TRUE(WaitVideo(41));
  sim::SimFaults faults;
  faults.stopFrames = true;
  faults.stopKeepAlive = true;
  const int logins = Logins();
  device_->SetFaults(faults);
  // The watchdog notices the silence and reconnects; the recording stays on.
  ASSERT_TRUE(Eventually([&] { return Logins() > logins; }, 5s));
  EXPECT_EQ(KwNet_IsNmlRec(h, 0), 1);
  device_->SetFaults({});
  const auto resumed = rec_.VideoCount() + 40;
  ASSERT_TRUE(WaitVideo(resumed));
  ASSERT_EQ(KwNet_StopNmlRec(h, 0), 1);

  const auto files = RecordFiles(dir_ + "nml");
  ASSERT_GE(files.size(), 2u);
  for (const auto& f : files) {
    EXPECT_TRUE(IsRunOfSeen(FileFrames({f}))) << f;
    EXPECT_TRUE(ReadAll(f).frames.front().IsKey()) << f;
  }
}

TEST_F(KwPlayRecordTest, StartsThatCannotRecordAreRefused) {
  StartDevice();
  const int h = Init(11);
  EXPECT_EQ(KwNet_StartNmlRec(h, 0), 0);  // not connected
  EXPECT_EQ(Connect(h), 1);
  EXPECT_EQ(KwNet_StartNmlRec(h, 0), 0);  // no folder yet
  EXPECT_EQ(KwNet_StartAlmRec(h, 0), 0);
  ASSERT_EQ(KwNet_SetRecPath(h, (dir_ + "nml").c_str(), (dir_ + "alm").c_str(), ""), 1);
  EXPECT_EQ(KwNet_StartNmlRec(h, 1), 0);   // a type-11 device has one channel
  EXPECT_EQ(KwNet_StartAlmRec(h, -1), 0);  // an alarm recording is for one channel
  EXPECT_EQ(KwNet_StartAlmRec(h, 0), 0);   // channel 0 is not in the video mask
  ASSERT_EQ(KwNet_Play(h, 1, 0, 0), 1);
  EXPECT_EQ(KwNet_StartAlmRec(h, 0), 1);
  EXPECT_EQ(KwNet_IsAlmRec(h, -1), 1);
  EXPECT_EQ(KwNet_StopAlmRec(h, -1), 1);
  EXPECT_EQ(KwNet_IsAlmRec(h, 0), 0);
}

TEST_F(KwPlayRecordTest, AnAlarmRecordingBeginsWithItsPreAlarmFramesAndEndsByItself) {
  StartDevice();
  const int h = Playing(600, 2, 3);
  ASSERT_TRUE(WaitVideo(60));  // more than the two cached seconds (25 fps, a key frame a second)
  const std::size_t seenBefore = rec_.Frames().size();
  ASSERT_EQ(KwNet_StartAlmRec(h, 0), 1);
  // Nothing stops it: it ends after its three seconds and closes its file.
  ASSERT_TRUE(Eventually([&] { return KwNet_IsAlmRec(h, 0) == 0; }, 10s));
  const auto files = RecordFiles(dir_ + "alm");
  ASSERT_EQ(files.size(), 1u);
  ASSERT_TRUE(Eventually([&] {
    const auto back = ReadAll(files.front());
    return back.size > 0 && back.header.FileLength() == back.size;
  }));

  const auto frames = FileFrames(files);
  const std::size_t start = RunStart(frames);
  ASSERT_NE(start, std::string::npos);
  EXPECT_LT(start, seenBefore) << "the file begins with frames from before the start";
  EXPECT_TRUE(std::get<0>(frames.front()) && std::get<2>(frames.front()) == 1)
      << "the file begins with a key frame";
  const auto cached = static_cast<std::ptrdiff_t>(
      start < seenBefore ? std::min(seenBefore - start, frames.size()) : 0);
  const auto live = std::count_if(frames.begin() + cached, frames.end(),
                                  [](const auto& f) { return std::get<0>(f); });
  EXPECT_GE(live, 40) << "at least two seconds of video after the start";
}

TEST_F(KwPlayRecordTest, RecordingsThatGetNoFrameLeaveNoFile) {
  StartDevice();
  const int h = Playing(600);
  ASSERT_TRUE(WaitVideo(5));
  sim::SimFaults faults;
  faults.stopFrames = true;
  device_->SetFaults(faults);
  // Frames already on their way still arrive; wait until the stream is quiet.
  std::size_t seen = rec_.Frames().size();
  ASSERT_TRUE(Eventually(
      [&] {
        std::this_thread::sleep_for(200ms);
        const std::size_t now = rec_.Frames().size();
        return std::exchange(seen, now) == now;
      },
      5s));
  ASSERT_EQ(KwNet_StartNmlRec(h, 0), 1);
  ASSERT_EQ(KwNet_StartAlmRec(h, 0), 1);
  EXPECT_EQ(KwNet_StopNmlRec(h, 0), 1);
  EXPECT_EQ(KwNet_StopAlmRec(h, 0), 1);
  EXPECT_EQ(rec_.Frames().size(), seen) << "a frame arrived while recording";
  EXPECT_TRUE(RecordFiles(dir_).empty());
}

}  // namespace
}  // namespace kw::test
