#pragma once
// A view of a 32-bit BGRA pixel buffer (byte 0 blue, byte 1 green, byte 2 red, byte 3
// unused), top-down, `stride` bytes from one row to the next. The view does not own
// the pixels. Window client areas, the renderer's picture surface and the drawing
// surface of render-after hooks are all such views.
//
// Colours are 0x00BBGGRR values (red in the low byte); the top byte is ignored.
// Rectangles are left/top inclusive, right/bottom exclusive; every operation clips to
// the view, so any coordinates are safe.
#include <cstdint>

namespace kw {

struct SurfaceView {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// Byte 3 of every pixel the library writes; toolkits that read the buffer as xRGB
// (Qt's RGB32, for one) expect it opaque.
inline constexpr uint8_t kOpaque = 0xFF;

// Fills [left, right) x [top, bottom). An inverted rectangle is empty.
void FillRect(SurfaceView& s, int left, int top, int right, int bottom, uint32_t color);

// Draws the border of [left, right) x [top, bottom), penWidth pixels wide, inside the
// rectangle. A pen wider than half the rectangle fills it. penWidth < 1 draws nothing.
void FrameRect(SurfaceView& s, int left, int top, int right, int bottom, uint32_t color,
               int penWidth);

// Blends color over the pixel at (x, y) with coverage 0..255; outside the view: nothing.
void BlendPixel(SurfaceView& s, int x, int y, uint32_t color, uint8_t coverage);

// Blends color over the pixels (x, y) .. (x + count - 1, y) with one coverage byte each,
// as BlendPixel does pixel by pixel; the part outside the view is skipped.
void BlendRow(SurfaceView& s, int64_t x, int64_t y, const uint8_t* coverage, int count,
              uint32_t color);

}  // namespace kw
