// Fills, frames and text on a SurfaceView, checked pixel by pixel.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kwdc.h"
#include "platform/surface.h"
#include "platform/text_painter.h"
#include "platform/utf16.h"
#include "platform/utf8.h"

namespace kw {
namespace {

// A black BGRA buffer with a view on it; rows are padded to show stride handling.
struct Canvas {
  int w, h, stride;
  std::vector<uint8_t> px;
  Canvas(int width, int height)
      : w(width), h(height), stride(width * 4 + 8), px(static_cast<size_t>(stride) * height, 0) {}
  SurfaceView View() { return {px.data(), w, h, stride}; }
  const uint8_t* At(int x, int y) const { return &px[static_cast<size_t>(y) * stride + x * 4]; }
  bool Lit(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] || p[1] || p[2];
  }
  uint32_t Color(int x, int y) const {  // back to 0x00BBGGRR
    const uint8_t* p = At(x, y);
    return p[0] << 16 | p[1] << 8 | p[2];
  }
  bool PaddingUntouched() const {
    for (int y = 0; y < h; ++y)
      for (int i = w * 4; i < stride; ++i)
        if (px[static_cast<size_t>(y) * stride + i]) return false;
    return true;
  }
  // Bounding box of lit pixels: {minX, minY, maxX, maxY}; minX > maxX when none.
  std::vector<int> LitBox() const {
    std::vector<int> box = {w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Lit(x, y)) {
          box[0] = std::min(box[0], x);
          box[1] = std::min(box[1], y);
          box[2] = std::max(box[2], x);
          box[3] = std::max(box[3], y);
        }
    return box;
  }
};

struct RectCase {
  const char* name;
  int l, t, r, b;
};

const RectCase kRects[] = {
    {"inside", 2, 3, 7, 6},
    {"left edge", -4, 1, 3, 5},
    {"right and bottom edge", 6, 5, 40, 40},
    {"covers all", -100, -100, 100, 100},
    {"outside", 12, 0, 20, 5},
    {"inverted", 7, 6, 2, 3},
    {"empty", 3, 3, 3, 9},
    {"extreme", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
};

bool In(int64_t v, int64_t lo, int64_t hi) {
  return v >= lo && v < hi;
}

TEST(Surface, FillRectClipsToTheSurface) {
  for (const RectCase& c : kRects) {
    SCOPED_TRACE(c.name);
    Canvas cv(10, 8);
    SurfaceView v = cv.View();
    FillRect(v, c.l, c.t, c.r, c.b, 0x00336699);
    for (int y = 0; y < cv.h; ++y)
      for (int x = 0; x < cv.w; ++x) {
        const bool inside = In(x, c.l, c.r) && In(y, c.t, c.b);
        ASSERT_EQ(cv.Color(x, y), inside ? 0x336699u : 0u) << x << "," << y;
      }
    EXPECT_TRUE(cv.PaddingUntouched());
  }
}

TEST(Surface, ColourBytesAreBlueGreenRed) {
  Canvas cv(1, 1);
  SurfaceView v = cv.View();
  FillRect(v, 0, 0, 1, 1, 0xAA112233);  // the top byte is ignored
  EXPECT_EQ(cv.At(0, 0)[0], 0x11);
  EXPECT_EQ(cv.At(0, 0)[1], 0x22);
  EXPECT_EQ(cv.At(0, 0)[2], 0x33);
}

TEST(Surface, FrameRectDrawsABorderInside) {
  for (int pen : {1, 2, 3, 50}) {
    for (const RectCase& c : kRects) {
      SCOPED_TRACE(std::string(c.name) + " pen " + std::to_string(pen));
      Canvas cv(10, 8);
      SurfaceView v = cv.View();
      FrameRect(v, c.l, c.t, c.r, c.b, 0x00FFFFFF, pen);
      const int64_t il = int64_t{c.l} + pen, it = int64_t{c.t} + pen;
      const int64_t ir = int64_t{c.r} - pen, ib = int64_t{c.b} - pen;
      for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
          const bool onBorder =
              In(x, c.l, c.r) && In(y, c.t, c.b) && !(In(x, il, ir) && In(y, it, ib));
          ASSERT_EQ(cv.Lit(x, y), onBorder) << x << "," << y;
        }
    }
  }
}

TEST(Surface, BlendMixesByCoverage) {
  Canvas cv(3, 1);
  SurfaceView v = cv.View();
  FillRect(v, 0, 0, 3, 1, 0x00FFFFFF);
  BlendPixel(v, 0, 0, 0x000000FF, 255);
  BlendPixel(v, 1, 0, 0x00000000, 128);
  BlendPixel(v, 2, 0, 0x000000FF, 0);
  BlendPixel(v, 3, 0, 0x000000FF, 255);  // outside: ignored
  EXPECT_EQ(cv.Color(0, 0), 0x0000FFu);
  EXPECT_EQ(cv.Color(1, 0), 0x7F7F7Fu);
  EXPECT_EQ(cv.Color(2, 0), 0xFFFFFFu);
  EXPECT_TRUE(cv.PaddingUntouched());

  // A row of coverage hanging over both ends: only the visible pixels change, each by
  // its own coverage byte; rows above and below the view change nothing.
  Canvas row(3, 2);
  SurfaceView r = row.View();
  FillRect(r, 0, 0, 3, 2, 0x00FFFFFF);
  const uint8_t coverage[5] = {255, 255, 0, 128, 255};
  BlendRow(r, -1, 1, coverage, 5, 0x00000000);
  BlendRow(r, 0, -1, coverage, 5, 0x00000000);
  BlendRow(r, 0, 2, coverage, 5, 0x00000000);
  EXPECT_EQ(row.Color(0, 1), 0x000000u);
  EXPECT_EQ(row.Color(1, 1), 0xFFFFFFu);
  EXPECT_EQ(row.Color(2, 1), 0x7F7F7Fu);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(row.Color(x, 0), 0xFFFFFFu);
  EXPECT_TRUE(row.PaddingUntouched());
}

// Every pixel byte against every coverage, for colours at the ends and the middle of
// the range, in rows whose length is no multiple of a vector's pixels; byte 3 becomes
// opaque where the coverage is not 0 and keeps its value where it is.
TEST(Drawing, BlendRowMatchesTheRoundedFormulaForEveryByteAndCoverage) {
  constexpr int kLen = 261;
  std::vector<uint8_t> coverage(kLen);
  for (int k = 0; k < kLen; ++k)
    coverage[k] = static_cast<uint8_t>(k < 8 || k % 13 == 0 ? 0 : k * 7 % 256);
  for (uint32_t color : {0x000000u, 0xFFFFFFu, 0x80FF01u, 0x7F00FEu}) {
    const int src[3] = {static_cast<int>(color >> 16 & 0xFF), static_cast<int>(color >> 8 & 0xFF),
                        static_cast<int>(color & 0xFF)};
    for (int v = 0; v < 256; ++v) {
      std::vector<uint8_t> px(kLen * 4);
      for (int k = 0; k < kLen; ++k) {
        const int shifted = (v + k) & 0xFF;
        px[k * 4 + 0] = static_cast<uint8_t>(shifted);
        px[k * 4 + 1] = static_cast<uint8_t>(255 - shifted);
        px[k * 4 + 2] = static_cast<uint8_t>(shifted ^ 0x5A);
        px[k * 4 + 3] = static_cast<uint8_t>(v);
      }
      const std::vector<uint8_t> before = px;
      SurfaceView view{px.data(), kLen, 1, kLen * 4};
      BlendRow(view, 0, 0, coverage.data(), kLen, color);
      int wrong = 0;
      for (int k = 0; k < kLen; ++k) {
        const int c = coverage[k];
        for (int i = 0; i < 4; ++i) {
          const int old = before[k * 4 + i];
          const int want = c == 0 ? old : i == 3 ? 255 : (old * (255 - c) + src[i] * c + 127) / 255;
          wrong += px[k * 4 + i] != want;
        }
      }
      ASSERT_EQ(wrong, 0) << "colour " << std::hex << color << " first byte " << std::dec << v;
    }
  }
}

// Both decoders (code point by code point, and into UTF-16) replace each maximal subpart
// of an ill-formed sequence with one U+FFFD: the longest start of a sequence that could
// still have become valid, or else a single byte.
TEST(Utf8, DecodersReplaceEachMaximalSubpartOnce) {
  struct Case {
    std::string in;
    std::u32string out;
  };
  const Case cases[] = {
      {"Az", U"Az"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xE4\xB8\xAD", U"\u4E2D"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xC0\x80", U"\uFFFD\uFFFD"},                      // overlong NUL: C0 never starts one
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF8\x88\x80", U"\uFFFD\uFFFD\uFFFD"},            // no five-byte forms
      {"\xE2\x82", U"\uFFFD"},                            // cut short at the end
      {"\xF0\x9F\x98"
       "A",
       U"\uFFFDA"},
      {"\xE1\x80\xE2\x82\xAC", U"\uFFFD\u20AC"},
      {"\x80"
       "A",
       U"\uFFFDA"},
      {"\xC3"
       "A",
       U"\uFFFDA"},
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
  };
  for (const Case& c : cases) {
    std::u32string got;
    for (size_t pos = 0; pos < c.in.size();) got += NextCodePoint(c.in, pos);
    EXPECT_EQ(got, c.out) << c.in;
    EXPECT_EQ(IsValidUtf8(c.in), c.out.find(kReplacementChar) == std::u32string::npos) << c.in;
    std::vector<uint8_t> u16;
    for (char32_t cp : c.out) {
      const auto unit = [&u16](char32_t u) {
        u16.push_back(static_cast<uint8_t>(u & 0xFF));
        u16.push_back(static_cast<uint8_t>(u >> 8));
      };
      if (cp < 0x10000) {
        unit(cp);
      } else {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
    }
    EXPECT_EQ(Utf8ToUtf16Le(c.in), u16) << c.in;
  }
}

class Text : public ::testing::Test {
 protected:
  TextPainter& painter = TextPainter::Instance();
};

TEST_F(Text, DrawsInsideItsMeasuredBoxOnly) {
  Canvas cv(200, 80);
  SurfaceView v = cv.View();
  const FontSpec font{.size = 12, .unit = FontSpec::Unit::kPoints};
  TextExtent e;
  ASSERT_TRUE(painter.Measure(font, "Hello Wq", &e));
  // 12 points at 96 dpi are a 16-pixel em; DejaVu Sans's cell is about 1.16 em.
  EXPECT_EQ(e.height, 19);
  EXPECT_GT(e.width, 40);
  EXPECT_LT(e.width, 100);

  ASSERT_TRUE(painter.Draw(v, 30, 20, font, 0x00FFFFFF, "Hello Wq"));
  auto box = cv.LitBox();
  ASSERT_LE(box[0], box[2]) << "no pixel was drawn";
  // A glyph may overhang its advance by a pixel or two.
  EXPECT_GE(box[0], 30 - 2);
  EXPECT_LE(box[2], 30 + e.width + 2);
  EXPECT_GE(box[1], 20);
  EXPECT_LE(box[3], 20 + e.height);
  EXPECT_LT(box[0], 30 + 4) << "the text starts at x";
  EXPECT_GT(box[3], 20 + e.ascent) << "the q descends below the baseline";
  EXPECT_TRUE(cv.PaddingUntouched());
}

TEST_F(Text, CellHeightAndAverageWidth) {
  TextExtent e, narrow, wide;
  ASSERT_TRUE(painter.Measure({.size = 26}, "0123456789", &e));
  EXPECT_EQ(e.height, 26);
  ASSERT_TRUE(painter.Measure({.size = 26, .avgWidth = 6}, "0123456789", &narrow));
  ASSERT_TRUE(painter.Measure({.size = 26, .avgWidth = 13}, "0123456789", &wide));
  EXPECT_EQ(narrow.height, 26);
  EXPECT_LT(narrow.width, wide.width);
  // The average width scales the face horizontally; advances are whole pixels.
  EXPECT_NEAR(static_cast<double>(wide.width) / narrow.width, 13.0 / 6.0, 0.25);
  TextExtent bold;
  ASSERT_TRUE(painter.Measure({.size = 26, .bold = true}, "0123456789", &bold));
  EXPECT_GT(bold.width, e.width);
}

// Through the kept outline masks (a caption's size) and glyph by glyph (a text whose
// masks would be too large to keep): both surround the text with the outline colour.
TEST_F(Text, OutlineSurroundsTheText) {
  for (const int size : {24, 1000}) {
    SCOPED_TRACE(size);
    // At 1000 pixels the glyphs of six letters cover more than a million pixels.
    const char* text = size > 100 ? "IHIHIH" : "IH";
    TextExtent e;
    ASSERT_TRUE(painter.Measure({.size = size}, text, &e));
    Canvas cv(e.width + 40, e.height + 20);
    SurfaceView v = cv.View();
    ASSERT_TRUE(painter.DrawOutlined(v, 10, 10, {.size = size}, 0x000000FF, 0x00FFFFFF, text));
    int red = 0, white = 0;
    for (int y = 0; y < cv.h; ++y)
      for (int x = 0; x < cv.w; ++x) {
        if (cv.Color(x, y) == 0x0000FFu) ++red;
        if (cv.Color(x, y) == 0xFFFFFFu) ++white;
      }
    EXPECT_GT(red, 20);
    EXPECT_GT(white, 20);
    // The outline is one pixel wide around the text: far fewer white pixels than red
    // ones at the large size.
    if (size > 100) {
      EXPECT_LT(white * 10, red);
    }
    auto box = cv.LitBox();
    EXPECT_GE(box[1], 10 - 1);
    EXPECT_LE(box[3], 10 + e.height + 1);
    EXPECT_TRUE(cv.PaddingUntouched());
  }
}

// Kept outline masks are found by text, face and size: the same text at other sizes,
// widths and weights, drawn in turn twice over, is solid text colour wherever plain
// Draw (which keeps no masks) covers a pixel fully, and the two drawings of one kind
// are the same pixels.
TEST_F(Text, KeptOutlinesFollowTextFaceAndSize) {
  const FontSpec specs[] = {{.size = 20},
                            {.size = 32},
                            {.size = 32, .avgWidth = 8},
                            {.size = 48, .avgWidth = 8},
                            {.size = 32, .bold = true}};
  std::vector<std::vector<uint8_t>> first;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < std::size(specs); ++i) {
      SCOPED_TRACE(i);
      Canvas outlined(110, 70), plain(110, 70);
      SurfaceView o = outlined.View(), p = plain.View();
      ASSERT_TRUE(painter.DrawOutlined(o, 5, 5, specs[i], 0x000000FF, 0x00FFFFFF, "Wg"));
      ASSERT_TRUE(painter.Draw(p, 5, 5, specs[i], 0x000000FF, "Wg"));
      int solid = 0, wrong = 0;
      for (int y = 0; y < plain.h; ++y)
        for (int x = 0; x < plain.w; ++x)
          if (plain.Color(x, y) == 0x0000FFu) {
            ++solid;
            wrong += outlined.Color(x, y) != 0x0000FFu;
          }
      EXPECT_GT(solid, 20);
      EXPECT_EQ(wrong, 0);
      if (pass == 0)
        first.push_back(outlined.px);
      else
        EXPECT_TRUE(outlined.px == first[i]);
    }
}

TEST_F(Text, ClipsAtEveryEdge) {
  const FontSpec font{.size = 30};
  for (auto [x, y] :
       {std::pair{-12, 5}, {90, 5}, {5, -15}, {5, 25}, {INT_MIN, 0}, {INT_MAX, INT_MAX}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    Canvas cv(100, 40);
    SurfaceView v = cv.View();
    ASSERT_TRUE(painter.Draw(v, x, y, font, 0x00FFFFFF, "WWWW"));
    EXPECT_TRUE(cv.PaddingUntouched());
  }
  Canvas cv(100, 40);
  SurfaceView v = cv.View();
  ASSERT_TRUE(painter.Draw(v, 100, 0, font, 0x00FFFFFF, "WWWW"));
  ASSERT_TRUE(painter.Draw(v, 0, 40, font, 0x00FFFFFF, "WWWW"));
  auto box = cv.LitBox();
  EXPECT_GT(box[0], box[2]) << "text wholly outside draws nothing";
  ASSERT_TRUE(painter.Draw(v, -12, -5, font, 0x00FFFFFF, "WWWW"));
  box = cv.LitBox();
  EXPECT_EQ(box[0], 0) << "text cut by the left edge still shows";
}

TEST_F(Text, RefusesBadSizesAndSurvivesBadText) {
  Canvas cv(50, 30);
  SurfaceView v = cv.View();
  for (FontSpec bad : {FontSpec{.size = 0}, FontSpec{.size = -3}, FontSpec{.size = 1001},
                       FontSpec{.size = 12, .avgWidth = -1}}) {
    EXPECT_FALSE(painter.Draw(v, 0, 0, bad, 0xFFFFFF, "x"));
    EXPECT_FALSE(painter.Measure(bad, "x", nullptr));
  }
  auto box = cv.LitBox();
  EXPECT_GT(box[0], box[2]);
  TextExtent e;
  ASSERT_TRUE(painter.Measure({.size = 12}, "", &e));
  EXPECT_EQ(e.width, 0);
  ASSERT_TRUE(painter.Measure({.size = 12}, "\xFF\xC3", &e));
  EXPECT_GT(e.width, 0) << "invalid bytes are drawn as replacement characters";
  EXPECT_TRUE(painter.Draw(v, 0, 0, {.size = 12}, 0xFFFFFF, std::string("a\0b", 3)));
}

TEST(KwDCSurface, ForwardsAndChecksArguments) {
  Canvas cv(40, 30);
  KwDC dc{cv.View()};
  void* bits = nullptr;
  int w = 0, h = 0, stride = 0;
  ASSERT_TRUE(dc.GetBits(&bits, &w, &h, &stride));
  EXPECT_EQ(bits, cv.px.data());
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(stride, cv.stride);
  EXPECT_TRUE(dc.GetBits(nullptr, nullptr, nullptr, nullptr));

  EXPECT_FALSE(dc.FrameRect(0, 0, 10, 10, 0xFF, 0));
  EXPECT_FALSE(dc.TextOut(0, 0, 0xFF, 0, "x"));
  ASSERT_TRUE(dc.TextOut(5, 5, 0x00FF00, 9, "Ab"));
  auto box = cv.LitBox();
  EXPECT_GE(box[0], 5 - 1);
  EXPECT_GE(box[1], 5);
  EXPECT_LE(box[3], 5 + 15);  // 9 points: a 12-pixel em, a 14-pixel cell
  EXPECT_TRUE(dc.FillRect(0, 0, 2, 2, 0xFF));
  EXPECT_EQ(cv.Color(1, 1), 0xFFu);
}

}  // namespace
}  // namespace kw
