#pragma once
// Clips and picture checks shared by the decoder tests. Clips are encoded once per test
// program with the test-pattern encoder and kept for the program's life.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "media/avdecode.h"
#include "media/avdecode_codecs.h"
#include "media/decode_convert.h"
#include "media/test_pattern_encoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace kw::media::testing {

inline const EncodedClip& Clip(TVideoType type, int width, int height, int frames = 10,
                               int gop = 5) {
  static std::map<std::tuple<int, int, int, int, int>, EncodedClip> cache;
  // Encoder statistics and the decoders' complaints about malformed input are noise here.
  av_log_set_level(AV_LOG_FATAL);
  auto key = std::make_tuple(static_cast<int>(type), width, height, frames, gop);
  auto it = cache.find(key);
  if (it == cache.end())
    it = cache.emplace(key, EncodeTestPattern(type, width, height, frames, gop)).first;
  return it->second;
}

inline std::span<const uint8_t> Bytes(const EncodedFrame& f) {
  return f.bytes;
}

// A BGRA image converted from a decoded picture.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  Bgra At(int x, int y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

inline Image ToImage(const PictureView& pic, int width, int height) {
  Image img{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  PictureConverter conv;
  if (!conv.ToBgra(pic, width, height, img.pixels, width * 4)) img.pixels.clear();
  return img;
}

inline ::testing::AssertionResult Near(Bgra got, Bgra want, int tolerance) {
  auto d = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)); };
  if (d(got.b, want.b) <= tolerance && d(got.g, want.g) <= tolerance &&
      d(got.r, want.r) <= tolerance && got.a == 255)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "BGRA (" << int(got.b) << "," << int(got.g) << "," << int(got.r) << "," << int(got.a)
         << ") want (" << int(want.b) << "," << int(want.g) << "," << int(want.r) << ",255)";
}

// Checks the middle of every colour bar (halfway down the bar area) of a converted
// test-pattern picture.
inline void ExpectBars(const Image& img, int tolerance) {
  ASSERT_FALSE(img.pixels.empty());
  const int y = img.height * 3 / 8;
  for (int bar = 0; bar < kTestPatternBars; ++bar) {
    const int x = (2 * bar + 1) * img.width / (2 * kTestPatternBars);
    EXPECT_TRUE(Near(img.At(x, y), TestPatternBarColour(bar), tolerance))
        << "bar " << bar << " at " << x << "," << y << " of " << img.width << "x" << img.height;
  }
}

// Centre of the moving square in frame `index` of a width x height pattern.
inline std::pair<int, int> SquareCentre(int index, int width, int height) {
  const int side = TestPatternSquareSide(height);
  const int barsBottom = height * 3 / 4;
  const int x0 = (index * 8) % (width - side);
  const int y0 = barsBottom + (height - barsBottom - side) / 2;
  return {x0 + side / 2, y0 + side / 2};
}

// A decoder of one video type, opened with the given size expected and style All.
inline void OpenFor(TAVDecode& d, TVideoType type, int width, int height) {
  d.SetVideoType(type);
  d.SetWidth(width);
  d.SetHeight(height);
  ASSERT_TRUE(d.OpenVideo());
  d.SetDecodeStyle(Decode_All);
}

}  // namespace kw::media::testing
