// Record files: layout and back links as written, reading bounded against damage, and
// the key-frame walks in both directions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/util_temp_dir.h"
#include "recfile/key_walk.h"
#include "recfile/record_fixture.h"
#include "recfile/record_reader.h"

namespace kw::recfile {
namespace {

using testing::FrameDesc;
using testing::WriteRecord;

class RecordFormatTest : public TempDirTest {
 protected:
  std::string Path(const char* name) { return dir_ + name; }
};

TEST_F(RecordFormatTest, LinksPointAtTheLatestKeyFrameAndTheFirstKeyLinksToItself) {
  // Key frames at 256, then after 3 others and 2 audio; the layout is checked byte for
  // byte through the offsets each frame really got.
  const std::vector<FrameDesc> frames = {
      {true, true, 4000}, {false, false, 160}, {true, false, 500},
      {true, false, 500}, {false, false, 160}, {true, true, 3500},
      {true, false, 500}, {true, true, 3000},  {false, false, 160}};
  const auto built = WriteRecord(Path("a.ra2"), frames);
  ASSERT_EQ(built.offsets.size(), frames.size());
  const uint64_t k0 = built.offsets[0], k1 = built.offsets[5], k2 = built.offsets[7];
  EXPECT_EQ(k0, 256u);
  const std::vector<uint64_t> expected = {k0, k0, k0, k0, k0, k0, k1, k1, k2};
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(built.links[i], expected[i]) << "frame " << i;

  RecordReader r;
  ASSERT_EQ(r.Open(built.path), OpenResult::kOk);
  EXPECT_EQ(r.Header().FileLength(), built.size);
  EXPECT_EQ(r.Header().Width(), 352);
  RecordFrame f;
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(r.Next(f), ReadResult::kFrame);
    EXPECT_EQ(f.offset, built.offsets[i]);
    EXPECT_EQ(f.head.LastIFramePos, expected[i]);
    EXPECT_EQ(f.Payload().size(), frames[i].payload);
  }
  EXPECT_EQ(r.Next(f), ReadResult::kEnd);
  EXPECT_EQ(r.Position(), built.size);
}

TEST_F(RecordFormatTest, OpenRefusesMissingAndHeaderOnlyFiles) {
  RecordReader r;
  EXPECT_EQ(r.Open(Path("none.ra2")), OpenResult::kMissing);
  { std::ofstream(Path("h.ra2"), std::ios::binary) << std::string(256, '\0'); }
  EXPECT_EQ(r.Open(Path("h.ra2")), OpenResult::kTooSmall);
  { std::ofstream(Path("h1.ra2"), std::ios::binary) << std::string(257, '\0'); }
  EXPECT_EQ(r.Open(Path("h1.ra2")), OpenResult::kOk);
}

// Damage at the end or in the middle ends reading at the last whole frame; nothing is
// read past the file or a sane frame size.
TEST_F(RecordFormatTest, DamagedFramesEndTheFileAtTheLastWholeFrame) {
  struct Case {
    const char* name;
    size_t at;  // byte offset (from the third frame's start) to damage, or truncate
    bool truncate;
    std::vector<uint8_t> bytes;
    Damage damage;
  };
  const std::vector<Case> cases = {
      {"cut mid-header", 10, true, {}, Damage::kPartialHeader},
      {"cut mid-payload", 100, true, {}, Damage::kPartialFrame},
      {"len below 16", 4, false, {3, 0, 0, 0}, Damage::kBadLength},
      {"len past the file", 4, false, {0xF0, 0xFF, 0xFF, 0x00}, Damage::kPartialFrame},
      {"len beyond any frame", 4, false, {0xFF, 0xFF, 0xFF, 0xFF}, Damage::kBadLength},
      {"unknown marker", 0, false, {1, 2, 3, 4}, Damage::kBadMarker},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = Path(c.name);
    const auto built = WriteRecord(path, testing::Gops(6, 3));
    const uint64_t third = built.offsets[2];
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    if (c.truncate) {
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(third + c.at)), 0);
    } else {
      ASSERT_EQ(::pwrite(fd, c.bytes.data(), c.bytes.size(), static_cast<off_t>(third + c.at)),
                static_cast<ssize_t>(c.bytes.size()));
    }
    ::close(fd);
    RecordReader r;
    ASSERT_EQ(r.Open(path), OpenResult::kOk);
    RecordFrame f;
    int read = 0;
    while (r.Next(f) == ReadResult::kFrame) ++read;
    EXPECT_EQ(read, 2);
    EXPECT_EQ(r.Next(f), ReadResult::kDamaged);
    EXPECT_EQ(r.LastDamage(), c.damage);
    EXPECT_EQ(r.Position(), third);
  }
}

TEST_F(RecordFormatTest, AFileWhoseWriterDiedPlaysToItsLastFrame) {
  // Header length and stop time 0, as a writer leaves them before it closes.
  const auto path = Path("open.ra2");
  WriteRecord(path, testing::Gops(5, 5), testing::SampleHeader(), testing::Close::kNo);
  RecordReader r;
  ASSERT_EQ(r.Open(path), OpenResult::kOk);
  EXPECT_EQ(r.Header().FileLength(), 0u);
  RecordFrame f;
  int read = 0;
  while (r.Next(f) == ReadResult::kFrame) ++read;
  EXPECT_EQ(read, 5);
}

TEST_F(RecordFormatTest, ASecondWriterIsLockedOutAndAnExistingFileIsNeverOverwritten) {
  const auto path = Path("lock.ra2");
  RecordFile a;
  ASSERT_EQ(a.Create(path, testing::SampleHeader()), RecordFile::Created::kOk);
  RecordFile b;
  EXPECT_EQ(b.Create(path, testing::SampleHeader()), RecordFile::Created::kExists);
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  // Nothing but the header was written: the file goes when it is finished.
  EXPECT_TRUE(a.Finish(0).removed);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RecordFormatTest, WalksFindKeyFramesByEndOffsetInBothDirections) {
  const auto built = WriteRecord(Path("walk.ra2"), testing::Gops(20, 5, true));
  RecordReader r;
  ASSERT_EQ(r.Open(built.path), OpenResult::kOk);
  // Key frames are video frames 0, 5, 10, 15: file frames 0, 10, 20, 30.
  const uint64_t k[] = {built.offsets[0], built.offsets[10], built.offsets[20], built.offsets[30]};
  const uint64_t keyEnd1 = built.offsets[11];  // end of the key frame at k[1]
  RecordFrame last;
  ASSERT_EQ(r.ReadAt(built.offsets[37], last), ReadResult::kFrame);

  struct Case {
    uint64_t target;
    uint64_t expected;
  };
  const Case back[] = {
      {keyEnd1, k[1]}, {keyEnd1 - 1, k[0]}, {300, k[0]}, {built.offsets[30] - 1, k[2]}};
  for (const auto& c : back) {
    RecordFrame out;
    ASSERT_EQ(WalkBack(r, last, c.target, out), WalkResult::kFound) << c.target;
    EXPECT_EQ(out.offset, c.expected) << c.target;
    EXPECT_EQ(out.bytes.size(), out.head.TotalSize()) << c.target;
    EXPECT_EQ(r.Position(), out.End());
  }
  // From the first key frame itself: it is the answer.
  RecordFrame firstKey, fromFirst;
  ASSERT_EQ(r.ReadAt(k[0], firstKey), ReadResult::kFrame);
  ASSERT_EQ(WalkBack(r, firstKey, 0, fromFirst), WalkResult::kFound);
  EXPECT_EQ(fromFirst.bytes, firstKey.bytes);
  const Case forward[] = {{0, k[0]}, {keyEnd1, k[1]}, {keyEnd1 + 1, k[2]}};
  for (const auto& c : forward) {
    RecordFrame out;
    ASSERT_TRUE(r.Seek(256));
    ASSERT_EQ(WalkForward(r, c.target, out), WalkResult::kFound) << c.target;
    EXPECT_EQ(out.offset, c.expected) << c.target;
  }
  RecordFrame out;
  ASSERT_TRUE(r.Seek(k[3]));
  EXPECT_EQ(WalkForward(r, built.size, out), WalkResult::kFailed);
}

TEST_F(RecordFormatTest, BrokenLinksEndAWalkInsteadOfLooping) {
  const auto path = Path("loop.ra2");
  const auto built = WriteRecord(path, testing::Gops(10, 5));
  // The second key frame links forward to the last frame: a loop if it were followed.
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const auto bad = static_cast<uint32_t>(built.offsets[9]);
  ASSERT_EQ(::pwrite(fd, &bad, 4, static_cast<off_t>(built.offsets[5] + 20)), 4);
  ::close(fd);
  RecordReader r;
  ASSERT_EQ(r.Open(path), OpenResult::kOk);
  RecordFrame last, out;
  ASSERT_EQ(r.ReadAt(built.offsets[9], last), ReadResult::kFrame);
  EXPECT_EQ(WalkBack(r, last, 0, out), WalkResult::kFailed);
  EXPECT_EQ(out.offset, built.offsets[5]);
}

}  // namespace
}  // namespace kw::recfile
