// The stream frame header and the little-endian helpers under it: bytes both ways, and
// short buffers never read or written past their end.
#include "stream/frame_head.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "stream/le_bytes.h"

namespace kw::stream {
namespace {

TEST(FrameHead, BytesBothWays) {
  const std::vector<uint8_t> expected = {
      0xBB, 0xBB, 0xBB, 0xBB,  // Flag: video
      0x14, 0x00, 0x00, 0x00,  // Len 20 = 16 + 4 payload bytes
      0x08, 0x07, 0x06, 0x05,  // Time, low word
      0x04, 0x03, 0x02, 0x01,  // Time, high word: 0x0102030405060708 us
      0x02,                    // Channel 2
      0x01,                    // IsIFrame
      0xEE, 0xFF,              // reserved, carried unchanged
      0x00, 0x10, 0x00, 0x00,  // LastIFramePos 4096
  };
  TFrameHead h;
  h.Flag = kMarkerVideo;
  h.Len = 20;
  h.Time = 0x0102030405060708ull;
  h.Channel = 2;
  h.IsIFrame = 1;
  h.Reserved = {0xEE, 0xFF};
  h.LastIFramePos = 4096;
  std::vector<uint8_t> out(24);
  ASSERT_TRUE(h.Write(out));
  EXPECT_EQ(out, expected);

  const auto read = TFrameHead::Read(expected);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Flag, kMarkerVideo);
  EXPECT_EQ(read->Time, 0x0102030405060708ull);
  EXPECT_EQ(read->Channel, 2);
  EXPECT_EQ(read->IsIFrame, 1);
  EXPECT_EQ(read->Reserved[1], 0xFF);
  EXPECT_EQ(read->LastIFramePos, 4096u);
  EXPECT_EQ(read->PayloadSize(), 4u);
  EXPECT_EQ(read->TotalSize(), 28u);

  EXPECT_FALSE(TFrameHead::Read(std::span(expected).first(23)));
  std::vector<uint8_t> tooShort(23);
  EXPECT_FALSE(h.Write(tooShort));
  TFrameHead bad;
  bad.Len = 3;  // below the 16 header bytes it counts
  EXPECT_EQ(bad.PayloadSize(), 0u);
}

TEST(FrameHead, BuildFrameUnitSetsLenForThePayload) {
  TFrameHead h;
  h.Flag = kMarkerAudio;
  h.Len = 999;  // replaced by the payload's length
  h.Channel = 3;
  const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
  const std::vector<uint8_t> unit = BuildFrameUnit(h, payload);
  ASSERT_EQ(unit.size(), 29u);
  const auto read = TFrameHead::Read(unit);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Flag, kMarkerAudio);
  EXPECT_EQ(read->Len, 21u);
  EXPECT_EQ(read->Channel, 3);
  EXPECT_EQ(read->TotalSize(), unit.size());
  EXPECT_EQ(std::vector<uint8_t>(unit.begin() + 24, unit.end()), payload);
}

TEST(LittleEndian, AccessesThatDoNotFitTouchNothing) {
  std::vector<uint8_t> b = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  EXPECT_EQ(LoadU32(b, 2), 0x06050403u);
  EXPECT_EQ(LoadLE<int16_t>(b, 4), 0x0605);
  EXPECT_EQ(LoadLE<int16_t>(std::vector<uint8_t>{0xFE, 0xFF}, 0), -2);
  // Past the end, straddling it, or an offset beyond the span: 0 and no write.
  for (std::size_t off : {3u, 5u, 6u, 7u, 1000u}) {
    SCOPED_TRACE(off);
    EXPECT_EQ(LoadU32(b, off), 0u);
    StoreU32(b, off, 0xFFFFFFFFu);
    EXPECT_EQ(b, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
  }
  EXPECT_EQ(LoadU64(b, 0), 0u);
  StoreLE<int32_t>(b, 2, -1);
  EXPECT_EQ(b, (std::vector<uint8_t>{0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace kw::stream
