#pragma once
// CoverageMask: a rectangle of coverage bytes (0 transparent .. 255 solid) that is
// blended onto a SurfaceView in one colour. Outlined text and symbols are two masks:
// the shape itself and its outline, which is the shape at the four diagonal neighbour
// positions merged into one mask, so that the outline is blended once instead of four
// times with the same result up to rounding.
//
// Threads: a mask is a value; blending writes only the caller's surface.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/surface.h"

namespace kw {

struct CoverageMask {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;  // rows of width bytes

  CoverageMask() = default;
  CoverageMask(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h, 0) {}
  uint8_t* Row(int y) { return bytes.data() + static_cast<size_t>(y) * width; }
  const uint8_t* Row(int y) const { return bytes.data() + static_cast<size_t>(y) * width; }
};

// Coverage of a and b blended one after the other in one colour: a + b - ab / 255.
inline uint8_t MergeCoverage(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>(a + b - (a * b + 127) / 255);
}

// Merges count bytes of src into dst with MergeCoverage.
void MergeCoverageRow(uint8_t* dst, const uint8_t* src, int count);

// The outline of mask: two pixels wider and higher, its pixel (x, y) covering what the
// mask covers at (x - 1 +- 1, y - 1 +- 1). Drawn with its top-left corner one pixel up
// and left of the mask's.
CoverageMask DiagonalOutline(const CoverageMask& mask);

// Blends color through the mask with its top-left corner at (x, y); clipped to the view.
void BlendMask(SurfaceView& s, int64_t x, int64_t y, const CoverageMask& mask, uint32_t color);

}  // namespace kw
