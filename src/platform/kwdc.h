#pragma once
// The drawing surface handed to render-after hooks: a SurfaceView of the picture as
// drawn, valid only during the hook. The exported KwDC_ functions forward here.
//
// Threads: a KwDC belongs to the renderer thread that made it; the hook draws on that
// thread.
#include <cstdint>
#include <string_view>

#include "platform/surface.h"

struct KwDC {
  kw::SurfaceView surface;

  bool GetBits(void** bits, int* width, int* height, int* stride) const;
  // Text with the top-left corner of its character cell at (x, y), transparent
  // background; fontSize is the em height in points at 96 dots per inch.
  bool TextOut(int x, int y, uint32_t color, int fontSize, std::string_view utf8);
  bool FillRect(int left, int top, int right, int bottom, uint32_t color);
  bool FrameRect(int left, int top, int right, int bottom, uint32_t color, int penWidth);
};
