// Backfill of a local recording folder: the holes a window leaves between local record
// files, and record files cut from a fetched recording to exactly such a hole.
#include "remote/rec_backfill.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "rec_fixture.h"
#include "recfile/record_fixture.h"
#include "recfile/record_info.h"
#include "recfile/record_reader.h"

namespace kw::remote {
namespace {

namespace fs = std::filesystem;
using recfile::testing::FrameDesc;
using recfile::testing::WriteRecord;
using testing::Seconds;

TEST(RecBackfill, MissingStretches) {
  const std::vector<Stretch> covered = {{100, 200}, {201, 300}, {400, 500}};
  const struct {
    Stretch window;
    int64_t minHole;
    std::vector<Stretch> holes;
  } cases[] = {
      {{0, 1000}, 2, {{0, 100}, {300, 400}, {500, 1000}}},  // 200..201 is below the minimum
      {{0, 1000}, 1, {{0, 100}, {200, 201}, {300, 400}, {500, 1000}}},
      {{150, 450}, 2, {{300, 400}}},
      {{120, 180}, 2, {}},  // inside one file
      {{600, 700}, 2, {{600, 700}}},
      {{300, 400}, 2, {{300, 400}}},
      {{0, 0}, 2, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MissingStretches(covered, c.window, c.minHole), c.holes)
        << c.window.from << ".." << c.window.to;
  }
  EXPECT_EQ(MissingStretches({}, {10, 20}, 2), (std::vector<Stretch>{{10, 20}}));
}

class BackfillFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kw_backfill_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(BackfillFolder, LocalCoverageTakesTheChannelsRecordFilesOnly) {
  fs::create_directories(dir_ + "/dev");
  WriteRecord(dir_ + "/dev/a_0.ra2", Seconds(1000, 1010));
  WriteRecord(dir_ + "/dev/b_0.ra2", Seconds(1010, 1020));  // joins the first
  WriteRecord(dir_ + "/c_0.ra2", Seconds(1030, 1040));
  WriteRecord(dir_ + "/d_0.ra2.part", Seconds(1050, 1060));
  std::ofstream(dir_ + "/junk.ra2") << "not a record file";
  EXPECT_EQ(LocalCoverage(dir_, 0), (std::vector<Stretch>{{1000, 1020}, {1030, 1040}}));
  EXPECT_TRUE(LocalCoverage(dir_, 1).empty());
  EXPECT_TRUE(LocalCoverage(dir_ + "/none", 0).empty());
}

TEST_F(BackfillFolder, ACutHoldsExactlyTheStretchFromAKeyFrameWithSoundLinks) {
  const std::string source = dir_ + "/fetched.ra2";
  WriteRecord(source, Seconds(1000, 1060));
  fs::create_directories(dir_ + "/archive");
  const Stretch hole{1010, 1030};
  const CutResult cut = CutRecord(source, hole, dir_ + "/archive", 0);
  ASSERT_TRUE(cut.error.empty()) << cut.error;
  ASSERT_FALSE(cut.path.empty());
  EXPECT_EQ(cut.frames, 20u * 25 * 2);

  recfile::RecordReader reader;
  ASSERT_EQ(reader.Open(cut.path), recfile::OpenResult::kOk);
  EXPECT_EQ(reader.Header().StartTime(), 1010u);
  EXPECT_EQ(reader.Header().StopTime(), 1029u);
  recfile::RecordFrame f;
  ASSERT_EQ(reader.Next(f), recfile::ReadResult::kFrame);
  EXPECT_TRUE(f.IsKey());
  EXPECT_EQ(f.head.Time, 1010u * 1'000'000);
  recfile::RecordInfo info;
  ASSERT_EQ(recfile::ScanRecord(cut.path, info), recfile::OpenResult::kOk);
  EXPECT_EQ(info.brokenLinks, 0u);
  EXPECT_EQ(info.beforeFirstKey, 0u);
  EXPECT_LT(info.lastTime, 1030u * 1'000'000);
  EXPECT_EQ(LocalCoverage(dir_ + "/archive", 0), (std::vector<Stretch>{hole}));

  // A stretch of a file whose first key frame comes late begins at that key frame.
  const std::string late = dir_ + "/late.ra2";
  auto frames = Seconds(1100, 1103);
  frames.erase(frames.begin());  // the key frame of second 1100
  WriteRecord(late, frames);
  const CutResult mid = CutRecord(late, {1100, 1103}, dir_ + "/archive", 0);
  ASSERT_FALSE(mid.path.empty()) << mid.error;
  EXPECT_EQ(mid.frames, 2u * 25 * 2);

  // Key frames every two seconds: a stretch from an odd second begins a second earlier.
  const std::string sparse = dir_ + "/sparse.ra2";
  frames = Seconds(1200, 1206);
  for (auto& d : frames) d.key = d.key && (d.timeUs / 1'000'000) % 2 == 0;
  WriteRecord(sparse, frames);
  const CutResult odd = CutRecord(sparse, {1201, 1203}, dir_ + "/archive", 0);
  ASSERT_FALSE(odd.path.empty()) << odd.error;
  EXPECT_EQ(odd.frames, 3u * 25 * 2);

  // Nothing of the file in the stretch, or another channel: no file.
  EXPECT_TRUE(CutRecord(source, {2000, 2010}, dir_ + "/archive", 0).path.empty());
  EXPECT_TRUE(CutRecord(source, {1010, 1030}, dir_ + "/archive", 3).path.empty());
  EXPECT_FALSE(CutRecord(dir_ + "/missing.ra2", hole, dir_ + "/archive", 0).error.empty());
}

}  // namespace
}  // namespace kw::remote
