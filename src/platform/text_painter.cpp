#include "platform/text_painter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/coverage_mask.h"
#include "platform/log.h"
#include "platform/utf8.h"

#ifndef KWSDK_FONT_DIR
#define KWSDK_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace kw {

namespace {

constexpr const char* kFaceFiles[2] = {KWSDK_FONT_DIR "/DejaVuSans.ttf",
                                       KWSDK_FONT_DIR "/DejaVuSans-Bold.ttf"};
// Rendered glyphs kept before the cache starts over.
constexpr size_t kCacheBudgetBytes = 16u << 20;

struct Glyph {
  int left = 0;  // from the pen position to the bitmap's left column
  int top = 0;   // from the baseline up to the bitmap's top row
  int width = 0;
  int rows = 0;
  long advance = 0;  // 26.6 pixels
  std::vector<uint8_t> coverage;
};

struct GlyphKey {
  int face;
  long emX, emY;  // 26.6 pixels
  char32_t cp;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    size_t h = std::hash<long>()(k.emX) * 31 + std::hash<long>()(k.emY);
    return (h * 31 + k.cp) * 31 + static_cast<size_t>(k.face);
  }
};

struct Placed {
  int64_t x;  // left of the glyph's bitmap
  int64_t y;  // top of the glyph's bitmap
  std::shared_ptr<const Glyph> glyph;
};

// A text drawn with an outline, as two masks: the glyphs merged into one mask whose
// top-left corner lies (left, top) from the cell's, and their diagonal outline.
struct OutlinedText {
  int64_t left = 0, top = 0;
  CoverageMask text, outline;
};

size_t MaskBytes(const OutlinedText& t) {
  return t.text.bytes.size() + t.outline.bytes.size();
}

struct OutlinedKey {
  int face;
  long emX, emY;  // 26.6
  std::string text;
};

// Outlined texts kept (captions repeat picture after picture) and the bytes their masks
// may take together, and the largest mask area drawn through masks; larger texts are
// blended glyph by glyph.
constexpr size_t kOutlinedKept = 16;
constexpr size_t kOutlinedBudgetBytes = 4u << 20;
constexpr int64_t kMaxMaskArea = 1 << 20;

// The size of one face in pixels, derived from a FontSpec and the face's metrics.
struct Scale {
  long emX = 0, emY = 0;  // 26.6
  int ascent = 0, height = 0;
};

void Blend(SurfaceView& s, const std::vector<Placed>& glyphs, int64_t dx, int64_t dy,
           uint32_t color) {
  for (const Placed& p : glyphs) {
    const Glyph& g = *p.glyph;
    const int64_t gx = p.x + dx, gy = p.y + dy;
    if (gx >= s.width || gy >= s.height || gx + g.width <= 0 || gy + g.rows <= 0) continue;
    const int first = static_cast<int>(std::max<int64_t>(0, -gy));
    const int last = static_cast<int>(std::min<int64_t>(g.rows, s.height - gy));
    for (int r = first; r < last; ++r)
      BlendRow(s, gx, gy + r, &g.coverage[static_cast<size_t>(r) * g.width], g.width, color);
  }
}

}  // namespace

struct TextPainter::Impl {
  std::mutex mu;  // guards everything below
  FT_Library lib = nullptr;
  FT_Face faces[2] = {nullptr, nullptr};
  bool tried[2] = {false, false};
  long setX[2] = {0, 0}, setY[2] = {0, 0};  // size last set on each face
  std::unordered_map<GlyphKey, std::shared_ptr<const Glyph>, GlyphKeyHash> cache;
  size_t cacheBytes = 0;
  // Most recently used first.
  std::vector<std::pair<OutlinedKey, std::shared_ptr<const OutlinedText>>> outlined;
  size_t outlinedBytes = 0;

  // The face for bold or regular text, loaded on first use; bold falls back to regular.
  int FaceIndex(bool bold) {
    for (int i : {bold ? 1 : 0, 0}) {
      if (!tried[i]) {
        tried[i] = true;
        if (!lib && FT_Init_FreeType(&lib) != 0) {
          lib = nullptr;
          return -1;
        }
        if (FT_New_Face(lib, kFaceFiles[i], 0, &faces[i]) != 0) {
          Log(LogLevel::Warning, {}, LogText({"cannot load font ", kFaceFiles[i]}));
          faces[i] = nullptr;
        }
      }
      if (faces[i]) return i;
    }
    return -1;
  }

  bool ScaleFor(int face, const FontSpec& font, Scale* out) {
    if (font.size < 1 || font.size > kMaxSize || font.avgWidth < 0 || font.avgWidth > kMaxSize)
      return false;
    FT_Face f = faces[face];
    const double upem = f->units_per_EM ? f->units_per_EM : 2048;
    double asc = f->ascender, desc = -f->descender, avg = upem / 2;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        asc = os2->usWinAscent;
        desc = os2->usWinDescent;
      }
      if (os2->xAvgCharWidth > 0) avg = os2->xAvgCharWidth;
    }
    if (asc + desc <= 0) return false;
    const double emY = font.unit == FontSpec::Unit::kPoints ? font.size * 96.0 / 72.0
                                                            : font.size * upem / (asc + desc);
    const double emX = font.avgWidth > 0 ? font.avgWidth * upem / avg : emY;
    out->emY = std::max(64L, std::lround(emY * 64));
    out->emX = std::max(64L, std::lround(emX * 64));
    out->ascent = static_cast<int>(std::lround(asc * emY / upem));
    out->height = static_cast<int>(std::lround((asc + desc) * emY / upem));
    return true;
  }

  std::shared_ptr<const Glyph> GlyphFor(int face, const Scale& sc, char32_t cp) {
    const GlyphKey key{face, sc.emX, sc.emY, cp};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    FT_Face f = faces[face];
    if (setX[face] != sc.emX || setY[face] != sc.emY) {
      if (FT_Set_Char_Size(f, sc.emX, sc.emY, 72, 72) != 0) return nullptr;
      setX[face] = sc.emX;
      setY[face] = sc.emY;
    }
    if (FT_Load_Char(f, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return nullptr;
    const FT_GlyphSlot slot = f->glyph;
    auto g = std::make_shared<Glyph>();
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    g->advance = slot->advance.x;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer) {
      g->width = static_cast<int>(bm.width);
      g->rows = static_cast<int>(bm.rows);
      g->coverage.resize(static_cast<size_t>(g->width) * g->rows);
      const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
      for (int r = 0; r < g->rows; ++r) {
        const unsigned char* src =
            bm.pitch >= 0 ? bm.buffer + r * bm.pitch : bm.buffer + (g->rows - 1 - r) * -bm.pitch;
        for (int c = 0; c < g->width; ++c)
          g->coverage[static_cast<size_t>(r) * g->width + c] =
              static_cast<uint8_t>(src[c] * 255 / levels);
      }
    }
    if (cacheBytes > kCacheBudgetBytes) {
      cache.clear();
      cacheBytes = 0;
    }
    cacheBytes += g->coverage.size() + sizeof(Glyph) + 32;
    cache.emplace(key, g);
    return g;
  }

  // Places every glyph of the text with the cell's top-left corner at (0, 0).
  bool Layout(const FontSpec& font, std::string_view text, std::vector<Placed>* out,
              TextExtent* extent) {
    std::lock_guard lock(mu);
    const int face = FaceIndex(font.bold);
    Scale sc;
    if (face < 0 || !ScaleFor(face, font, &sc)) return false;
    Place(face, sc, text, out, extent);
    return true;
  }

  // Layout for a face and scale; mu held.
  void Place(int face, const Scale& sc, std::string_view text, std::vector<Placed>* out,
             TextExtent* extent) {
    int64_t pen = 0;  // 26.6
    for (size_t pos = 0; pos < text.size();) {
      auto g = GlyphFor(face, sc, NextCodePoint(text, pos));
      if (!g) continue;
      if (out && g->width > 0 && g->rows > 0)
        out->push_back({((pen + 32) >> 6) + g->left, sc.ascent - g->top, g});
      pen += g->advance;
    }
    if (extent) {
      extent->width = static_cast<int>(std::min<int64_t>((pen + 32) >> 6, INT32_MAX));
      extent->height = sc.height;
      extent->ascent = sc.ascent;
    }
  }

  // False when the font cannot be loaded or the size is refused. Else *masks gets the
  // text's two masks, kept or made, or, when they would be larger than kMaxMaskArea,
  // *glyphs gets the layout instead (both stay empty for a text without visible glyphs).
  bool Outlined(const FontSpec& font, std::string_view text,
                std::shared_ptr<const OutlinedText>* masks, std::vector<Placed>* glyphs) {
    std::lock_guard lock(mu);
    const int face = FaceIndex(font.bold);
    Scale sc;
    if (face < 0 || !ScaleFor(face, font, &sc)) return false;
    for (size_t i = 0; i < outlined.size(); ++i) {
      const OutlinedKey& k = outlined[i].first;
      if (k.face == face && k.emX == sc.emX && k.emY == sc.emY && k.text == text) {
        std::rotate(outlined.begin(), outlined.begin() + static_cast<std::ptrdiff_t>(i),
                    outlined.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        *masks = outlined.front().second;
        return true;
      }
    }
    Place(face, sc, text, glyphs, nullptr);
    if (glyphs->empty()) return true;
    int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
    for (const Placed& p : *glyphs) {
      l = std::min(l, p.x);
      t = std::min(t, p.y);
      r = std::max(r, p.x + p.glyph->width);
      b = std::max(b, p.y + p.glyph->rows);
    }
    if ((r - l + 2) * (b - t + 2) > kMaxMaskArea) return true;
    auto made = std::make_shared<OutlinedText>();
    made->left = l;
    made->top = t;
    made->text = CoverageMask(static_cast<int>(r - l), static_cast<int>(b - t));
    for (const Placed& p : *glyphs) {
      const Glyph& g = *p.glyph;
      for (int row = 0; row < g.rows; ++row)
        MergeCoverageRow(made->text.Row(static_cast<int>(p.y - t) + row) + (p.x - l),
                         &g.coverage[static_cast<size_t>(row) * g.width], g.width);
    }
    made->outline = DiagonalOutline(made->text);
    glyphs->clear();
    outlinedBytes += MaskBytes(*made);
    outlined.insert(outlined.begin(), {OutlinedKey{face, sc.emX, sc.emY, std::string(text)}, made});
    while (outlined.size() > 1 &&
           (outlined.size() > kOutlinedKept || outlinedBytes > kOutlinedBudgetBytes)) {
      outlinedBytes -= MaskBytes(*outlined.back().second);
      outlined.pop_back();
    }
    *masks = std::move(made);
    return true;
  }

  ~Impl() {
    for (FT_Face& f : faces)
      if (f) FT_Done_Face(f);
    if (lib) FT_Done_FreeType(lib);
  }
};

TextPainter::TextPainter() : impl_(std::make_unique<Impl>()) {}
TextPainter::~TextPainter() = default;

TextPainter& TextPainter::Instance() {
  // Never destroyed: renderer threads may still draw while static objects go away.
  static auto* painter = new TextPainter();
  return *painter;
}

bool TextPainter::Draw(SurfaceView& s, int x, int y, const FontSpec& font, uint32_t color,
                       std::string_view utf8) {
  std::vector<Placed> glyphs;
  if (!impl_->Layout(font, utf8, &glyphs, nullptr)) return false;
  if (s.bits) Blend(s, glyphs, x, y, color);
  return true;
}

bool TextPainter::DrawOutlined(SurfaceView& s, int x, int y, const FontSpec& font, uint32_t color,
                               uint32_t outline, std::string_view utf8) {
  std::shared_ptr<const OutlinedText> masks;
  std::vector<Placed> glyphs;
  if (!impl_->Outlined(font, utf8, &masks, &glyphs)) return false;
  if (!s.bits) return true;
  const int64_t x0 = x, y0 = y;
  if (masks) {
    BlendMask(s, x0 + masks->left - 1, y0 + masks->top - 1, masks->outline, outline);
    BlendMask(s, x0 + masks->left, y0 + masks->top, masks->text, color);
    return true;
  }
  // Too large for masks: the glyphs four times in outline, then once in colour.
  for (auto [dx, dy] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}})
    Blend(s, glyphs, x0 + dx, y0 + dy, outline);
  Blend(s, glyphs, x0, y0, color);
  return true;
}

bool TextPainter::Measure(const FontSpec& font, std::string_view utf8, TextExtent* extent) {
  TextExtent e;
  if (!impl_->Layout(font, utf8, nullptr, &e)) return false;
  if (extent) *extent = e;
  return true;
}

}  // namespace kw
