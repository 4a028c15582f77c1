// kwcli record run as a child process against the simulated device on loopback: a stop
// signal closes the file with its header; a recording whose process was killed outright
// reads, converts and plays up to its last whole frame.
#include <gtest/gtest.h>

#include <memory>

#include "child_process.h"
#include "kwcli_fixture.h"
#include "recfile/record_convert.h"
#include "recfile/record_info.h"
#include "recfile/recorder_fixture.h"
#include "support/wait_util.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;
using recfile::OpenResult;
using recfile::ReadResult;
using recfile::RecordInfo;

constexpr uint64_t kFramesBeforeStop = 30;

class KwcliRecordTest : public KwcliTest {
 protected:
  void TearDown() override {
    cli_.reset();
    KwcliTest::TearDown();
  }

  // Starts a long `kwcli record` into out and waits until its one file holds frames
  // whole frames; the file's path, empty when that did not happen.
  std::string RecordUntil(const std::string& out, uint64_t frames) {
    cli_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{KWCLI_PATH, "record", "--seconds", "60", "--port",
                                 std::to_string(device_->Port()), "--out", out},
        out + ".log");
    if (!cli_->Started()) {
      ADD_FAILURE() << "kwcli did not start";
      return {};
    }
    std::string file;
    const bool grown = WaitUntil(
        [&] {
          const auto files = recfile::testing::RecordFiles(out);
          if (files.size() != 1) return false;
          file = files.front();
          RecordInfo info;
          return recfile::ScanRecord(file, info) == OpenResult::kOk && info.Frames() >= frames;
        },
        15s);
    EXPECT_TRUE(grown) << cli_->Output();
    return grown ? file : std::string();
  }

  std::unique_ptr<ChildProcess> cli_;
};

TEST_F(KwcliRecordTest, AStopSignalClosesTheFileWithItsHeader) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string file = RecordUntil(dir_ + "rec" + std::to_string(signal), kFramesBeforeStop);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(cli_->Signal(signal));
    ASSERT_TRUE(cli_->Wait(10s));
    EXPECT_EQ(cli_->ExitCode(), 128 + signal) << cli_->Output();
    EXPECT_NE(cli_->Output().find(file + ": "), std::string::npos) << cli_->Output();
    RecordInfo info;
    ASSERT_EQ(recfile::ScanRecord(file, info), OpenResult::kOk);
    EXPECT_TRUE(info.LengthMatches()) << info.headerLength << " of " << info.fileSize;
    EXPECT_NE(info.header.StopTime(), 0u);
    EXPECT_GE(info.Frames(), kFramesBeforeStop);
    EXPECT_TRUE(info.faults.empty());
  }
}

TEST_F(KwcliRecordTest, AFileWhoseWriterWasKilledReadsConvertsAndPlaysToItsLastWholeFrame) {
  const std::string file = RecordUntil(dir_ + "rec", kFramesBeforeStop);
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(cli_->Signal(SIGKILL));
  ASSERT_TRUE(cli_->Wait(10s));
  EXPECT_EQ(cli_->TermSignal(), SIGKILL);

  RecordInfo info;
  ASSERT_EQ(recfile::ScanRecord(file, info), OpenResult::kOk);
  EXPECT_TRUE(info.WriterDied());
  EXPECT_EQ(info.header.StopTime(), 0u);
  EXPECT_GE(info.Frames(), kFramesBeforeStop);
  EXPECT_EQ(info.beforeFirstKey, 0u);  // the file begins with a key frame
  EXPECT_EQ(info.brokenLinks, 0u);

  // Reading walks the whole frames back to back and stops at the last one, also when
  // asked again; whatever follows it is a cut-off frame, never read.
  recfile::RecordReader reader;
  ASSERT_EQ(reader.Open(file), OpenResult::kOk);
  recfile::RecordFrame frame;
  uint64_t frames = 0, end = recfile::RecordReader::kFirstFrame;
  ReadResult last;
  while ((last = reader.Next(frame)) == ReadResult::kFrame) {
    ++frames;
    ASSERT_EQ(frame.offset, end);
    end = frame.End();
    ASSERT_LE(end, reader.Size());
  }
  EXPECT_EQ(frames, info.Frames());
  EXPECT_EQ(end, info.framesEnd);
  if (last == ReadResult::kEnd) {
    EXPECT_EQ(end, reader.Size());
  } else {
    EXPECT_TRUE(reader.LastDamage() == recfile::Damage::kPartialHeader ||
                reader.LastDamage() == recfile::Damage::kPartialFrame)
        << recfile::DamageText(reader.LastDamage());
  }
  EXPECT_EQ(reader.Next(frame), last);
  EXPECT_EQ(reader.Position(), end);

  for (const char* ext : {".avi", ".mp4"}) {
    const auto res = recfile::ConvertRecord(file, dir_ + "out" + ext, nullptr, {});
    ASSERT_TRUE(res.ok()) << ext << ": " << recfile::ConvertStatusText(res.status) << " "
                          << res.detail;
    EXPECT_EQ(res.videoPackets, info.videoKey + info.videoOther) << ext;
  }

  ChildProcess play({KWCLI_PATH, "file", "play", file}, dir_ + "play.log");
  ASSERT_TRUE(play.Wait(30s));
  EXPECT_EQ(play.ExitCode(), 0) << play.Output();
  EXPECT_NE(play.Output().find("end of file"), std::string::npos) << play.Output();
}

}  // namespace
}  // namespace kw::test
