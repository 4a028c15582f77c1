// Outlines through one merged mask against the four blends they replace: a shape with
// soft and solid coverage, blended at the four diagonal neighbours one after the other
// and through DiagonalOutline once, over a patterned background, partly clipped.
#include "platform/coverage_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kw {
namespace {

struct Canvas {
  int w, h;
  std::vector<uint8_t> px;
  Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4) {
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37 % 251);
  }
  SurfaceView View() { return {px.data(), w, h, w * 4}; }
};

CoverageMask Shape() {
  CoverageMask m(13, 9);
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      m.Row(y)[x] = static_cast<uint8_t>((x + y) % 4 == 0 ? 255 : (x * 29 + y * 53) % 256);
  m.Row(4)[6] = 0;
  return m;
}

TEST(CoverageMask, MergedOutlineMatchesFourBlendsUpToRounding) {
  const CoverageMask shape = Shape();
  const CoverageMask outline = DiagonalOutline(shape);
  ASSERT_EQ(outline.width, shape.width + 2);
  ASSERT_EQ(outline.height, shape.height + 2);
  const Canvas background(30, 22);
  // Inside the view, over its left edge and over its bottom edge.
  for (auto [x, y] : {std::pair{5, 4}, std::pair{-3, 2}, std::pair{20, 16}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    Canvas four(30, 22), once(30, 22);
    SurfaceView a = four.View(), b = once.View();
    for (auto [dx, dy] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}})
      BlendMask(a, x + dx, y + dy, shape, 0x00FFFFFF);
    BlendMask(b, x - 1, y - 1, outline, 0x00FFFFFF);
    int worst = 0, changed = 0;
    for (size_t i = 0; i < four.px.size(); ++i) {
      worst = std::max(worst, std::abs(four.px[i] - once.px[i]));
      changed += four.px[i] != background.px[i];
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(changed, 40);
  }
}

TEST(CoverageMask, MergeIsTheCoverageOfTwoBlends) {
  for (int a = 0; a < 256; a += 5)
    for (int b = 0; b < 256; b += 3) {
      const int merged = MergeCoverage(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
      // What is left of the background after both: (1 - a)(1 - b).
      const double want = 255.0 - (255.0 - a) * (255.0 - b) / 255.0;
      ASSERT_NEAR(merged, want, 0.5 + 1e-9) << a << " " << b;
    }
}

}  // namespace
}  // namespace kw
