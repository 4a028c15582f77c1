#include "media/render_overlay.h"

#include <array>
#include <cmath>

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

// Builds the masks from an inside test at 4 x 4 samples per pixel.
template <class Inside>
SymbolMasks BuildMasks(Inside inside) {
  SymbolMasks m{CoverageMask(kIndicatorSize, kIndicatorSize), {}};
  constexpr int kSub = 4;
  for (int y = 0; y < kIndicatorSize; ++y)
    for (int x = 0; x < kIndicatorSize; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx)
          if (inside(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub)) ++hits;
      m.shape.Row(y)[x] = static_cast<uint8_t>((hits * 255 + kSub * kSub / 2) / (kSub * kSub));
    }
  m.outline = DiagonalOutline(m.shape);
  return m;
}

// Recording: a filled disc in the middle of the cell.
const SymbolMasks& RecordMasks() {
  static const SymbolMasks masks = BuildMasks([](double x, double y) {
    const double dx = x - 20, dy = y - 20;
    return dx * dx + dy * dy <= 17.0 * 17.0;
  });
  return masks;
}

// Alarm: a bell (dome, flared body, rim) with a clapper below.
const SymbolMasks& AlarmMasks() {
  static const SymbolMasks masks = BuildMasks([](double x, double y) {
    const double dx = std::abs(x - 20);
    if (y >= 4 && y < 7 && dx <= 2) return true;  // the knob on top
    if (y >= 6 && y < 17) {                       // dome
      const double dy = y - 17;
      return dx * dx + dy * dy <= 11.0 * 11.0;
    }
    if (y >= 17 && y < 29) return dx <= 11 + (y - 17) / 3.0;  // body widening downwards
    if (y >= 29 && y < 32) return dx <= 16;                   // rim
    const double cy = y - 35;
    return dx * dx + cy * cy <= 3.5 * 3.5;  // clapper
  });
  return masks;
}

const SymbolMasks* MasksFor(std::string_view symbol) {
  if (symbol == "=") return &RecordMasks();
  if (symbol == "U") return &AlarmMasks();
  return nullptr;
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

bool PaintIndicator(SurfaceView& s, int x, int y, uint32_t color, std::string_view symbol) {
  const uint32_t outline = OutlineFor(static_cast<int32_t>(color));
  if (const SymbolMasks* m = MasksFor(symbol)) {
    BlendMask(s, int64_t{x} - 1, int64_t{y} - 1, m->outline, outline);
    BlendMask(s, x, y, m->shape, color);
    return true;
  }
  const FontSpec font{.size = kIndicatorSize};
  return TextPainter::Instance().DrawOutlined(s, x, y, font, color, outline, symbol);
}

void PaintIndicators(SurfaceView& s, std::span<const TTextParam> items) {
  for (const TTextParam& t : items) {
    if (!t.Visible || t.Text.empty()) continue;
    PaintIndicator(s, t.X + kIndicatorOffset, t.Y + kIndicatorOffset,
                   static_cast<uint32_t>(t.Color), t.Text);
  }
}

}  // namespace kw::media
