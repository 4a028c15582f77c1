#pragma once
// Text drawn with FreeType and the DejaVu Sans faces, alpha-blended onto a SurfaceView
// over a transparent background.
//
// Threads: any thread may draw or measure. The FreeType library and faces are loaded
// once and used only under the painter's lock, which also guards the caches of rendered
// glyphs and outlined texts; blending into the caller's surface happens outside the lock. The
// painter is created on first use and lives until the process ends.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/surface.h"

namespace kw {

// The size of a font.
struct FontSpec {
  enum class Unit {
    kCellPixels,  // size is the height of the character cell (ascent + descent), pixels
    kPoints,      // size is the em height in points at 96 dots per inch
  };
  int size = 0;
  // Average character width in pixels; 0 keeps the face's own proportions.
  int avgWidth = 0;
  Unit unit = Unit::kCellPixels;
  bool bold = false;
};

struct TextExtent {
  int width = 0;   // advance of the whole text, pixels
  int height = 0;  // height of the character cell, pixels
  int ascent = 0;  // from the top of the cell to the baseline, pixels
};

class TextPainter {
 public:
  // Sizes outside 1..kMaxSize (either unit) or avgWidth outside 0..kMaxSize are refused.
  static constexpr int kMaxSize = 1000;

  static TextPainter& Instance();

  // Draws utf8 text with the top-left corner of its character cell at (x, y). Invalid
  // UTF-8 bytes are drawn as U+FFFD. False when the font cannot be loaded or the size
  // is refused.
  bool Draw(SurfaceView& s, int x, int y, const FontSpec& font, uint32_t color,
            std::string_view utf8);

  // Draws the text in outline at (x-1, y-1), (x-1, y+1), (x+1, y+1) and (x+1, y-1),
  // then in color at (x, y). The four outline copies are merged into one mask and
  // blended once; the masks of the last few texts are kept, since captions repeat
  // picture after picture.
  bool DrawOutlined(SurfaceView& s, int x, int y, const FontSpec& font, uint32_t color,
                    uint32_t outline, std::string_view utf8);

  // The extent Draw would cover; false as for Draw.
  bool Measure(const FontSpec& font, std::string_view utf8, TextExtent* extent);

  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

 private:
  TextPainter();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kw
