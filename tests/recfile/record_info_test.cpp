// The record-file scanner: frame counts, key-frame spacing, times, and the faults it
// names.
#include "recfile/record_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "platform/util_temp_dir.h"
#include "recfile/record_fixture.h"

namespace kw::recfile {
namespace {

using testing::FrameDesc;
using testing::WriteRecord;

class RecordInfoTest : public TempDirTest {};

// Each case writes a file and scans it back. For "gop 5 with audio", key frames fall on video
// frames 0, 5, 10 and 15, giving 4 key frames, 16 other video frames and 20 audio frames. The 3
// gaps between them are 5 video frames each, and the duration runs to the last audio frame at 19 ×
// 40 ms + 1 ms.
TEST_F(RecordInfoTest, CountsFramesKeySpacingAndTimes) {
  struct Case {
    const char* name;
    std::vector<FrameDesc> frames;
    uint64_t keys, others, audio;
    // Gaps are counted in video frames between key frames, so audio never widens them. With a
    // single key frame there is no gap, and min, max and mean stay 0.
    uint64_t gaps, min, max;
    double mean;
    uint64_t durationUs;
  };
  // Key frames at video frames 0, 3 and 10 of 12, 40 ms apart.
  std::vector<FrameDesc> uneven;
  for (int i = 0; i < 12; ++i)
    uneven.push_back({true, i == 0 || i == 3 || i == 10, 200, 1000 + uint64_t(i) * 40'000});
  const Case cases[] = {
      {"gop 5 with audio", testing::Gops(20, 5, true), 4, 16, 20, 3, 5, 5, 5.0, 19 * 40'000 + 1000},
      {"uneven", uneven, 3, 9, 0, 2, 3, 7, 5.0, 11 * 40'000},
      {"key frames only", testing::Gops(4, 1), 4, 0, 0, 3, 1, 1, 1.0, 3 * 40'000},
      {"one key frame", testing::Gops(3, 5), 1, 2, 0, 0, 0, 0, 0.0, 2 * 40'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name doubles as the file name inside the temporary folder.
    const auto built = WriteRecord(dir_ + c.name, c.frames);
    RecordInfo info;
    ASSERT_EQ(ScanRecord(built.path, info), OpenResult::kOk);
    EXPECT_EQ(info.videoKey, c.keys);
    EXPECT_EQ(info.videoOther, c.others);
    EXPECT_EQ(info.audio, c.audio);
    EXPECT_EQ(info.spacing.gaps, c.gaps);
    EXPECT_EQ(info.spacing.min, c.min);
    EXPECT_EQ(info.spacing.max, c.max);
    EXPECT_DOUBLE_EQ(info.spacing.mean, c.mean);
    EXPECT_EQ(info.DurationUs(), c.durationUs);
    EXPECT_EQ(info.firstTime, c.frames.front().timeUs);
    EXPECT_EQ(info.fileSize, built.size);
    // A finished file has frames running to its very end and a header length equal to its size.
    EXPECT_EQ(info.framesEnd, built.size);
    EXPECT_TRUE(info.LengthMatches());
    EXPECT_FALSE(info.WriterDied());
    EXPECT_TRUE(info.faults.empty());
    EXPECT_EQ(info.header.Width(), 352);
  }
}

// Each case damages a fresh ten-frame file in one place and expects exactly that one fault back.
TEST_F(RecordInfoTest, NamesEachFaultWithItsOffset) {
  // Video frames 0..9, key frames at 0 and 5; frame i starts at offsets[i].
  using Offsets = std::vector<uint64_t>;
  struct Case {
    const char* name;
    // Damages the file; returns the faults expected as (frame index, kind, expected link).
    std::function<void(int fd, const Offsets& at, uint64_t size)> damage;
    std::size_t frame;   // where the fault is
    Damage tail;         // kNone: a broken link
    std::size_t linkTo;  // the frame the broken link should name
    uint64_t frames;     // whole frames counted
  };
  // Writes the value in host byte order over four bytes at offset.
  auto put = [](int fd, uint64_t offset, uint32_t value) {
    ASSERT_EQ(::pwrite(fd, &value, 4, static_cast<off_t>(offset)), 4);
  };
  constexpr uint64_t kLink = stream::FrameHeadLayout::kLastIFramePos;
  // A tail fault ends the scan, so the frames counted stop at the damaged one. A broken link is
  // only reported, and all 10 frames are still counted. A non-first key frame should link to the
  // key frame before it, here frame 0, while other frames should link to the latest key frame.
  const Case cases[] = {
      {"trailing partial frame",
       [](int fd, const Offsets&, uint64_t size) {
         ASSERT_EQ(::ftruncate(fd, off_t(size) - 5), 0);
       },
       9, Damage::kPartialFrame, 0, 9},
      {"trailing partial header",
       [](int fd, const Offsets& at, uint64_t) { ASSERT_EQ(::ftruncate(fd, off_t(at[9]) + 7), 0); },
       9, Damage::kPartialHeader, 0, 9},
      {"bad length", [&](int fd, const Offsets& at, uint64_t) { put(fd, at[7] + 4, 3); }, 7,
       Damage::kBadLength, 0, 7},
      {"bad marker", [&](int fd, const Offsets& at, uint64_t) { put(fd, at[7], 0x12345678); }, 7,
       Damage::kBadMarker, 0, 7},
      {"frame links to an older key frame",
       [&](int fd, const Offsets& at, uint64_t) { put(fd, at[7] + kLink, uint32_t(at[0])); }, 7,
       Damage::kNone, 5, 10},
      {"key frame links to itself but is not the first",
       [&](int fd, const Offsets& at, uint64_t) { put(fd, at[5] + kLink, uint32_t(at[5])); }, 5,
       Damage::kNone, 0, 10},
      {"first key frame does not link to itself",
       [&](int fd, const Offsets& at, uint64_t) { put(fd, at[0] + kLink, 9999); }, 0, Damage::kNone,
       0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto built = WriteRecord(dir_ + c.name, testing::Gops(10, 5));
    const int fd = ::open(built.path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    c.damage(fd, built.offsets, built.size);
    ::close(fd);
    RecordInfo info;
    ASSERT_EQ(ScanRecord(built.path, info), OpenResult::kOk);
    EXPECT_EQ(info.Frames(), c.frames);
    // Frames after a bad link still link correctly, so they add no further faults.
    ASSERT_EQ(info.faults.size(), 1u);
    const RecordFault& f = info.faults[0];
    EXPECT_EQ(f.offset, built.offsets[c.frame]);
    EXPECT_EQ(f.tail, c.tail);
    // Only link faults count as broken links; damage at the tail leaves this count at 0.
    EXPECT_EQ(info.brokenLinks, c.tail == Damage::kNone ? 1u : 0u);
    if (f.BrokenLink()) {
      EXPECT_EQ(f.expected, built.offsets[c.linkTo]);
    }
    EXPECT_FALSE(f.Text().empty());
  }
}

// Close::kNo leaves the header length at 0, so the length check fails and the writer is reported
// as dead, yet all frames still scan without faults.
TEST_F(RecordInfoTest, AFileWhoseWriterDiedIsNamedAsSuch) {
  const std::string path = dir_ + "open.ra2";
  WriteRecord(path, testing::Gops(5, 5), testing::SampleHeader(), testing::Close::kNo);
  RecordInfo info;
  ASSERT_EQ(ScanRecord(path, info), OpenResult::kOk);
  EXPECT_TRUE(info.WriterDied());
  EXPECT_FALSE(info.LengthMatches());
  EXPECT_EQ(info.Frames(), 5u);
  EXPECT_TRUE(info.faults.empty());
  // The same info object is reused to check that a path that does not exist is reported as
  // missing.
  EXPECT_EQ(ScanRecord(dir_ + "missing.ra2", info), OpenResult::kMissing);
}

}  // namespace
}  // namespace kw::recfile
