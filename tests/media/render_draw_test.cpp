// TRender drawing real decoded pictures into real library windows, checked by reading
// the windows' pixels back.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "media/render_geometry.h"
#include "platform/text_painter.h"
#include "render_fixture.h"

namespace kw::media::testing {
namespace {

// Each test gets a fresh renderer and an empty target list; targets are added by the address of
// TxDspInfo locals declared in the same test, before the Render call that draws them.
class RenderDraw : public ::testing::Test {
 protected:
  TRender render;
  TDspInfoLst targets;
};

TEST_F(RenderDraw, PictureFillsTheTargetRectangleAndNothingElse) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  TestWindow win(400, 300);
  // CutRect(352, 288, 0.03) is {11, 9, 341, 279}, so the 330 x 270 cut picture is scaled into this
  // 300 x 240 rectangle.
  const TxRect rect{30, 20, 330, 260};  // 300 x 240, scaled from the cut 330 x 270
  TxDspInfo t = Target(win.hwnd(), 0, rect);
  targets.Add(&t);
  render.Render(pic.View(), 0, targets);

  const Image img = win.Read();
  ASSERT_FALSE(img.pixels.empty());
  const PixelRect from = CutRect(352, 288, 0.03);
  // Row 108 lies in the colour bars; each srcX is the middle column of one bar.
  const int barY = 288 * 3 / 8;
  for (int bar = 0; bar < kTestPatternBars; ++bar) {
    const int srcX = (2 * bar + 1) * 352 / (2 * kTestPatternBars);
    // Source positions map through the cut: for example srcX 176 gives 30 + (176 - 11) * 300 / 330
    // = 180, and barY 108 gives 20 + (108 - 9) * 240 / 270 = 108.
    const int x = rect.Left + (srcX - from.left) * 300 / from.Width();
    const int y = rect.Top + (barY - from.top) * 240 / from.Height();
    EXPECT_TRUE(Near(img.At(x, y), TestPatternBarColour(bar), 12)) << "bar " << bar;
  }
  // The rectangle is half-open, so Right and Bottom columns and rows must stay black too.
  int outsideLit = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const bool inside = x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
      if (!inside && !IsBlack(img, x, y)) ++outsideLit;
    }
  EXPECT_EQ(outsideLit, 0);
}

TEST_F(RenderDraw, CutBorderLeavesTheSourceRectangle) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  // This cut is why window pixel (x, y) is compared with surface pixel (x + 11, y + 9) below.
  ASSERT_EQ(CutRect(352, 288, 0.03), (PixelRect{11, 9, 341, 279}));
  // A target of exactly the cut size shows the surface pixels unscaled.
  TestWindow win(330, 270);
  TxDspInfo t = Target(win.hwnd(), 0, {0, 0, 330, 270});
  targets.Add(&t);
  Image surface;
  render.SetRenderAfter(Capture(&surface));
  render.Render(pic.View(), 0, targets);

  const Image img = win.Read();
  // The hook sees the whole uncut picture-sized surface, not the 330 x 270 target.
  ASSERT_EQ(surface.width, 352);
  ASSERT_EQ(surface.height, 288);
  int differ = 0;
  for (int y = 0; y < 270; ++y)
    for (int x = 0; x < 330; ++x)
      if (!SamePixel(img, x, y, surface, x + 11, y + 9)) ++differ;
  EXPECT_EQ(differ, 0);
}

// A single field at least 704 wide is shown with each line twice; a full frame is not.
TEST_F(RenderDraw, LineDoublingOfFields) {
  // surfaceH is the expected surface height: 576 for a 288-high field at least 704 wide, otherwise
  // the picture's own height.
  struct Case {
    int w, h, surfaceH;
  };
  for (const Case c :
       {Case{704, 288, 576}, Case{720, 288, 576}, Case{720, 576, 576}, Case{352, 288, 288}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    DecodedPicture pic(MPEG4, c.w, c.h);
    ASSERT_TRUE(pic.ok());
    TestWindow win(c.w, c.surfaceH);
    TxDspInfo t = Target(win.hwnd(), 0, {0, 0, c.w, c.surfaceH});
    // A list local to each case, so a target for the previous case's destroyed window is never
    // drawn again.
    TDspInfoLst list;
    list.Add(&t);
    Image surface;
    // A cut share of 0 removes nothing, so surface, field and window can be compared pixel for
    // pixel.
    render.SetDspCutScale(0);
    render.SetRenderAfter(Capture(&surface));
    render.Render(pic.View(), 0, list);

    ASSERT_EQ(surface.width, c.w);
    ASSERT_EQ(surface.height, c.surfaceH);
    const Image field = ToImage(pic.View(), c.w, c.h);
    // For 704 x 288 this is 576 / 288 = 2, so surface rows 0 and 1 both come from field row 0; for
    // full frames it is 1.
    const int repeat = c.surfaceH / c.h;
    int differ = 0;
    for (int y = 0; y < c.surfaceH; ++y)
      for (int x = 0; x < c.w; ++x)
        if (!SamePixel(surface, x, y, field, x, y / repeat)) ++differ;
    EXPECT_EQ(differ, 0);
    // With no cut and a target of the surface's size the window shows it unchanged.
    const Image img = win.Read();
    differ = 0;
    for (int y = 0; y < c.surfaceH; ++y)
      for (int x = 0; x < c.w; ++x)
        if (!SamePixel(img, x, y, surface, x, y)) ++differ;
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(RenderDraw, MasksAreFilledBlackUnlessACoordinateIsZero) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  const Image plain = ToImage(pic.View(), 352, 288);
  // Only the first mask has four non-zero coordinates; each of the other three has a zero left,
  // top or bottom, and must leave the picture untouched.
  render.SetMasks({{40, 30, 120, 90}, {0, 100, 80, 150}, {200, 0, 260, 60}, {280, 100, 340, 0}});
  Image surface;
  render.SetRenderAfter(Capture(&surface));
  // The target list is empty here; the test relies on the hook still receiving the drawn surface.
  render.Render(pic.View(), 0, targets);
  ASSERT_EQ(surface.width, 352);

  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 352; ++x) {
      const bool masked = x >= 40 && x < 120 && y >= 30 && y < 90;
      if (masked) {
        ASSERT_TRUE(IsBlack(surface, x, y)) << x << "," << y;
      } else {
        ASSERT_TRUE(SamePixel(surface, x, y, plain, x, y)) << x << "," << y;
      }
    }
}

// Pixels of `a` that differ from `b`, as their bounding box; empty when none do.
PixelRect ChangedBox(const Image& a, const Image& b) {
  return ChangedIn(a, b, {0, 0, a.width, a.height});
}

// Counts pixels of the half-open box within tolerance of colour.
int CountNear(const Image& img, const PixelRect& box, Bgra colour, int tolerance) {
  int n = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      if (Near(img.At(x, y), colour, tolerance)) ++n;
  return n;
}

TEST_F(RenderDraw, CaptionIsDrawnWithItsOutlineAtTheOffset) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  const Image plain = ToImage(pic.View(), 352, 288);
  // Over the black lower quarter, right of the moving square.
  TTextParam item{
      .Visible = 1, .X = 150, .Y = 222, .Color = 0x0000FF, .FontSize = 16, .Text = "888"};
  // Not visible: the bounds checks on the changed box below show nothing was drawn at 10,10.
  TTextParam hidden{
      .Visible = 0, .X = 10, .Y = 10, .Color = 0xFFFFFF, .FontSize = 16, .Text = "hidden"};
  render.SetTexts({item, hidden});
  Image surface;
  render.SetRenderAfter(Capture(&surface));
  render.Render(pic.View(), 0, targets);

  TextExtent ext;
  ASSERT_TRUE(TextPainter::Instance().Measure({.size = 16, .avgWidth = 8}, "888", &ext));
  const PixelRect box = ChangedBox(surface, plain);
  ASSERT_GT(box.Width(), 0);
  // The text cell starts at X + 16, Y + 16; the outline reaches one pixel beyond it.
  EXPECT_GE(box.left, 166 - 1);
  EXPECT_GE(box.top, 238 - 1);
  EXPECT_LE(box.right, 166 + ext.width + 1);
  EXPECT_LE(box.bottom, 238 + ext.height + 1);
  EXPECT_GT(CountNear(surface, box, {0, 0, 255, 255}, 40), 10) << "red strokes";
  EXPECT_GT(CountNear(surface, box, {255, 255, 255, 255}, 40), 10) << "white outline";
}

TEST_F(RenderDraw, IndicatorsAreDrawnGlyphsWithOutline) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  const Image plain = ToImage(pic.View(), 352, 288);
  struct Case {
    const char* symbol;
    int32_t color;
    Bgra fill, outline;
  };
  // Red "=" is outlined white; yellow "U" (0x00FFFF) is outlined black, matching the geometry
  // test's outline rule.
  for (const Case c : {Case{"=", 0x0000FF, {0, 0, 255, 255}, {255, 255, 255, 255}},
                       Case{"U", 0x00FFFF, {0, 255, 255, 255}, {0, 0, 0, 255}}}) {
    SCOPED_TRACE(c.symbol);
    // Over the white bar, so that both outline colours show against it or the fill.
    TTextParam item{.Visible = 1, .X = 0, .Y = 40, .Color = c.color, .Text = c.symbol};
    // Invisible item at X 200; any pixel it drew would widen the changed box past the 61 bound.
    TTextParam off{.Visible = 0, .X = 200, .Y = 40, .Color = c.color, .Text = c.symbol};
    render.SetIndicators({item, off});
    Image surface;
    render.SetRenderAfter(Capture(&surface));
    render.Render(pic.View(), 0, targets);

    const PixelRect box = ChangedBox(surface, plain);
    // X 0, Y 40 plus a 20-pixel offset puts the cell at 20..60 by 60..100.
    EXPECT_GE(box.left, 20 - 1);
    EXPECT_GE(box.top, 60 - 1);
    EXPECT_LE(box.right, 60 + 1);
    EXPECT_LE(box.bottom, 100 + 1);
    EXPECT_GT(box.Height(), 30) << "about 40 pixels high";
    EXPECT_TRUE(Near(surface.At(40, 80), c.fill, 2)) << "the middle of the cell is filled";
    EXPECT_GT(CountNear(surface, box, c.outline, 40), 20);
  }
}

TEST_F(RenderDraw, OnlyLiveTargetsOfTheChannelAreDrawn) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  // Of five targets, only a and e are live windows of channel 2, the channel passed to Render.
  TestWindow shown(352, 288), otherChannel(352, 288), second(100, 80);
  int dead = CreateWindow(352, 288, nullptr);
  // c uses a handle whose window is already destroyed; d uses handle 0.
  ASSERT_TRUE(DestroyWindow(dead));
  TxDspInfo a = Target(shown.hwnd(), 2, {0, 0, 352, 288});
  TxDspInfo b = Target(otherChannel.hwnd(), 1, {0, 0, 352, 288});
  TxDspInfo c = Target(dead, 2, {0, 0, 352, 288});
  TxDspInfo d = Target(0, 2, {0, 0, 352, 288});
  TxDspInfo e = Target(second.hwnd(), 2, {10, 10, 90, 70});
  for (TxDspInfo* p : {&a, &b, &c, &d, &e}) targets.Add(p);
  render.Render(pic.View(), 2, targets);

  auto lit = [](const Image& img) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) n += !IsBlack(img, x, y);
    return n;
  };
  // More than half lit, since the picture's black areas stay black.
  EXPECT_GT(lit(shown.Read()), 352 * 288 / 2);
  EXPECT_EQ(lit(otherChannel.Read()), 0);
  const Image small = second.Read();
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x)
      if (x < 10 || x >= 90 || y < 10 || y >= 70) {
        ASSERT_TRUE(IsBlack(small, x, y)) << x << "," << y;
      }
  // Columns 13 and 86 lie near the rectangle's left and right edges and show the first and last
  // bars, so the whole picture is shrunk into it.
  EXPECT_TRUE(Near(small.At(13, 30), TestPatternBarColour(0), 16));
  EXPECT_TRUE(Near(small.At(86, 30), TestPatternBarColour(7), 16));
}

TEST_F(RenderDraw, RenderAfterDrawsOnThePictureSizedSurface) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  TestWindow win(352, 288);
  TxDspInfo t = Target(win.hwnd(), 0, {0, 0, 352, 288});
  targets.Add(&t);
  render.SetDspCutScale(0);
  int calls = 0, seenW = 0, seenH = 0, seenChl = -1;
  render.SetRenderAfter([&](KwDC* dc, int chl) {
    ++calls;
    seenChl = chl;
    // Null bits and stride are passed, as only the surface size is read.
    dc->GetBits(nullptr, &seenW, &seenH, nullptr);
    dc->FillRect(100, 50, 140, 90, 0x00FF00);
  });
  render.Render(pic.View(), 0, targets);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenChl, 0);
  EXPECT_EQ(seenW, 352);
  EXPECT_EQ(seenH, 288);
  const Image img = win.Read();
  // The green square drawn by the hook at 100..140 by 50..90 reaches the window unchanged, with
  // zero tolerance.
  EXPECT_TRUE(Near(img.At(120, 70), {0, 255, 0, 255}, 0));

  // A hook that throws costs only its own drawing.
  render.SetRenderAfter([](KwDC*, int) { throw std::runtime_error("hook"); });
  // Shrinking and regrowing the window blanks it, so bar colour at 22,100 afterwards can only come
  // from this Render.
  ASSERT_TRUE(SetWindowSize(win.hwnd(), 1, 1) && SetWindowSize(win.hwnd(), 352, 288));  // black
  render.Render(pic.View(), 0, targets);
  EXPECT_TRUE(Near(win.Read().At(22, 100), TestPatternBarColour(0), 16));

  // Clearing the hook stops the calls entirely.
  render.SetRenderAfter(nullptr);
  calls = 0;
  render.Render(pic.View(), 0, targets);
  EXPECT_EQ(calls, 0);
}

// Rectangles partly or wholly outside the client area are clipped; the visible part
// shows the matching part of the picture.
TEST_F(RenderDraw, TargetsAreClippedToTheClientArea) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  TestWindow win(200, 288);
  // The rectangle starts 176 columns left of the window, so window columns 0..175 must show
  // surface columns 176..351.
  TxDspInfo t = Target(win.hwnd(), 0, {-176, 0, 176, 288});
  targets.Add(&t);
  render.SetDspCutScale(0);
  Image surface;
  render.SetRenderAfter(Capture(&surface));
  render.Render(pic.View(), 0, targets);
  Image img = win.Read();
  int differ = 0;
  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 176; ++x)
      if (!SamePixel(img, x, y, surface, x + 176, y)) ++differ;
  EXPECT_EQ(differ, 0);
  // Column 180 is past the rectangle's right edge at 176 and stays black.
  for (int y = 0; y < 288; ++y) EXPECT_TRUE(IsBlack(img, 180, y));

  // Extreme and inverted rectangles neither crash nor draw outside the window.
  for (TxRect r : {TxRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, TxRect{300, 0, 400, 100},
                   TxRect{100, 100, 50, 50}, TxRect{0, 0, 0, 0}}) {
    t.DspRect = r;
    render.Render(pic.View(), 0, targets);
  }
  // Read clears the pixels when the window cannot be read back, so the full size shows the window
  // survived these renders.
  EXPECT_EQ(win.Read().pixels.size(), size_t{200} * 288 * 4);
}

TEST_F(RenderDraw, EmptyPictureDrawsNothing) {
  TestWindow win(64, 64);
  TxDspInfo t = Target(win.hwnd(), 0, {0, 0, 64, 64});
  targets.Add(&t);
  int calls = 0;
  render.SetRenderAfter([&](KwDC*, int) { ++calls; });
  // A default PictureView counts as empty: no hook call, and no snapshot can be saved.
  render.Render(PictureView{}, 0, targets);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(render.SaveToJpg(0, ::testing::TempDir() + "/kw_render_empty.jpg"));
}

}  // namespace
}  // namespace kw::media::testing
