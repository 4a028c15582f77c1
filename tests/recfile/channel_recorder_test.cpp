// Recording a channel: cuts without a lost or doubled frame, key-frame-only files, alarm
// files with their pre-alarm part and their end, empty files removed, a stream that
// comes back, and a disk that fills up.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "recfile/recorder_fixture.h"
#include "support/log_capture.h"

namespace kw::recfile::testing {
namespace {

std::vector<uint64_t> TimesOf(const std::vector<std::string>& files) {
  std::vector<uint64_t> times;
  for (const auto& f : files)
    for (const auto& frame : ReadAll(f).frames) times.push_back(frame.head.Time);
  return times;
}

TEST_F(RecorderTest, CutsBeginAtAKeyFrameAndLoseOrDoubleNothing) {
  ASSERT_TRUE(recorder_.StartNormal(Plan(), {3, false}));
  // The first frames come before any key frame: they are not recorded.
  Feed(true, false);
  Feed(false, false, 160);
  const size_t skipped = sent_.size();
  videoCount_ = 0;
  for (int s = 0; s < 10; ++s) FeedSecond(5, 7, true);  // key frames do not fall on second marks
  ASSERT_TRUE(recorder_.StopNormal());

  const auto files = Files(Folder());
  ASSERT_GE(files.size(), 3u);
  const std::vector<uint64_t> expected(sent_.begin() + static_cast<long>(skipped), sent_.end());
  EXPECT_EQ(TimesOf(files), expected);
  for (const auto& f : files) {
    const auto back = ReadAll(f);
    SCOPED_TRACE(f);
    ASSERT_FALSE(back.frames.empty());
    EXPECT_TRUE(back.frames[0].IsKey());
    EXPECT_EQ(back.frames[0].head.LastIFramePos, 256u);
    EXPECT_EQ(back.ending, ReadResult::kEnd);
    EXPECT_EQ(back.header.FileLength(), back.size);
    EXPECT_GE(back.header.StopTime(), back.header.StartTime());
    uint64_t lastKey = 256;
    for (const auto& fr : back.frames) {
      EXPECT_EQ(fr.head.LastIFramePos, lastKey) << fr.offset;
      if (fr.IsKey()) lastKey = fr.offset;
    }
  }
}

TEST_F(RecorderTest, KeyFrameOnlyFilesHoldKeyFramesAndNoSound) {
  ASSERT_TRUE(recorder_.StartNormal(Plan(), {0, true}));
  for (int s = 0; s < 4; ++s) FeedSecond(5, 3, true);
  ASSERT_TRUE(recorder_.StopNormal());
  const auto files = Files(Folder());
  ASSERT_EQ(files.size(), 1u);
  const auto back = ReadAll(files[0]);
  ASSERT_EQ(back.frames.size(), 7u);  // video frames 0, 3, ..., 18
  for (const auto& f : back.frames) EXPECT_TRUE(f.IsKey());
}

TEST_F(RecorderTest, AnAlarmFileBeginsWithItsPreAlarmFramesAndGoesOnWithoutAGap) {
  ASSERT_TRUE(cache_.SetSeconds(3));
  for (int s = 0; s < 6; ++s) FeedSecond(5, 5, true);
  const size_t before = sent_.size();
  ASSERT_TRUE(recorder_.StartAlarm(Plan(), 4, true));
  EXPECT_TRUE(recorder_.IsAlarm());
  for (int s = 0; s < 6; ++s) FeedSecond(5, 5, true);  // the alarm ends after 4 seconds
  EXPECT_FALSE(recorder_.IsAlarm());

  const auto files = Files(Folder());
  ASSERT_EQ(files.size(), 1u);
  const auto times = TimesOf(files);
  const auto back = ReadAll(files[0]);
  ASSERT_FALSE(back.frames.empty());
  EXPECT_TRUE(back.frames[0].IsKey());
  // The cached part: the last 3 seconds before the start, from a key frame on.
  EXPECT_LT(back.frames[0].head.Time, sent_[before]);
  EXPECT_GE(back.frames[0].head.Time, sent_[before - 1] - 3'000'000);
  // Then every frame that was sent, in order, each once.
  const auto first = std::find(sent_.begin(), sent_.end(), times.front());
  ASSERT_NE(first, sent_.end());
  const std::vector<uint64_t> expected(first, first + static_cast<long>(times.size()));
  EXPECT_EQ(times, expected);
  EXPECT_GT(sent_.begin() + static_cast<long>(before) + 4 * 10,
            first + static_cast<long>(times.size()) - 10);
}

TEST_F(RecorderTest, AnAlarmStoppedBeforeAnyLiveFrameKeepsItsPreAlarmFrames) {
  ASSERT_TRUE(cache_.SetSeconds(2));
  for (int s = 0; s < 4; ++s) FeedSecond(5, 5);
  ASSERT_TRUE(recorder_.StartAlarm(Plan(), 10, true));
  ASSERT_TRUE(recorder_.StopAlarm());
  const auto files = Files(Folder());
  ASSERT_EQ(files.size(), 1u);
  const auto back = ReadAll(files[0]);
  ASSERT_GE(back.frames.size(), 5u);
  EXPECT_TRUE(back.frames.front().IsKey());
  EXPECT_EQ(back.frames.back().head.Time, sent_.back());
}

TEST_F(RecorderTest, RepeatedAlarmsExtendOneFileWhichEndsAfterTheLastOne) {
  for (int s = 0; s < 22; ++s) {
    if (s % 5 == 0 && s < 15) {
      ASSERT_TRUE(recorder_.StartAlarm(Plan(), 10, false));
    }
    FeedSecond();
    // Started at 0, 5 and 10: the first frame of second 20 closes the file.
    EXPECT_EQ(recorder_.IsAlarm(), s < 20) << s;
  }
  EXPECT_EQ(Files(Folder()).size(), 1u);
}

TEST_F(RecorderTest, AnAlarmFileEndsAfterAnHourEvenWhenExtended) {
  ASSERT_TRUE(recorder_.StartAlarm(Plan(), 10, false));
  for (int s = 0; s < 3700 && recorder_.IsAlarm(); ++s) {
    recorder_.StartAlarm(Plan(), 10, false);
    FeedSecond(1, 1);
  }
  EXPECT_FALSE(recorder_.IsAlarm());
  const auto back = ReadAll(Files(Folder()).at(0));
  // One frame a second from second 0; every start plans 10 seconds ahead, so the frame
  // of second 3591 is the first whose planned end lies more than an hour past the start:
  // it is written, then the file closes.
  EXPECT_EQ(back.frames.size(), 3592u);
}

TEST_F(RecorderTest, ARecordingWithoutFramesLeavesNoFile) {
  ASSERT_TRUE(recorder_.StartNormal(Plan(), {}));
  EXPECT_FALSE(Files(Folder()).empty());  // created at the start
  Feed(true, false);                      // no key frame: nothing is written
  ASSERT_TRUE(recorder_.StopNormal());
  EXPECT_TRUE(Files(Folder()).empty());
  EXPECT_FALSE(recorder_.StopNormal());
}

TEST_F(RecorderTest, AStartWithoutAUsableFolderFails) {
  auto plan = Plan();
  plan.folder = "/proc/no-such-folder";
  std::string error;
  EXPECT_FALSE(recorder_.StartNormal(plan, {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(recorder_.IsNormal());
}

TEST_F(RecorderTest, AfterAnInterruptionTheRecordingGoesOnInTheNextFile) {
  ASSERT_TRUE(recorder_.StartNormal(Plan(), {}));
  for (int s = 0; s < 3; ++s) FeedSecond();
  recorder_.Suspend();
  EXPECT_TRUE(recorder_.IsNormal());
  now_ += 30;  // the stream was away
  const size_t resumed = sent_.size();
  for (int s = 0; s < 3; ++s) FeedSecond();
  ASSERT_TRUE(recorder_.StopNormal());
  const auto files = Files(Folder());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(TimesOf(files), sent_);
  EXPECT_EQ(ReadAll(files[1]).frames.front().head.Time, sent_[resumed]);
}

// A disk that fills up ends the recording and leaves a file of whole frames with its
// header written. Needs a small file system of its own: a tmpfs, mounted as root.
TEST_F(RecorderTest, AFullDiskEndsTheRecordingWithAPlayableFile) {
  const std::string mnt = dir_ + "small";
  std::filesystem::create_directory(mnt);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  auto plan = Plan();
  plan.folder = mnt;
  plan.log = DeviceContext("127.0.0.1", 3001);
  kw::test::LogCapture log;
  ASSERT_TRUE(recorder_.StartNormal(plan, {}));
  for (int i = 0; i < 200 && recorder_.IsNormal(); ++i) {
    Feed(true, i % 10 == 0, 9000);
    if (i % 10 == 9)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let the disk thread run
  }
  // The failure reaches the recording at the latest with the next frames.
  for (int i = 0; i < 2000 && recorder_.IsNormal(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Feed(true, false, 9000);
  }
  EXPECT_FALSE(recorder_.IsNormal());
  recorder_.StopNormal();
  const auto files = Files(mnt);
  ASSERT_EQ(files.size(), 1u);
  const auto back = ReadAll(files[0]);
  EXPECT_EQ(back.ending, ReadResult::kEnd);
  EXPECT_GT(back.frames.size(), 5u);
  EXPECT_EQ(back.header.FileLength(), back.size);
  // The failure is reported through the session's log, with the device it concerns.
  const auto lines = kw::test::LogCapture::Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const kw::test::LogLine& l) {
    return l.level == 1 && l.context.find("127.0.0.1:3001") != std::string::npos &&
           l.text.find("recording ended") != std::string::npos;
  }));
  ::umount2(mnt.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace kw::recfile::testing
