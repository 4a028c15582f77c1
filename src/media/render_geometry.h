#pragma once
// The sizes and rectangles the renderer derives from a picture: line doubling, the cut
// border, and the caption font size. Rounding is to the nearest integer with halves to
// even throughout.
#include <cmath>
#include <cstdint>

namespace kw::media {

// Halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline long RoundHalfEven(double v) {
  const double f = std::floor(v);
  const double d = v - f;
  if (d < 0.5) return static_cast<long>(f);
  if (d > 0.5) return static_cast<long>(f) + 1;
  return std::fmod(f, 2.0) == 0 ? static_cast<long>(f) : static_cast<long>(f) + 1;
}

// A single field of a full-size picture (at least 704 wide, at most 288 high) is shown
// with each line twice.
inline bool IsLineDoubled(int width, int height) {
  return width >= 704 && height <= 288;
}

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PixelRect&) const = default;
};

// Sides of a caller's rectangle, without overflow for any coordinates (an inverted
// rectangle has a negative side).
template <class Rect>
int64_t RectWidth(const Rect& r) {
  return int64_t{r.Right} - r.Left;
}
template <class Rect>
int64_t RectHeight(const Rect& r) {
  return int64_t{r.Bottom} - r.Top;
}

// The part of a w x h picture that is shown: a border of share s cut from every side.
// A share outside [0, 0.5) would leave nothing to show and is treated as 0.
inline PixelRect CutRect(int w, int h, double s) {
  if (!(s >= 0 && s < 0.5)) s = 0;
  PixelRect r{static_cast<int>(RoundHalfEven(w * s)), static_cast<int>(RoundHalfEven(h * s)),
              static_cast<int>(RoundHalfEven((1 - s) * w)),
              static_cast<int>(RoundHalfEven((1 - s) * h))};
  if (r.right <= r.left || r.bottom <= r.top) r = {0, 0, w, h};
  return r;
}

// Caption font scale by picture width.
inline double CaptionScale(int pictureWidth) {
  if (pictureWidth >= 704) return 1.6;
  if (pictureWidth >= 352) return 1.0;
  if (pictureWidth >= 176) return 0.7;
  return 1.0;
}

struct CaptionFontSize {
  int height = 0;    // cell height, pixels
  int avgWidth = 0;  // average character width, pixels
  bool operator==(const CaptionFontSize&) const = default;
};

inline CaptionFontSize CaptionFont(int fontSize, int pictureWidth) {
  const double k = CaptionScale(pictureWidth);
  return {static_cast<int>(RoundHalfEven(fontSize * k)),
          static_cast<int>(RoundHalfEven(fontSize / 2.0 * k))};
}

}  // namespace kw::media
