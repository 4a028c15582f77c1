#include "platform/surface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kw {

namespace {

int Clamp(int64_t v, int hi) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, hi));
}

}  // namespace

void FillRect(SurfaceView& s, int left, int top, int right, int bottom, uint32_t color) {
  if (!s.bits) return;
  const int l = Clamp(left, s.width), r = Clamp(right, s.width);
  const int t = Clamp(top, s.height), b = Clamp(bottom, s.height);
  if (l >= r || t >= b) return;
  const uint8_t px[4] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                         static_cast<uint8_t>(color), kOpaque};
  for (int y = t; y < b; ++y) {
    uint8_t* p =
        s.bits + static_cast<std::ptrdiff_t>(y) * s.stride + static_cast<std::ptrdiff_t>(l) * 4;
    for (int x = l; x < r; ++x, p += 4) std::copy(px, px + 4, p);
  }
}

void FrameRect(SurfaceView& s, int left, int top, int right, int bottom, uint32_t color,
               int penWidth) {
  if (penWidth < 1 || left >= right || top >= bottom) return;
  // Bands in 64-bit so that extreme coordinates cannot overflow.
  const int64_t l = left, t = top, r = right, b = bottom, p = penWidth;
  const int64_t innerT = std::min(t + p, b), innerB = std::max(b - p, innerT);
  const int64_t innerL = std::min(l + p, r), innerR = std::max(r - p, innerL);
  auto fill = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    auto c = [](int64_t v) {
      return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    FillRect(s, c(x0), c(y0), c(x1), c(y1), color);
  };
  fill(l, t, r, innerT);            // top
  fill(l, innerB, r, b);            // bottom
  fill(l, innerT, innerL, innerB);  // left
  fill(innerR, innerT, r, innerB);  // right
}

void BlendPixel(SurfaceView& s, int x, int y, uint32_t color, uint8_t coverage) {
  BlendRow(s, x, y, &coverage, 1, color);
}

void BlendRow(SurfaceView& s, int64_t x, int64_t y, const uint8_t* coverage, int count,
              uint32_t color) {
  if (!s.bits || !coverage || y < 0 || y >= s.height || count <= 0) return;
  const int64_t first = std::max<int64_t>(0, -x);
  const int64_t last = std::min<int64_t>(count, s.width - x);  // exclusive
  if (first >= last) return;
  uint8_t* p = s.bits + static_cast<std::ptrdiff_t>(y) * s.stride +
               static_cast<std::ptrdiff_t>(x + first) * 4;
  const int src[3] = {static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                      static_cast<int>(color & 0xFF)};
  for (int64_t k = first; k < last; ++k, p += 4) {
    const int c = coverage[k];
    if (c == 0) continue;
    for (int i = 0; i < 3; ++i)
      p[i] = static_cast<uint8_t>((p[i] * (255 - c) + src[i] * c + 127) / 255);
    p[3] = kOpaque;
  }
}

}  // namespace kw
