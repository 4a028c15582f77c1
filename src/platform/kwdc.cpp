/*
 * Implements the KwDC calls over its SurfaceView: GetBits hands out the view's fields, and text,
 * fills and frames go to the text painter and the surface routines.
 */
#include "platform/kwdc.h"

#include "platform/text_painter.h"

// Each out pointer may be null to skip that value; the result is always true.
bool KwDC::GetBits(void** bits, int* width, int* height, int* stride) const {
  if (bits) *bits = surface.bits;
  if (width) *width = surface.width;
  if (height) *height = surface.height;
  if (stride) *stride = surface.stride;
  return true;
}

bool KwDC::TextOut(int x, int y, uint32_t color, int fontSize, std::string_view utf8) {
  const kw::FontSpec font{.size = fontSize, .unit = kw::FontSpec::Unit::kPoints};
  return kw::TextPainter::Instance().Draw(surface, x, y, font, color, utf8);
}

bool KwDC::FillRect(int left, int top, int right, int bottom, uint32_t color) {
  kw::FillRect(surface, left, top, right, bottom, color);
  return true;
}

bool KwDC::FrameRect(int left, int top, int right, int bottom, uint32_t color, int penWidth) {
  // Pen widths below 1 give false. FillRect reports true even when clipping leaves nothing to
  // draw.
  if (penWidth < 1) return false;
  kw::FrameRect(surface, left, top, right, bottom, color, penWidth);
  return true;
}
