// The renderer's derived sizes: caption font scaling, outline colours and the cut border.
#include "media/render_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/render.h"
#include "media/render_overlay.h"

namespace kw::media {
namespace {

TEST(RenderGeometry, CaptionFontScalesWithPictureWidth) {
  struct Case {
    int fontSize, width;
    CaptionFontSize want;
  };
  const Case cases[] = {
      {16, 704, {26, 13}},   // 25.6 and 12.8
      {16, 1920, {26, 13}},  //
      {16, 703, {16, 8}},    // 1.0 from 352 up to 703
      {16, 352, {16, 8}},    //
      {16, 351, {11, 6}},    // 0.7: 11.2 and 5.6
      {16, 176, {11, 6}},    //
      {16, 175, {16, 8}},    // 1.0 below 176
      {5, 352, {5, 2}},      // 2.5 goes to the even 2
      {7, 352, {7, 4}},      // 3.5 goes to the even 4
      {25, 352, {25, 12}},   // 12.5 goes to 12
      {15, 704, {24, 12}},   // 24.0 and 12.0
      {5, 176, {4, 2}},      // 3.5 goes to 4, 1.75 to 2
      {0, 704, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CaptionFont(c.fontSize, c.width), c.want) << c.fontSize << " at width " << c.width;
}

TEST(RenderGeometry, OutlineIsBlackForLightColoursOnly) {
  struct Case {
    int32_t color;
    uint32_t outline;
  };
  const Case cases[] = {
      {0x008080, 0x000000},
      {0x00FFFF, 0x000000},
      {0xC0C0C0, 0x000000},
      {0xFFFFFF, 0x000000},
      {0x0000FF, 0xFFFFFF},
      {0x000000, 0xFFFFFF},
      {0x808080, 0xFFFFFF},
      {0x00FF00, 0xFFFFFF},
      {0xFFFF00, 0xFFFFFF},
      {0x00FFFE, 0xFFFFFF},
      {static_cast<int32_t>(0x7FFFFFFF), 0x000000},  // the top byte is not part of the colour
  };
  for (const Case& c : cases) EXPECT_EQ(OutlineFor(c.color), c.outline) << std::hex << c.color;
  // Every colour of the overlay table that is light gets black, all others white.
  int black = 0;
  for (int32_t c : kOverlayColors) black += OutlineFor(c) == 0;
  EXPECT_EQ(black, 4);
}

TEST(RenderGeometry, CutRectangle) {
  struct Case {
    int w, h;
    double s;
    PixelRect want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {352, 288, 0.03, {11, 9, 341, 279}},
      {704, 576, 0.03, {21, 17, 683, 559}},  // 21.12, 17.28, 682.88, 558.72
      {1600, 1200, 0.04, {64, 48, 1536, 1152}},
      {1920, 1080, 0.01, {19, 11, 1901, 1069}},  // 19.2, 10.8
      {100, 50, 0.025, {2, 1, 98, 49}},          // 2.5 -> 2, 1.25 -> 1, 97.5 -> 98
      {352, 288, 0, {0, 0, 352, 288}},
      {352, 288, -0.1, {0, 0, 352, 288}},  // nonsense shares cut nothing
      {352, 288, 0.5, {0, 0, 352, 288}},
      {352, 288, nan, {0, 0, 352, 288}},
      {2, 2, 0.4, {0, 0, 2, 2}},  // nothing would be left
  };
  for (const Case& c : cases) {
    const PixelRect r = CutRect(c.w, c.h, c.s);
    EXPECT_EQ(r, c.want) << c.w << "x" << c.h << " s " << c.s << " gave " << r.left << "," << r.top
                         << "," << r.right << "," << r.bottom;
  }
}

}  // namespace
}  // namespace kw::media
