// The captions a file player lays over its pictures, from the record file's header.
#include "recfile/file_overlays.h"

#include <gtest/gtest.h>

#include "media/caption_text.h"
#include "recfile/record_fixture.h"

namespace kw::recfile {
namespace {

void SetItem(RecordHeader& h, std::size_t off, uint8_t font, uint8_t hide, uint8_t show,
             uint8_t colour, int16_t x, int16_t y) {
  auto& b = h.bytes();
  b[off] = font;
  b[off + 1] = hide;
  b[off + 2] = show;
  b[off + 3] = colour;
  stream::StoreLE<int16_t>(b, off + 4, x);
  stream::StoreLE<int16_t>(b, off + 6, y);
}

TEST(FileOverlays, ItemsFollowTheHeaderAndTheSpeed) {
  RecordHeader h = testing::SampleHeader();
  h.SetI32(RHL::kBitRate, 2048 * 1024);  // 2048 kbit/s
  h.SetText(RHL::kTitle, RHL::kTitleSize, "gate");
  SetItem(h, RHL::kTimeItem, 20, 0, 1, 3, 10, 12);
  SetItem(h, RHL::kTitleItem, 18, 0, 0, 1, 30, 40);  // not shown
  SetItem(h, RHL::kRateItem, 16, 0, 1, 15, 50, 60);
  FileOverlays o(h);
  const uint64_t t = 1'700'000'000ull * 1'000'000 + 123;
  auto items = o.Update(t, 4, 288, 5000);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].Visible, 1);
  EXPECT_EQ(items[0].Text, media::CaptionTimeText(1'700'000'000));
  EXPECT_EQ(items[0].X, 10);
  EXPECT_EQ(items[0].Y, 12);
  EXPECT_EQ(items[0].FontSize, 20);
  EXPECT_EQ(items[0].Color, media::kOverlayColors[3]);
  EXPECT_EQ(items[1].Visible, 0);
  EXPECT_EQ(items[2].Visible, 1);
  // Between 90 % and the full recorded rate: 1843..2047 kbit/s after rounding.
  const int shown = o.ShownBitRate();
  EXPECT_GE(shown, 2048 * 1024 - 2048 * 1024 / 10);
  EXPECT_LT(shown, 2048 * 1024);
  EXPECT_EQ(items[2].Text,
            media::CaptionRateText(25, static_cast<int>(std::nearbyint(shown / 1024.0))));
  EXPECT_EQ(items[3].Visible, 1);
  EXPECT_EQ(items[3].Text, "X 4");
  EXPECT_EQ(items[3].X, 24);
  EXPECT_EQ(items[3].Y, 288 - 80);
  EXPECT_EQ(items[3].Color, 0xFFFFFF);

  // Within a second the shown rate stays; speed 1 hides the speed caption.
  for (uint64_t now = 5000; now < 6000; now += 100) {
    items = o.Update(t, 1, 288, now);
    EXPECT_EQ(o.ShownBitRate(), shown);
  }
  EXPECT_EQ(items[3].Visible, 0);

  // A hidden item keeps what it had.
  SetItem(h, RHL::kTimeItem, 20, 1, 1, 3, 99, 99);
  FileOverlays hidden(h);
  items = hidden.Update(t, 0, 288, 0);
  EXPECT_EQ(items[0].Visible, 0);
  EXPECT_TRUE(items[0].Text.empty());
}

}  // namespace
}  // namespace kw::recfile
