// How a search result is shown: numbering, sizes, times, files still recording.
#include "remote/rec_list_rows.h"

#include <gtest/gtest.h>

#include "platform/datetime.h"

namespace kw::remote {
namespace {

// Named returns an optional, and it is dereferenced unchecked here, so the names given must fit
// the entry's name field.
RecFileEntry Entry(const char* name, int32_t start, int32_t end, uint32_t size) {
  RecFileEntry e = *RecFileEntry::Named(name);
  e.startTime = start;
  e.endTime = end;
  e.size = size;
  return e;
}

TEST(RecListRows, RowsAreNumberedDownAndShowSizesTimesAndRecording) {
  const int32_t t = *CalendarToSeconds({2026, 12, 13, 10, 15, 0});
  // The rows come back in input order but are numbered down, so the first of three rows is "  3",
  // padded to three characters.
  const auto rows =
      RecListRows({Entry("/ch0/a.ra2", t, t + 600, 1572864),
                   Entry("/ch0/b.ra2", t + 600, 0, 2147483648u), Entry("/ch0/c.ra2", 0, t, 1023)});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].index, "  3");
  EXPECT_EQ(rows[2].index, "  1");
  EXPECT_EQ(rows[0].name, "/ch0/a.ra2");
  // 1572864 bytes is 1.5 × 1048576, which shows as "1.50 M"; 2147483648 is 2048 × 1048576 and gets
  // a thousands comma.
  EXPECT_EQ(rows[0].size, "1.50 M");
  EXPECT_EQ(rows[1].size, "2,048.00 M");
  // 1023 bytes is under 0.001 M, so it rounds to "0.00 M".
  EXPECT_EQ(rows[2].size, "0.00 M");
  EXPECT_EQ(rows[0].start, "2026-12-13 10:15:00");
  EXPECT_EQ(rows[0].end, "2026-12-13 10:25:00");
  EXPECT_EQ(rows[0].duration, "600");
  // An end time of 0 shows "Recording" with an empty duration.
  EXPECT_EQ(rows[1].end, "Recording");
  EXPECT_EQ(rows[1].duration, "");
  EXPECT_EQ(rows[2].start, "");  // unknown
  // 4294967295, the largest uint32, is 4095.999999 M and rounds up to "4,096.00 M"; 3 × 1073741824
  // still fits in uint32.
  EXPECT_EQ(RecSizeText(4294967295u), "4,096.00 M");
  EXPECT_EQ(RecSizeText(1073741824u * 3u), "3,072.00 M");
}

}  // namespace
}  // namespace kw::remote
