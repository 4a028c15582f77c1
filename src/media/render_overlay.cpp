/*
 * Paints overlays onto BGRA surfaces: mask rectangles, outlined captions and indicator symbols,
 * either at full picture coordinates or mapped into a pane through PaneScale. The two drawn
 * symbols are turned from inside tests into coverage masks for each cell size, and those masks are
 * kept for the whole process behind a mutex. Other indicator texts go to the font. Every item is
 * blended outline first, then in its own colour.
 */
#include "media/render_overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

#include "media/render.h"
#include "media/render_geometry.h"
#include "platform/coverage_mask.h"
#include "platform/text_painter.h"

namespace kw::media {
namespace {

constexpr std::array<uint32_t, 4> kDarkOutlined{0x008080, 0x00FFFF, 0xC0C0C0, 0xFFFFFF};
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
// A symbol's coverage over a kIndicatorSize square, and its outline.
struct SymbolMasks {
  CoverageMask shape, outline;
};

using InsideTest = bool (*)(double x, double y);

// Builds the masks of a size x size cell from an inside test over the kIndicatorSize
// square, at 4 x 4 samples per pixel.
SymbolMasks BuildMasks(InsideTest inside, int size = kIndicatorSize) {
  // k maps cell pixels onto the 40-unit square. For size 20, k is 2 and each pixel takes 16
  // samples. Coverage rounds hits to 0..255: 16 hits give 255, and 8 give (2040 + 8) / 16 = 128.
  SymbolMasks m{CoverageMask(size, size), {}};
  constexpr int kSub = 4;
  const double k = static_cast<double>(kIndicatorSize) / size;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx)
          if (inside((x + (sx + 0.5) / kSub) * k, (y + (sy + 0.5) / kSub) * k)) ++hits;
      m.shape.Row(y)[x] = static_cast<uint8_t>((hits * 255 + kSub * kSub / 2) / (kSub * kSub));
    }
  m.outline = DiagonalOutline(m.shape);
  return m;
}

// Recording: a filled disc in the middle of the cell.
bool InsideRecord(double x, double y) {
  const double dx = x - 20, dy = y - 20;
  return dx * dx + dy * dy <= 17.0 * 17.0;
}

// Alarm: a bell (dome, flared body, rim) with a clapper below.
bool InsideAlarm(double x, double y) {
  const double dx = std::abs(x - 20);
  if (y >= 4 && y < 7 && dx <= 2) return true;  // the knob on top
  if (y >= 6 && y < 17) {                       // dome
    const double dy = y - 17;
    return dx * dx + dy * dy <= 11.0 * 11.0;
  }
  // The body starts at the dome's half-width of 11 and reaches about 14.7 at its last row, 28,
  // just inside the rim's 16.
  if (y >= 17 && y < 29) return dx <= 11 + (y - 17) / 3.0;  // body widening downwards
  if (y >= 29 && y < 32) return dx <= 16;                   // rim
  const double cy = y - 35;
  return dx * dx + cy * cy <= 3.5 * 3.5;  // clapper
}

InsideTest InsideTestFor(std::string_view symbol) {
  if (symbol == "=") return InsideRecord;
  if (symbol == "U") return InsideAlarm;
  return nullptr;
}

// The masks of a symbol at a cell size of 1 .. kIndicatorSize, built on first use and
// kept (at most kIndicatorSize sizes of two symbols).
const SymbolMasks* MasksFor(std::string_view symbol, int size) {
  const InsideTest inside = InsideTestFor(symbol);
  if (!inside || size < 1 || size > kIndicatorSize) return nullptr;
  static std::mutex mu;
  static std::array<std::array<std::unique_ptr<SymbolMasks>, kIndicatorSize + 1>, 2> kept;
  std::lock_guard lock(mu);
  // Slot 0 keeps the recording disc and slot 1 the bell. A slot is filled once and never reset, so
  // the returned pointer stays valid for the rest of the program.
  std::unique_ptr<SymbolMasks>& slot = kept[inside == InsideRecord ? 0 : 1][size];
  if (!slot) slot = std::make_unique<SymbolMasks>(BuildMasks(inside, size));
  return slot.get();
}

}  // namespace

uint32_t OutlineFor(int32_t color) {
  const uint32_t c = static_cast<uint32_t>(color) & 0xFFFFFF;
  for (uint32_t dark : kDarkOutlined)
    if (c == dark) return kBlack;
  return kWhite;
}

void PaintMasks(SurfaceView& s, std::span<const TxRect> masks) {
  for (const TxRect& r : masks) {
    if (r.Left == 0 || r.Top == 0 || r.Right == 0 || r.Bottom == 0) continue;
    FillRect(s, r.Left, r.Top, r.Right, r.Bottom, kBlack);
  }
}

void PaintCaptions(SurfaceView& s, std::span<const TTextParam> items, int pictureWidth) {
  for (const TTextParam& t : items) {
    if (!t.Visible || t.Text.empty()) continue;
    const CaptionFontSize f = CaptionFont(t.FontSize, pictureWidth);
    // A size the painter refuses (0 or negative) draws nothing.
    const FontSpec font{.size = f.height, .avgWidth = f.avgWidth};
    const uint32_t color = static_cast<uint32_t>(t.Color);
    TextPainter::Instance().DrawOutlined(s, t.X + kCaptionOffset, t.Y + kCaptionOffset, font, color,
                                         OutlineFor(t.Color), t.Text);
  }
}

bool PaintIndicator(SurfaceView& s, int x, int y, uint32_t color, std::string_view symbol,
                    int size) {
  const uint32_t outline = OutlineFor(static_cast<int32_t>(color));
  if (const SymbolMasks* m = MasksFor(symbol, size)) {
    // The outline is blended first, one pixel up and left, in 64 bits so that x - 1 cannot
    // overflow. The shape drawn over it then covers its middle.
    BlendMask(s, int64_t{x} - 1, int64_t{y} - 1, m->outline, outline);
    BlendMask(s, x, y, m->shape, color);
    return true;
  }
  // Other texts fall back to the font at the cell size.
  const FontSpec font{.size = size};
  return TextPainter::Instance().DrawOutlined(s, x, y, font, color, outline, symbol);
}

void PaintIndicators(SurfaceView& s, std::span<const TTextParam> items) {
  for (const TTextParam& t : items) {
    if (!t.Visible || t.Text.empty()) continue;
    PaintIndicator(s, t.X + kIndicatorOffset, t.Y + kIndicatorOffset,
                   static_cast<uint32_t>(t.Color), t.Text);
  }
}

int PaneScale::X(int x) const {
  // Maps a surface column into the pane: from {20, 10, 684, 566} onto a 166-wide pane sends x 352
  // to 332 * 166 / 664 = 83.
  return static_cast<int>(RoundHalfEven(static_cast<double>(x - from.left) * width / from.Width()));
}
int PaneScale::Y(int y) const {
  return static_cast<int>(
      RoundHalfEven(static_cast<double>(y - from.top) * height / from.Height()));
}
int PaneScale::TextSize(int full) const {
  const int scaled =
      static_cast<int>(RoundHalfEven(static_cast<double>(full) * height / from.Height()));
  // Example: full 40, a cut rectangle 540 high and a pane 120 high. Scaled is 40 * 120 / 540 =
  // 8.9, which rounds to 9; the cap is min(40, 30) = 30, so the result is 30.
  return std::max(scaled, std::min(full, height / kPaneTextShare));
}

void PaintPaneOverlays(SurfaceView& pane, const PaneScale& m, const PaneOverlays& o) {
  for (const TxRect& r : o.masks) {
    if (r.Left == 0 || r.Top == 0 || r.Right == 0 || r.Bottom == 0) continue;
    FillRect(pane, m.X(r.Left), m.Y(r.Top), m.X(r.Right), m.Y(r.Bottom), kBlack);
  }
  for (const TTextParam& t : o.texts) {
    if (!t.Visible || t.Text.empty()) continue;
    const CaptionFontSize f = CaptionFont(t.FontSize, o.pictureWidth);
    // Skipping here also keeps the width ratio below from dividing by zero.
    if (f.height <= 0) continue;
    const int height = m.TextSize(f.height);
    // The average width follows the height's ratio. Size 20 on a 704-wide picture gives 32 x 16,
    // and a pane height of 30 makes the width 15.
    const FontSpec font{.size = height,
                        .avgWidth = static_cast<int>(
                            RoundHalfEven(static_cast<double>(f.avgWidth) * height / f.height))};
    TextPainter::Instance().DrawOutlined(pane, m.X(t.X + kCaptionOffset), m.Y(t.Y + kCaptionOffset),
                                         font, static_cast<uint32_t>(t.Color), OutlineFor(t.Color),
                                         t.Text);
  }
  for (const TTextParam& t : o.indicators) {
    if (!t.Visible || t.Text.empty()) continue;
    // While the pane is no taller than the cut rectangle, TextSize keeps the cell at most 40, so
    // the cached masks are used rather than the font.
    PaintIndicator(pane, m.X(t.X + kIndicatorOffset), m.Y(t.Y + kIndicatorOffset),
                   static_cast<uint32_t>(t.Color), t.Text, m.TextSize(kIndicatorSize));
  }
}

}  // namespace kw::media
