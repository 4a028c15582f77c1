#include "platform/coverage_mask.h"

#include <algorithm>

namespace kw {

void MergeCoverageRow(uint8_t* dst, const uint8_t* src, int count) {
  for (int k = 0; k < count; ++k) dst[k] = MergeCoverage(dst[k], src[k]);
}

CoverageMask DiagonalOutline(const CoverageMask& mask) {
  CoverageMask out(mask.width + 2, mask.height + 2);
  // Mask row r lands on outline rows r and r + 2, each at columns c and c + 2.
  for (int r = 0; r < mask.height; ++r)
    for (int dy : {0, 2})
      for (int dx : {0, 2}) MergeCoverageRow(out.Row(r + dy) + dx, mask.Row(r), mask.width);
  return out;
}

void BlendMask(SurfaceView& s, int64_t x, int64_t y, const CoverageMask& mask, uint32_t color) {
  if (!s.bits || mask.width <= 0) return;
  const int first = static_cast<int>(std::clamp<int64_t>(-y, 0, mask.height));
  const int last = static_cast<int>(std::clamp<int64_t>(s.height - y, 0, mask.height));
  for (int r = first; r < last; ++r) BlendRow(s, x, y + r, mask.Row(r), mask.width, color);
}

}  // namespace kw
