/*
 * Draws into a SurfaceView of 4 bytes per pixel. FillRect writes solid pixels clipped to the
 * surface, FrameRect builds a frame from four filled bands, and BlendRow mixes a colour into a row
 * by per-pixel coverage. The blend is either a plain loop or an AVX2 version chosen once from the
 * CPU's features, and both compute the same bytes.
 */
#include "platform/surface.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kw {

namespace {

// Works in 64 bits, so any int coordinate clips into 0..hi.
int Clamp(int64_t v, int hi) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, hi));
}

}  // namespace

void FillRect(SurfaceView& s, int left, int top, int right, int bottom, uint32_t color) {
  if (!s.bits) return;
  // Right and bottom are exclusive. left -5, right 3 on width 10 fills columns 0..2, and a
  // rectangle that clips to nothing draws nothing.
  const int l = Clamp(left, s.width), r = Clamp(right, s.width);
  const int t = Clamp(top, s.height), b = Clamp(bottom, s.height);
  if (l >= r || t >= b) return;
  // Bits 16-23 of color go to byte 0, bits 8-15 to byte 1, bits 0-7 to byte 2; byte 3 is opaque.
  const uint8_t px[4] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                         static_cast<uint8_t>(color), kOpaque};
  for (int y = t; y < b; ++y) {
    // The offset is computed in ptrdiff_t so y * stride cannot overflow int.
    uint8_t* p =
        s.bits + static_cast<std::ptrdiff_t>(y) * s.stride + static_cast<std::ptrdiff_t>(l) * 4;
    for (int x = l; x < r; ++x, p += 4) std::copy(px, px + 4, p);
  }
}

void FrameRect(SurfaceView& s, int left, int top, int right, int bottom, uint32_t color,
               int penWidth) {
  if (penWidth < 1 || left >= right || top >= bottom) return;
  // Bands in 64-bit so that extreme coordinates cannot overflow.
  const int64_t l = left, t = top, r = right, b = bottom, p = penWidth;
  // Inner edges move in by the pen width but never cross. For height 10 and pen 7, innerT = 7 and
  // innerB = max(3, 7) = 7, so the bands are 0..7 and 7..10 and the sides are empty.
  const int64_t innerT = std::min(t + p, b), innerB = std::max(b - p, innerT);
  const int64_t innerL = std::min(l + p, r), innerR = std::max(r - p, innerL);
  auto fill = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    auto c = [](int64_t v) {
      // Sums such as t + p can leave the int range; they are clamped here and FillRect then clips
      // them.
      return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    FillRect(s, c(x0), c(y0), c(x1), c(y1), color);
  };
  fill(l, t, r, innerT);            // top
  fill(l, innerB, r, b);            // bottom
  fill(l, innerT, innerL, innerB);  // left
  fill(innerR, innerT, r, innerB);  // right
}

void BlendPixel(SurfaceView& s, int x, int y, uint32_t color, uint8_t coverage) {
  BlendRow(s, x, y, &coverage, 1, color);
}

namespace {

// p * (255 - c) + src * c, rounded, / 255 for the three colour bytes; byte 3 opaque
// where c is not 0.
void BlendPlain(uint8_t* p, const uint8_t* coverage, size_t n, const int src[3]) {
  // +127 rounds. For p 0, src 255 and c 128: (32640 + 127) / 255 = 128. Pixels with zero coverage,
  // alpha byte included, stay as they were.
  for (size_t k = 0; k < n; ++k, p += 4) {
    const int c = coverage[k];
    if (c == 0) continue;
    for (int i = 0; i < 3; ++i)
      p[i] = static_cast<uint8_t>((p[i] * (255 - c) + src[i] * c + 127) / 255);
    p[3] = kOpaque;
  }
}

// Four pixels in 16-bit lanes blended towards color (also in 16-bit lanes, byte 3 as
// 255) with per-lane coverage c. Byte 3's coverage becomes 255 where c is not 0, which
// gives exactly 255 there and the old byte elsewhere; x / 255 for x < 65536 is
// (x * 0x8081) >> 23.
__attribute__((target("avx2"))) inline __m256i Mix16(__m256i px, __m256i c, __m256i color) {
  const __m256i c255 = _mm256_set1_epi16(255);
  // Mask 0x88 picks lanes 3 and 7 of each 128-bit half, the byte-3 lanes. c * 255 capped at 255
  // maps 0 to 0 and anything else to 255.
  c = _mm256_blend_epi16(c, _mm256_min_epu16(_mm256_mullo_epi16(c, c255), c255), 0x88);
  const __m256i x =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(px, _mm256_sub_epi16(c255, c)),
                                        _mm256_mullo_epi16(color, c)),
                       _mm256_set1_epi16(127));
  // mulhi gives (x * 0x8081) >> 16, and the shift by 7 completes the >> 23.
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// BlendPlain eight pixels at a time.
__attribute__((target("avx2"))) void BlendAvx2(uint8_t* p, const uint8_t* coverage, size_t n,
                                               const int src[3]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i color = _mm256_setr_epi16(
      static_cast<short>(src[0]), static_cast<short>(src[1]), static_cast<short>(src[2]), 255,
      static_cast<short>(src[0]), static_cast<short>(src[1]), static_cast<short>(src[2]), 255,
      static_cast<short>(src[0]), static_cast<short>(src[1]), static_cast<short>(src[2]), 255,
      static_cast<short>(src[0]), static_cast<short>(src[1]), static_cast<short>(src[2]), 255);
  // Each pixel's coverage byte repeated over its four 16-bit lanes: pixels 0, 1 (lane 0)
  // and 4, 5 (lane 1) for the low half, 2, 3 and 6, 7 for the high half.
  const __m256i spreadLo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,
                                            4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  const __m256i spreadHi = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,
                                            6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  size_t k = 0;
  // Whole groups of 8 pixels; the remaining n mod 8 go to BlendPlain afterwards.
  for (; k + 8 <= n; k += 8) {
    uint64_t c8;
    std::memcpy(&c8, coverage + k, 8);
    // Eight zero coverages skip the load and store.
    if (c8 == 0) continue;
    // The 8 coverage bytes are repeated in every 64-bit part, since the byte shuffle reaches only
    // within each 128-bit half.
    const __m256i c = _mm256_set1_epi64x(static_cast<long long>(c8));
    uint8_t* q = p + k * 4;
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    // unpacklo widens bytes 0..7 of each half, which are pixels 0, 1 and 4, 5, matching spreadLo.
    const __m256i lo =
        Mix16(_mm256_unpacklo_epi8(px, zero), _mm256_shuffle_epi8(c, spreadLo), color);
    const __m256i hi =
        Mix16(_mm256_unpackhi_epi8(px, zero), _mm256_shuffle_epi8(c, spreadHi), color);
    // packus narrows in the same in-lane order, so each pixel returns to its place. All lanes are
    // at most 255, so nothing saturates.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_packus_epi16(lo, hi));
  }
  BlendPlain(p + k * 4, coverage + k, n - k, src);
}

using BlendFn = void (*)(uint8_t*, const uint8_t*, size_t, const int*);

BlendFn ChooseBlend() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? BlendAvx2 : BlendPlain;
}

}  // namespace

void BlendRow(SurfaceView& s, int64_t x, int64_t y, const uint8_t* coverage, int count,
              uint32_t color) {
  if (!s.bits || !coverage || y < 0 || y >= s.height || count <= 0) return;
  // x -3, count 10 and width 5 give first 3 and last min(10, 8) = 8. Coverage 3..7 is then drawn
  // at columns 0..4.
  const int64_t first = std::max<int64_t>(0, -x);
  const int64_t last = std::min<int64_t>(count, s.width - x);  // exclusive
  if (first >= last) return;
  uint8_t* p = s.bits + static_cast<std::ptrdiff_t>(y) * s.stride +
               static_cast<std::ptrdiff_t>(x + first) * 4;
  const int src[3] = {static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                      static_cast<int>(color & 0xFF)};
  // Chosen on the first call; a function-local static is initialised once, even across threads.
  static const BlendFn blend = ChooseBlend();
  blend(p, coverage + first, static_cast<size_t>(last - first), src);
}

}  // namespace kw
