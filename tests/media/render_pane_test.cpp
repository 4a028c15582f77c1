// Windows smaller than the picture: the renderer draws them straight from the decoder's
// picture, and the result must look like the full-size picture scaled down, with the
// overlays at the scaled places and legible, while snapshots and render-after hooks
// still get the full-size picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "media/avdecode_ffmpeg.h"
#include "media/render_geometry.h"
#include "media/render_overlay.h"
#include "platform/text_painter.h"
#include "render_fixture.h"

namespace kw::media::testing {
namespace {

namespace fs = std::filesystem;

// A picture in a given pixel format made from a smooth gradient with sharp bars and a
// fine checker, so both flat and detailed areas are compared.
class SyntheticPicture {
 public:
  SyntheticPicture(AVPixelFormat format, int width, int height) : frame_(av_frame_alloc()) {
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
        const bool bar = (x / 40) % 2 == 0 && y < height / 2;
        const bool checker = y > height * 3 / 4 && ((x ^ y) & 1);
        p[0] = static_cast<uint8_t>(bar ? 230 : x * 255 / width);
        p[1] = static_cast<uint8_t>(checker ? 255 : y * 255 / height);
        p[2] = static_cast<uint8_t>(bar ? 20 : (x + y) * 255 / (width + height));
        p[3] = 255;
      }
    frame_->format = format;
    frame_->width = width;
    frame_->height = height;
    if (av_frame_get_buffer(frame_.get(), 0) < 0) return;
    SwsPtr sws(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, format, SWS_BILINEAR,
                              nullptr, nullptr, nullptr));
    const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {width * 4, 0, 0, 0};
    ok_ = sws &&
          sws_scale(sws.get(), src, srcStride, 0, height, frame_->data, frame_->linesize) == height;
  }
  bool ok() const { return ok_; }
  PictureView View() const { return PictureView::Of(*frame_); }

 private:
  FramePtr frame_;
  bool ok_ = false;
};

// The same picture drawn twice into a window of its own: once as a pane, once through
// the full-size surface (a render-after hook makes every window use the surface).
struct Drawn {
  Image pane, surface;
};

Drawn DrawBothWays(const PictureView& picture, TxRect rect, int winW, int winH) {
  Drawn out;
  for (const bool viaSurface : {false, true}) {
    TRender render;
    TDspInfoLst targets;
    TestWindow win(winW, winH);
    TxDspInfo t = Target(win.hwnd(), 0, rect);
    targets.Add(&t);
    if (viaSurface) render.SetRenderAfter([](KwDC*, int) {});
    render.Render(picture, 0, targets);
    (viaSurface ? out.surface : out.pane) = win.Read();
  }
  return out;
}

struct Difference {
  double mean = 0;       // mean absolute difference per colour byte
  double unmatched = 0;  // share of pixels outside the other image's local range
  int litOutside = 0;    // pixels of the pane image drawn outside the rectangle
};

// Two reductions of a sharp edge may differ: one ends it crisply, the other with an
// intermediate pixel. A pixel agrees when each of its colours lies within 24 of the
// range the other image has around the same place (its 3 x 3 neighbourhood).
bool MatchesNearby(const Image& a, int x, int y, const Image& b, TxRect rect) {
  const Bgra p = a.At(x, y);
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int bx = x + dx, by = y + dy;
      if (bx < rect.Left || bx >= rect.Right || by < rect.Top || by >= rect.Bottom) continue;
      const Bgra q = b.At(bx, by);
      const int v[3] = {q.b, q.g, q.r};
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], v[c]);
        hi[c] = std::max(hi[c], v[c]);
      }
    }
  const int w[3] = {p.b, p.g, p.r};
  for (int c = 0; c < 3; ++c)
    if (w[c] < lo[c] - 24 || w[c] > hi[c] + 24) return false;
  return true;
}

Difference Compare(const Drawn& d, TxRect rect) {
  Difference r;
  long sum = 0, n = 0, unmatched = 0;
  for (int y = 0; y < d.pane.height; ++y)
    for (int x = 0; x < d.pane.width; ++x) {
      if (x < rect.Left || x >= rect.Right || y < rect.Top || y >= rect.Bottom) {
        if (!IsBlack(d.pane, x, y)) ++r.litOutside;
        continue;
      }
      const Bgra a = d.pane.At(x, y), b = d.surface.At(x, y);
      sum += std::abs(a.b - b.b) + std::abs(a.g - b.g) + std::abs(a.r - b.r);
      n += 3;
      if (!MatchesNearby(d.pane, x, y, d.surface, rect)) ++unmatched;
    }
  r.mean = n ? static_cast<double>(sum) / n : 1e9;
  r.unmatched = n ? 3.0 * unmatched / n : 1;
  return r;
}

struct PaneCase {
  const char* name;
  std::function<PictureView(std::unique_ptr<void, void (*)(void*)>&)> make;
  int paneW, paneH;
};

// Keeps whatever object owns the picture alive for the test.
template <class T, class... Args>
PictureView Keep(std::unique_ptr<void, void (*)(void*)>& keep, Args... args) {
  auto* obj = new T(args...);
  keep = std::unique_ptr<void, void (*)(void*)>(obj, [](void* p) { delete static_cast<T*>(p); });
  return obj->ok() ? obj->View() : PictureView{};
}

class PaneMatchesSurface : public ::testing::TestWithParam<PaneCase> {};

TEST_P(PaneMatchesSurface, WithinASmallTolerance) {
  const PaneCase& c = GetParam();
  std::unique_ptr<void, void (*)(void*)> keep(nullptr, [](void*) {});
  const PictureView picture = c.make(keep);
  ASSERT_FALSE(picture.empty());
  const TxRect rect{5, 7, 5 + c.paneW, 7 + c.paneH};
  const Drawn d = DrawBothWays(picture, rect, c.paneW + 10, c.paneH + 14);
  ASSERT_FALSE(d.pane.pixels.empty());
  ASSERT_FALSE(d.surface.pixels.empty());
  const Difference diff = Compare(d, rect);
  EXPECT_EQ(diff.litOutside, 0);
  EXPECT_LE(diff.mean, 3.0);
  EXPECT_LE(diff.unmatched, 0.005) << "mean " << diff.mean;
}

PictureView Decoded(std::unique_ptr<void, void (*)(void*)>& keep, TVideoType type, int w, int h) {
  return Keep<DecodedPicture>(keep, type, w, h, 0);
}

// A view of a picture that is not a decoder frame: the renderer must copy it.
class LooseView {
 public:
  LooseView(AVPixelFormat format, int w, int h) : picture_(format, w, h) {}
  bool ok() const { return picture_.ok(); }
  PictureView View() const {
    PictureView v = picture_.View();
    v.frame = nullptr;
    return v;
  }

 private:
  SyntheticPicture picture_;
};

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneMatchesSurface,
    ::testing::Values(
        PaneCase{"H264_CIF_half", [](auto& k) { return Decoded(k, H264, 352, 288); }, 176, 144},
        PaneCase{"H264_CIF_odd", [](auto& k) { return Decoded(k, H264, 352, 288); }, 237, 131},
        PaneCase{"Mjpeg_D1_quarter", [](auto& k) { return Decoded(k, MJPEG, 704, 576); }, 176, 144},
        PaneCase{"Mpeg4_field_doubled", [](auto& k) { return Decoded(k, MPEG4, 704, 288); }, 320,
                 240},
        PaneCase{"Yuv420_720p_pane",
                 [](auto& k) { return Keep<SyntheticPicture>(k, AV_PIX_FMT_YUV420P, 1280, 720); },
                 480, 270},
        PaneCase{"Nv12_pane",
                 [](auto& k) { return Keep<SyntheticPicture>(k, AV_PIX_FMT_NV12, 960, 540); }, 320,
                 180},
        PaneCase{"Yuv422_pane",
                 [](auto& k) { return Keep<SyntheticPicture>(k, AV_PIX_FMT_YUV422P, 640, 480); },
                 213, 161},
        PaneCase{"Yuvj444_slightly_smaller",
                 [](auto& k) { return Keep<SyntheticPicture>(k, AV_PIX_FMT_YUVJ444P, 640, 480); },
                 600, 440},
        PaneCase{"Copied_view",
                 [](auto& k) { return Keep<LooseView>(k, AV_PIX_FMT_YUV420P, 800, 600); }, 200,
                 150}),
    [](const auto& param) { return std::string(param.param.name); });

class PaneOverlays : public ::testing::Test {
 protected:
  // A 704 x 576 picture in a 240 x 180 pane: positions shrink to about a third, while a
  // caption keeps its full-size height.
  static constexpr int kPaneW = 240, kPaneH = 180;
  DecodedPicture pic{H264, 704, 576};
  TRender render;
  TDspInfoLst targets;
  TestWindow win{kPaneW, kPaneH};
  TxDspInfo t = Target(win.hwnd(), 0, {0, 0, kPaneW, kPaneH});

  void SetUp() override {
    ASSERT_TRUE(pic.ok());
    targets.Add(&t);
  }
  Image DrawPane() {
    render.Render(pic.View(), 0, targets);
    return win.Read();
  }
  PaneScale Scale() const { return {CutRect(704, 576, 0.03), kPaneW, kPaneH}; }
};

TEST_F(PaneOverlays, MaskLandsAtTheScaledRectangle) {
  const Image plain = DrawPane();
  const TxRect mask{100, 60, 400, 300};  // over the colour bars
  render.SetMasks({mask});
  const Image masked = DrawPane();
  const PaneScale m = Scale();
  const PixelRect want{m.X(mask.Left), m.Y(mask.Top), m.X(mask.Right), m.Y(mask.Bottom)};
  for (int y = want.top; y < want.bottom; ++y)
    for (int x = want.left; x < want.right; ++x)
      ASSERT_TRUE(IsBlack(masked, x, y)) << x << "," << y;
  EXPECT_EQ(ChangedIn(masked, plain, {0, 0, kPaneW, kPaneH}), want);
}

TEST_F(PaneOverlays, CaptionKeepsItsFullSizeHeightAtTheScaledPlace) {
  const TTextParam item{
      .Visible = 1, .X = 300, .Y = 450, .Color = 0xFFFFFF, .FontSize = 16, .Text = "CAM 08"};
  // Full size first: the caption's height on the surface a hook sees.
  Image plainSurface, captionSurface;
  render.SetRenderAfter(Capture(&plainSurface));
  render.Render(pic.View(), 0, targets);
  render.SetTexts({item});
  render.SetRenderAfter(Capture(&captionSurface));
  render.Render(pic.View(), 0, targets);
  const PixelRect full = ChangedIn(captionSurface, plainSurface, {0, 0, 704, 576});
  ASSERT_GT(full.Height(), 0);

  render.SetRenderAfter(nullptr);
  render.SetTexts({});
  const Image plain = DrawPane();
  render.SetTexts({item});
  const Image captioned = DrawPane();
  const PixelRect box = ChangedIn(captioned, plain, {0, 0, kPaneW, kPaneH});
  ASSERT_GT(box.Height(), 0);
  const PaneScale m = Scale();
  // The cell starts at the scaled X + 16, Y + 16: the ink lies where it lies in the cell
  // at full size.
  EXPECT_NEAR(box.left - m.X(item.X + kCaptionOffset), full.left - (item.X + kCaptionOffset), 2);
  EXPECT_NEAR(box.top - m.Y(item.Y + kCaptionOffset), full.top - (item.Y + kCaptionOffset), 2);
  // As tall as at full size (within the outline and rounding), not scaled down to a third.
  EXPECT_GE(box.Height(), full.Height() - 2);
  EXPECT_LE(box.Height(), full.Height() + 2);
  EXPECT_GT(box.Height(), full.Height() * kPaneH / 576 + 4);
}

TEST_F(PaneOverlays, IndicatorsScaleDownOnlyToFitASmallPane) {
  ASSERT_TRUE(win.Resize(120, 90));
  t.DspRect = {0, 0, 120, 90};
  const Image plain = DrawPane();
  render.SetIndicators({{.Visible = 1, .X = 200, .Y = 100, .Color = 0x0000FF, .Text = "="}});
  const Image marked = DrawPane();
  const PixelRect box = ChangedIn(marked, plain, {0, 0, 120, 90});
  // A quarter of the pane's 90 rows at most (the disc fills most of its cell).
  ASSERT_GT(box.Height(), 10);
  EXPECT_LE(box.Height(), 90 / kPaneTextShare + 2);
  const PaneScale m{CutRect(704, 576, 0.03), 120, 90};
  EXPECT_NEAR(box.left, m.X(200 + kIndicatorOffset), 3);
  EXPECT_NEAR(box.top, m.Y(100 + kIndicatorOffset), 3);
}

TEST_F(PaneOverlays, SnapshotAndHookGetTheFullSizePicture) {
  render.SetMasks({{100, 60, 400, 300}});
  DrawPane();
  const fs::path file = fs::path(::testing::TempDir()) / "pane_snapshot.jpg";
  ASSERT_TRUE(render.SaveToJpg(0, file.string()));
  const Image shot = ReadJpeg(file);
  fs::remove(file);
  ASSERT_EQ(shot.width, 704);
  ASSERT_EQ(shot.height, 576);
  // The cut border is removed and the picture stretched back to 704 x 576, so the mask
  // (surface 100..400 x 60..300) lands at about (x - 21) * 704 / 662.
  EXPECT_TRUE(Near(shot.At(250, 180), {0, 0, 0, 255}, 8));
  EXPECT_FALSE(IsBlack(shot, 600, 180));

  int seenW = 0, seenH = 0;
  render.SetRenderAfter([&](KwDC* dc, int) { dc->GetBits(nullptr, &seenW, &seenH, nullptr); });
  DrawPane();
  EXPECT_EQ(seenW, 704);
  EXPECT_EQ(seenH, 576);
}

// A pane partly outside the client area shows exactly the part it shows unclipped.
TEST_F(PaneOverlays, ClippedPaneShowsItsVisiblePart) {
  render.SetTexts(
      {{.Visible = 1, .X = 40, .Y = 40, .Color = 0x00FFFF, .FontSize = 16, .Text = "12:00"}});
  const Image whole = DrawPane();
  t.DspRect = {-60, -40, kPaneW - 60, kPaneH - 40};
  const Image shifted = DrawPane();
  int differ = 0;
  for (int y = 0; y < kPaneH - 40; ++y)
    for (int x = 0; x < kPaneW - 60; ++x)
      if (!SamePixel(shifted, x, y, whole, x + 60, y + 40)) ++differ;
  EXPECT_EQ(differ, 0);
  for (int x = 0; x < kPaneW; ++x) EXPECT_TRUE(IsBlack(shifted, x, kPaneH - 1)) << x;
}

// One window going from pane size to full size and back keeps showing the picture.
TEST_F(PaneOverlays, WindowSwitchingBetweenPaneAndFullSizeKeepsDrawing) {
  const Bgra bar0 = TestPatternBarColour(0);
  auto barAt = [](const Image& img, TxRect r) {
    const int x = r.Left + (r.Right - r.Left) / 32 + 2;  // inside the first bar
    const int y = r.Top + (r.Bottom - r.Top) * 3 / 8;
    return img.At(x, y);
  };
  for (const TxRect r :
       {TxRect{0, 0, kPaneW, kPaneH}, TxRect{0, 0, 704, 576}, TxRect{0, 0, kPaneW, kPaneH},
        TxRect{0, 0, 800, 600}, TxRect{0, 0, kPaneW / 2, kPaneH / 2}}) {
    ASSERT_TRUE(win.Resize(r.Right, r.Bottom));  // cleared to black
    t.DspRect = r;
    const Image img = DrawPane();
    ASSERT_EQ(img.width, r.Right);
    EXPECT_TRUE(Near(barAt(img, r), bar0, 16)) << r.Right << "x" << r.Bottom;
    EXPECT_FALSE(IsBlack(img, r.Right - 2, r.Bottom * 7 / 8 - 1) &&
                 IsBlack(img, r.Right / 2, r.Bottom / 4));
  }
}

// Extreme and inverted rectangles neither crash nor draw outside the window.
TEST_F(PaneOverlays, ExtremeRectanglesAreSafe) {
  for (TxRect r : {TxRect{INT_MIN, INT_MIN, INT_MIN + 100, INT_MIN + 80},
                   TxRect{INT_MAX - 100, 0, INT_MAX, 80}, TxRect{100, 100, 50, 50},
                   TxRect{-50, -50, 10, 10}}) {
    t.DspRect = r;
    render.Render(pic.View(), 0, targets);
  }
  EXPECT_EQ(win.Read().pixels.size(), size_t{kPaneW} * kPaneH * 4);
}

}  // namespace
}  // namespace kw::media::testing
