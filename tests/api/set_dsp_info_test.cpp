// Kw_SetDspInfo writes a display target as a whole; a null rectangle keeps the one the
// record has, and a null record is refused.
#include <gtest/gtest.h>

#include "kwsdk/kwsdk.h"

TEST(SetDspInfo, WritesTheRecordAndKeepsTheRectangleWhenNoneIsGiven) {
  TxDspInfo info{};
  info.DspRect = {1, 2, 3, 4};
  const TxRect moved{10, 20, 110, 220};
  ASSERT_EQ(Kw_SetDspInfo(&info, 7, 2, &moved), 1);
  EXPECT_EQ(info.DspHandle, 7);
  EXPECT_EQ(info.Channel, 2);
  EXPECT_EQ(info.DspRect.Left, 10);
  EXPECT_EQ(info.DspRect.Bottom, 220);

  ASSERT_EQ(Kw_SetDspInfo(&info, 9, 0, nullptr), 1);
  EXPECT_EQ(info.DspHandle, 9);
  EXPECT_EQ(info.Channel, 0);
  EXPECT_EQ(info.DspRect.Left, 10);
  EXPECT_EQ(info.DspRect.Right, 110);

  EXPECT_EQ(Kw_SetDspInfo(nullptr, 1, 0, &moved), 0);
}
