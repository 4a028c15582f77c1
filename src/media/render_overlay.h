#pragma once
// Paints the overlays of one picture onto the renderer's surface: black mask
// rectangles, caption texts and the two indicator symbols.
//
// Captions use DejaVu Sans with a cell height and average width scaled by the picture
// width (CaptionFont); indicators are drawn glyphs of 40 x 40 pixels: "=" (recording)
// is a filled disc, "U" (alarm) a bell. Any other indicator text is written with the
// caption face at a 40-pixel cell. Both get an outline: the shape at its four diagonal
// neighbours in the outline colour (blended once through a merged mask), then the shape
// in the item's colour.
//
// Threads: stateless functions; the glyph masks are built once, on first use.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "media/render_geometry.h"
#include "platform/surface.h"

namespace kw::media {

struct TTextParam;

// Offsets of the drawn item from its X, Y.
inline constexpr int kCaptionOffset = 16;
inline constexpr int kIndicatorOffset = 20;
inline constexpr int kIndicatorSize = 40;

// Black for the light colours (olive, yellow, silver, white), white for all others.
uint32_t OutlineFor(int32_t color);

// Fills every rectangle none of whose coordinates is 0 with black.
void PaintMasks(SurfaceView& s, std::span<const TxRect> masks);
// Draws every visible caption; pictureWidth chooses the font scale.
void PaintCaptions(SurfaceView& s, std::span<const TTextParam> items, int pictureWidth);
// Draws every visible indicator.
void PaintIndicators(SurfaceView& s, std::span<const TTextParam> items);

// One indicator symbol in a size x size cell with its top-left corner at (x, y); false
// when the text is not one of the drawn symbols and the font cannot draw it either.
bool PaintIndicator(SurfaceView& s, int x, int y, uint32_t color, std::string_view symbol,
                    int size = kIndicatorSize);

// A pane shows the part `from` of the picture surface (its cut rectangle) scaled to
// width x height. Positions are scaled; texts and symbols keep the size they have on
// the full picture, so they stay legible in a small pane, but no more than a
// kPaneTextShare-th of the pane's height, and never smaller than scaled.
inline constexpr int kPaneTextShare = 4;
struct PaneScale {
  PixelRect from;
  int width = 0;
  int height = 0;
  int X(int x) const;  // surface column to pane column
  int Y(int y) const;  // surface row to pane row
  int TextSize(int full) const;
};

// The overlays of one picture as the renderer holds them.
struct PaneOverlays {
  std::span<const TxRect> masks;
  std::span<const TTextParam> texts;
  std::span<const TTextParam> indicators;
  int pictureWidth = 0;  // chooses the caption font scale, as on the full picture
};

// Draws masks, captions and indicators onto a pane (a view of exactly the pane).
void PaintPaneOverlays(SurfaceView& pane, const PaneScale& m, const PaneOverlays& o);

}  // namespace kw::media
