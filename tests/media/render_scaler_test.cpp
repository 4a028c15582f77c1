// BgraScaler against a plain floating-point reference: a gradient and checker source
// scaled into rectangles of a padded target, every target byte checked (inside the
// visible rectangle against the reference, everywhere else unchanged).
#include "media/render_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace kw::media {
namespace {

constexpr uint8_t kSentinel = 0x5A;

// A BGRA image with stride padding, so that row arithmetic errors show.
struct Buffer {
  int width, height, stride;
  std::vector<uint8_t> bytes;
  Buffer(int w, int h, uint8_t fill)
      : width(w), height(h), stride(w * 4 + 12), bytes(static_cast<size_t>(stride) * h, fill) {}
  SurfaceView View() { return {bytes.data(), width, height, stride}; }
  uint8_t* At(int x, int y) { return &bytes[static_cast<size_t>(y) * stride + x * 4]; }
};

// Blue: horizontal gradient; green: vertical gradient; red: a checker of 3 x 3 cells.
Buffer Pattern(int w, int h) {
  Buffer b(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = b.At(x, y);
      p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
      p[2] = ((x / 3 + y / 3) & 1) ? 230 : 20;
      p[3] = 255;
    }
  return b;
}

// Source position of target pixel d of a side of n over a source side of m.
double Centre(int64_t d, int m, int64_t n) {
  return (static_cast<double>(d) + 0.5) * m / static_cast<double>(n);
}

double Reference(Buffer& src, const PixelRect& from, const TxRect& to, int x, int y, int c,
                 ScalePath path) {
  const int64_t dw = int64_t{to.Right} - to.Left, dh = int64_t{to.Bottom} - to.Top;
  const int fw = from.Width(), fh = from.Height();
  if (path == ScalePath::kArea) {
    // The mean of the source pixels whose box the target pixel covers.
    auto edge = [](int64_t d, int m, int64_t n) { return static_cast<int>(d * m / n); };
    const int x0 = edge(x - to.Left, fw, dw), x1 = edge(x - to.Left + 1, fw, dw);
    const int y0 = edge(y - to.Top, fh, dh), y1 = edge(y - to.Top + 1, fh, dh);
    double sum = 0;
    for (int sy = y0; sy < y1; ++sy)
      for (int sx = x0; sx < x1; ++sx) sum += src.At(from.left + sx, from.top + sy)[c];
    return sum / ((x1 - x0) * (y1 - y0));
  }
  if (path == ScalePath::kNearest) {
    const int sx = std::clamp(static_cast<int>(std::floor(Centre(x - to.Left, fw, dw))), 0, fw - 1);
    const int sy = std::clamp(static_cast<int>(std::floor(Centre(y - to.Top, fh, dh))), 0, fh - 1);
    return src.At(from.left + sx, from.top + sy)[c];
  }
  const double sx = std::clamp(Centre(x - to.Left, fw, dw) - 0.5, 0.0, fw - 1.0);
  const double sy = std::clamp(Centre(y - to.Top, fh, dh) - 0.5, 0.0, fh - 1.0);
  const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
  const int x1 = std::min(x0 + 1, fw - 1), y1 = std::min(y0 + 1, fh - 1);
  const double fx = sx - x0, fy = sy - y0;
  auto v = [&](int px, int py) {
    return static_cast<double>(src.At(from.left + px, from.top + py)[c]);
  };
  return (v(x0, y0) * (1 - fx) + v(x1, y0) * fx) * (1 - fy) +
         (v(x0, y1) * (1 - fx) + v(x1, y1) * fx) * fy;
}

struct Case {
  const char* name;
  ScaleQuality quality;
  int srcW, srcH;
  PixelRect from;
  int targetW, targetH;
  TxRect to;
  ScalePath path;
  int tolerance;  // per byte, inside the visible rectangle
};

TEST(RenderScaler, MatchesTheReferenceInsideAndWritesNothingOutside) {
  constexpr auto B = ScaleQuality::kBilinear;
  constexpr auto N = ScaleQuality::kNearest;
  // clang-format off
  const Case cases[] = {
      // name                          quality source  from                target    to                  path                  tolerance
      {"cut border to window size",    B, 120, 90,  {4, 3, 116, 87},   140, 110, {7, 5, 127, 95},    ScalePath::kBilinear, 2},
      {"upscale 2.5x",                 B, 40, 30,   {0, 0, 40, 30},    120, 90,  {10, 8, 110, 83},   ScalePath::kBilinear, 2},
      {"reduce to 0.95",               B, 200, 60,  {0, 0, 200, 60},   190, 57,  {0, 0, 190, 57},    ScalePath::kBilinear, 2},
      {"reduce to 0.6",                B, 100, 80,  {0, 0, 100, 80},   80, 60,   {3, 2, 63, 50},     ScalePath::kBilinear, 2},
      {"wider, lower",                 B, 60, 60,   {5, 5, 55, 55},    150, 50,  {0, 0, 130, 30},    ScalePath::kBilinear, 2},
      {"one source column and row",    B, 20, 20,   {7, 9, 8, 10},     30, 30,   {2, 2, 17, 13},     ScalePath::kBilinear, 0},
      {"partly outside every edge",    B, 64, 48,   {2, 2, 62, 46},    50, 40,   {-13, -7, 61, 49},  ScalePath::kBilinear, 2},
      {"same size, partly outside",    B, 64, 48,   {2, 2, 62, 46},    50, 40,   {-10, -3, 50, 41},  ScalePath::kCopy,     0},
      {"nearest up",                   N, 50, 40,   {1, 1, 49, 39},    130, 100, {5, 5, 125, 95},    ScalePath::kNearest,  0},
      {"nearest down, partly outside", N, 150, 120, {0, 0, 150, 120},  60, 50,   {-9, 20, 41, 70},   ScalePath::kNearest,  0},
      {"reduce to 0.3",                B, 200, 150, {0, 0, 200, 150},  80, 60,   {10, 5, 70, 50},    ScalePath::kArea,     1},
      {"reduce 1/3 and 0.4, clipped",  B, 150, 100, {3, 4, 147, 94},   40, 40,   {-6, 8, 42, 44},    ScalePath::kArea,     1},
      {"reduce to 0.7 and 0.3",        B, 100, 100, {0, 0, 100, 100},  80, 40,   {5, 5, 75, 35},     ScalePath::kArea,     1},
      // swscale's filter differs from two taps: its gradients are compared, its
      // checker (red) is not.
      {"narrower, taller",             B, 200, 40,  {0, 0, 200, 40},   80, 120,  {10, 5, 70, 105},   ScalePath::kSwscale,  4},
  };
  // clang-format on
  // Every instruction set of the processor, one scaler per quality for all cases, so
  // that kept tables are found and replaced. Every set must give the plain loop's bytes.
  std::vector<std::vector<uint8_t>> plainResults;
  for (ScaleIsa isa : AvailableScaleIsas()) {
    SCOPED_TRACE("instruction set " + std::to_string(static_cast<int>(isa)));
    BgraScaler bilinear(B, isa), nearest(N, isa);
    for (size_t ci = 0; ci < std::size(cases); ++ci) {
      const Case& c = cases[ci];
      SCOPED_TRACE(c.name);
      EXPECT_EQ(
          BgraScaler::PathFor(c.quality, c.from.Width(), c.from.Height(),
                              int64_t{c.to.Right} - c.to.Left, int64_t{c.to.Bottom} - c.to.Top),
          c.path);
      Buffer src = Pattern(c.srcW, c.srcH);
      Buffer dst(c.targetW, c.targetH, kSentinel);
      SurfaceView target = dst.View();
      BgraScaler& scaler = c.quality == B ? bilinear : nearest;
      // Twice: the second pass runs on the kept tables.
      for (int pass = 0; pass < 2; ++pass)
        ASSERT_TRUE(scaler.Blit(src.View(), c.from, target, c.to));
      if (isa == ScaleIsa::kPlain)
        plainResults.push_back(dst.bytes);
      else
        EXPECT_TRUE(dst.bytes == plainResults.at(ci));

      int worst = 0, outsideWritten = 0;
      for (int y = 0; y < c.targetH; ++y)
        for (int i = 0; i < dst.stride; ++i) {
          const int x = i / 4, ch = i % 4;
          const uint8_t got = dst.bytes[static_cast<size_t>(y) * dst.stride + i];
          const bool inside =
              x < c.targetW && x >= c.to.Left && x < c.to.Right && y >= c.to.Top && y < c.to.Bottom;
          if (!inside) {
            outsideWritten += got != kSentinel;
          } else if (ch == 2 && c.path == ScalePath::kSwscale) {
            continue;
          } else if (ch == 3) {
            worst = std::max(worst, 255 - got);
          } else {
            const double want = Reference(src, c.from, c.to, x, y, ch, c.path);
            worst = std::max(worst, static_cast<int>(std::ceil(std::abs(got - want))));
          }
        }
      EXPECT_EQ(outsideWritten, 0);
      EXPECT_LE(worst, c.tolerance);
    }
  }
}

// The area path byte for byte: each target byte is the sum over its box of source
// bytes, divided as the scaler divides (a multiplication by round(2^24 / area), then
// rounded), so a sum that picks up a stale or missing source row shows at once. One
// scaler serves every size in turn, wider and narrower, so that sums left over from
// another size would be seen too.
TEST(RenderScaler, AreaReductionIsTheExactBoxMeanAtEverySize) {
  struct AreaCase {
    int srcW, srcH;
    PixelRect from;
    int targetW, targetH;
    TxRect to;
  };
  // clang-format off
  const AreaCase cases[] = {
      // source      from                    target      to
      {1920, 1080, {58, 32, 1862, 1048},   480, 270,  {0, 0, 480, 270}},    // 1080p cut into a pane
      {704, 576,   {0, 0, 704, 576},       176, 144,  {0, 0, 176, 144}},    // boxes of 4 x 4
      {640, 640,   {0, 0, 640, 640},       12, 10,    {1, 0, 11, 10}},      // boxes of 64 x 64
      {352, 288,   {11, 9, 341, 279},      100, 70,   {-7, 3, 93, 73}},     // uneven boxes, clipped
      {100, 100,   {0, 0, 100, 100},       80, 40,    {5, 5, 75, 35}},      // one or two columns a box
      {300, 31,    {0, 0, 300, 31},        40, 20,    {0, 0, 40, 20}},      // one or two rows a box
      {64, 64,     {0, 0, 64, 64},         1, 1,      {0, 0, 1, 1}},        // the whole source in one box
  };
  // clang-format on
  BgraScaler scaler(ScaleQuality::kBilinear);
  for (int round = 0; round < 2; ++round)  // the second round runs on kept tables
    for (const AreaCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + " to " +
                   std::to_string(c.to.Right - c.to.Left) + "x" +
                   std::to_string(c.to.Bottom - c.to.Top));
      const int64_t dw = c.to.Right - c.to.Left, dh = c.to.Bottom - c.to.Top;
      ASSERT_EQ(
          BgraScaler::PathFor(ScaleQuality::kBilinear, c.from.Width(), c.from.Height(), dw, dh),
          ScalePath::kArea);
      Buffer src = Pattern(c.srcW, c.srcH);
      Buffer dst(c.targetW, c.targetH, kSentinel);
      SurfaceView target = dst.View();
      ASSERT_TRUE(scaler.Blit(src.View(), c.from, target, c.to));
      auto edge = [](int64_t d, int m, int64_t n) { return static_cast<int>(d * m / n); };
      int wrong = 0;
      for (int y = std::max(c.to.Top, 0); y < std::min(c.to.Bottom, c.targetH); ++y)
        for (int x = std::max(c.to.Left, 0); x < std::min(c.to.Right, c.targetW); ++x) {
          const int x0 = edge(x - c.to.Left, c.from.Width(), dw);
          const int x1 = edge(x - c.to.Left + 1, c.from.Width(), dw);
          const int y0 = edge(y - c.to.Top, c.from.Height(), dh);
          const int y1 = edge(y - c.to.Top + 1, c.from.Height(), dh);
          const uint64_t area = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
          const uint64_t scale = ((uint64_t{1} << 24) + area / 2) / area;
          for (int ch = 0; ch < 4; ++ch) {
            uint64_t sum = 0;
            for (int sy = y0; sy < y1; ++sy)
              for (int sx = x0; sx < x1; ++sx) sum += src.At(c.from.left + sx, c.from.top + sy)[ch];
            const auto want = static_cast<uint8_t>((sum * scale + (uint64_t{1} << 23)) >> 24);
            wrong += dst.At(x, y)[ch] != want;
          }
        }
      EXPECT_EQ(wrong, 0);
    }
}

// Kept tables are found by rectangles and by the source's width: a narrower source of
// the same rectangles must not be read as far as the wider one allowed (the vector
// passes read whole blocks past the taps they use; the sanitizer build sees a read past
// the exactly sized second source).
TEST(RenderScaler, KeptTablesFollowTheSourceWidth) {
  const PixelRect from{0, 0, 40, 6};
  const TxRect to{0, 0, 48, 7};
  Buffer wide = Pattern(64, 6);
  Buffer narrowPattern = Pattern(40, 6);
  std::vector<uint8_t> exact(40 * 4 * 6);
  for (int y = 0; y < 6; ++y)
    std::copy_n(narrowPattern.At(0, y), 40 * 4, exact.begin() + y * 40 * 4);
  const SurfaceView narrow{exact.data(), 40, 6, 40 * 4};
  for (ScaleIsa isa : AvailableScaleIsas()) {
    SCOPED_TRACE("instruction set " + std::to_string(static_cast<int>(isa)));
    Buffer kept(48, 7, kSentinel), fresh(48, 7, kSentinel);
    SurfaceView keptView = kept.View(), freshView = fresh.View();
    BgraScaler scaler(ScaleQuality::kBilinear, isa);
    ASSERT_TRUE(scaler.Blit(wide.View(), from, keptView, to));
    ASSERT_TRUE(scaler.Blit(narrow, from, keptView, to));
    BgraScaler other(ScaleQuality::kBilinear, isa);
    ASSERT_TRUE(other.Blit(narrow, from, freshView, to));
    EXPECT_TRUE(kept.bytes == fresh.bytes);
  }
}

TEST(RenderScaler, RefusesBadRectanglesAndTouchesNothing) {
  Buffer src = Pattern(32, 24);
  Buffer dst(40, 30, kSentinel);
  SurfaceView target = dst.View();
  BgraScaler scaler;
  // The source part must lie inside the source and hold a pixel.
  for (PixelRect from : {PixelRect{-1, 0, 10, 10}, PixelRect{0, 0, 33, 24},
                         PixelRect{0, 20, 10, 25}, PixelRect{5, 5, 5, 9}, PixelRect{6, 5, 4, 9}})
    EXPECT_FALSE(scaler.Blit(src.View(), from, target, {0, 0, 40, 30}));
  // Empty and inverted target rectangles draw nothing; one wholly outside is no failure.
  EXPECT_FALSE(scaler.Blit(src.View(), {0, 0, 32, 24}, target, {10, 10, 10, 20}));
  EXPECT_FALSE(scaler.Blit(src.View(), {0, 0, 32, 24}, target, {20, 20, 10, 10}));
  EXPECT_TRUE(scaler.Blit(src.View(), {0, 0, 32, 24}, target, {40, 0, 90, 30}));
  EXPECT_TRUE(scaler.Blit(src.View(), {0, 0, 32, 24}, target, {-50, -40, 0, 0}));
  EXPECT_TRUE(
      std::all_of(dst.bytes.begin(), dst.bytes.end(), [](uint8_t b) { return b == kSentinel; }));
}

}  // namespace
}  // namespace kw::media
