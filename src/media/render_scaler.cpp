#include "media/render_scaler.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace kw::media {
namespace {

// The plain loops below are inlined into two builds each, one for plain x86-64 and one
// for AVX2 (32-byte vectors by the compiler's vectoriser). The scaler calls the build of
// the instruction set it chose once, at its first use (AvailableScaleIsas): nothing is
// resolved while the program loads, before its runtime (or a sanitizer's) is up.
// (Nearest gains nothing from AVX2.)
#define KW_LOOP [[gnu::always_inline]] inline
#define KW_ON_AVX2 __attribute__((target("avx2")))

// Bilinear keeps its own filter down to this share of the source size.
constexpr double kBilinearMinFactor = 0.5;
// Area averaging serves reductions down to this share (boxes of up to 64 x 64 pixels,
// whose sums fit the 16-bit halves of the horizontal pass).
constexpr int kAreaMaxBox = 64;

// Bilinear with full chroma resolution on both sides of swscale's BGRA to BGRA scaling,
// so that thin coloured caption strokes keep their colour.
constexpr int kSwsFlags = SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

bool SideOk(int64_t v) {
  return v > 0 && v <= BgraScaler::kMaxSide;
}

// Source position of the centre of target pixel d (0-based inside a target side of n
// pixels) over a source side of m pixels, in source pixels.
double CentreOf(int64_t d, int m, int64_t n) {
  return (static_cast<double>(d) + 0.5) * m / static_cast<double>(n);
}

// Taps for target pixels [first, first + count) of a side of n, from a source side of m
// starting at `origin`.
void FillNearest(std::vector<int32_t>& i0, int64_t first, int count, int origin, int m, int64_t n) {
  i0.resize(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const double s = std::floor(CentreOf(first + k, m, n));
    i0[k] = origin + static_cast<int32_t>(std::clamp(s, 0.0, m - 1.0));
  }
}

void FillBilinear(std::vector<int32_t>& i0, std::vector<int32_t>& i1, std::vector<uint8_t>& w,
                  int64_t first, int count, int origin, int m, int64_t n) {
  i0.resize(static_cast<size_t>(count));
  i1.resize(static_cast<size_t>(count));
  w.resize(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const double s = std::clamp(CentreOf(first + k, m, n) - 0.5, 0.0, m - 1.0);
    int a = static_cast<int>(std::floor(s));
    int weight = static_cast<int>(std::lround((s - a) * 256));
    if (weight == 256) {
      ++a;
      weight = 0;
    }
    i0[k] = origin + a;
    i1[k] = origin + std::min(a + 1, m - 1);
    w[k] = static_cast<uint8_t>(weight);
  }
}

// Boxes for target pixels [first, first + count) of a side of n over a source side of
// m >= n: target pixel d averages source pixels [floor(d m / n), floor((d + 1) m / n)),
// so that the boxes of a whole side cover every source pixel once. i0/i1 are the box
// ends, w its size.
void FillBoxes(BgraScalerAxis& a, int64_t first, int count, int origin, int m, int64_t n) {
  a.i0.resize(static_cast<size_t>(count));
  a.i1.resize(static_cast<size_t>(count));
  a.w.resize(static_cast<size_t>(count));
  auto edge = [&](int64_t d) {
    return static_cast<int32_t>(std::floor(static_cast<double>(d) * m / static_cast<double>(n)));
  };
  for (int k = 0; k < count; ++k) {
    const int32_t s = std::clamp(edge(first + k), 0, m - 1);
    const int32_t e = std::clamp(edge(first + k + 1), s + 1, m);
    a.i0[k] = origin + s;
    a.i1[k] = origin + e;
    a.w[k] = static_cast<uint8_t>(e - s);
  }
}

// out = a (256 - w) / 256 + b w / 256, rounded, byte by byte with one weight.
KW_LOOP void BlendBytes(const uint8_t* __restrict a, const uint8_t* __restrict b,
                        uint8_t* __restrict out, size_t n, unsigned w) {
  const uint16_t wb = static_cast<uint16_t>(w);
  const uint16_t wa = static_cast<uint16_t>(256 - w);
  for (size_t k = 0; k < n; ++k)
    out[k] = static_cast<uint8_t>(static_cast<uint16_t>(a[k] * wa + b[k] * wb + 128) >> 8);
}

// Two taps per target pixel, weight w/256 on the second, four bytes at once: the blue
// and red bytes in the 16-bit halves of one product, green and the fourth byte in
// another, so that no byte carries into its neighbour.
KW_LOOP void MixTaps(const uint32_t* __restrict src, const int32_t* __restrict i0,
                     const int32_t* __restrict i1, const uint8_t* __restrict w,
                     uint32_t* __restrict out, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const uint32_t a = src[i0[k]], b = src[i1[k]];
    const uint32_t wb = w[k], wa = 256 - wb;
    const uint32_t rb = ((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb + 0x800080u) >> 8;
    const uint32_t ag = ((a >> 8) & 0xFF00FFu) * wa + ((b >> 8) & 0xFF00FFu) * wb + 0x800080u;
    out[k] = (rb & 0xFF00FFu) | (ag & 0xFF00FF00u);
  }
}

void BlendRows(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n, unsigned w) {
  BlendBytes(a, b, out, n, w);
}
KW_ON_AVX2 void BlendRowsOnAvx2(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n,
                                unsigned w) {
  BlendBytes(a, b, out, n, w);
}
void ScaleRowSwar(const uint32_t* src, const int32_t* i0, const int32_t* i1, const uint8_t* w,
                  uint32_t* out, size_t n) {
  MixTaps(src, i0, i1, w, out, n);
}
KW_ON_AVX2 void ScaleRowSwarOnAvx2(const uint32_t* src, const int32_t* i0, const int32_t* i1,
                                   const uint8_t* w, uint32_t* out, size_t n) {
  MixTaps(src, i0, i1, w, out, n);
}

// Vector forms of the two passes for AVX2 (8 pixels a vector) and AVX-512 (16). Both
// use the arithmetic of the plain loops above, so every instruction set gives the same
// bytes. The operations of each set are named P_op; the bodies below take the prefix P.
#define AVX2_VEC __m256i
#define AVX2_LANES 8
#define AVX2_TARGET "avx2"
#define AVX2_LOADU(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
#define AVX2_STOREU(p, v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v)
#define AVX2_STREAM(p, v) _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v)
#define AVX2_SET1 _mm256_set1_epi32
#define AVX2_PERMUTE(v, idx) _mm256_permutevar8x32_epi32(v, idx)
#define AVX2_OR _mm256_or_si256
#define AVX2_AND _mm256_and_si256
#define AVX2_ADD16 _mm256_add_epi16
#define AVX2_SUB16 _mm256_sub_epi16
#define AVX2_MULHRS _mm256_mulhrs_epi16
#define AVX2_SRLI16 _mm256_srli_epi16
#define AVX2_SLLI16 _mm256_slli_epi16

#define AVX512_VEC __m512i
#define AVX512_LANES 16
#define AVX512_TARGET "avx512f,avx512bw"
#define AVX512_LOADU(p) _mm512_loadu_si512(p)
#define AVX512_STOREU(p, v) _mm512_storeu_si512(p, v)
#define AVX512_STREAM(p, v) _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v)
#define AVX512_SET1 _mm512_set1_epi32
// The zero-masked forms: GCC 12 warns on the undefined vectors the plain ones start from.
#define AVX512_PERMUTE(v, idx) _mm512_maskz_permutexvar_epi32(0xFFFF, idx, v)
#define AVX512_OR _mm512_or_si512
#define AVX512_AND _mm512_and_si512
#define AVX512_ADD16 _mm512_add_epi16
#define AVX512_SUB16 _mm512_sub_epi16
#define AVX512_MULHRS _mm512_mulhrs_epi16
#define AVX512_SRLI16 _mm512_srli_epi16
#define AVX512_SLLI16 _mm512_slli_epi16

// a (256 - w) / 256 + b w / 256 per byte, rounded, for pixels a and b and ws = w << 7 in
// both 16-bit halves of each pixel's lane. Blue/red and green/fourth byte are mixed in
// 16-bit lanes of their own as a + round((b - a) w / 256): the rounding multiply gives
// ((b - a) (w << 7) + 2^14) >> 15 = floor(((b - a) w + 128) / 256), so the bytes equal the
// plain loop's floor((a (256 - w) + b w + 128) / 256).
#define KW_MIX_HALF(P, a, b, ws) P##_ADD16(P##_MULHRS(P##_SUB16(b, a), ws), a)
#define KW_MIX(P, a, b, ws)                                                                      \
  P##_OR(KW_MIX_HALF(P, P##_AND(a, P##_SET1(0x00FF00FF)), P##_AND(b, P##_SET1(0x00FF00FF)), ws), \
         P##_SLLI16(KW_MIX_HALF(P, P##_SRLI16(a, 8), P##_SRLI16(b, 8), ws), 8))

// The horizontal pass without gathers, over the blocks of BgraScalerBlocks: two loads
// and two lane permutations fetch the taps of a block. Blocks marked -1 and the tail go
// through the plain loop.
#define KW_PERMUTE_ROW(NAME, P)                                                                \
  __attribute__((target(P##_TARGET))) void NAME(                                               \
      const uint32_t* __restrict src, const BgraScalerBlocks& blocks,                          \
      const int32_t* __restrict i0, const int32_t* __restrict i1, const uint8_t* __restrict w, \
      uint32_t* __restrict out, size_t n) {                                                    \
    constexpr size_t kLanes = P##_LANES;                                                       \
    const int32_t* rel0 = blocks.rel0.data();                                                  \
    const int32_t* rel1 = blocks.rel1.data();                                                  \
    const uint32_t* weights = blocks.weights.data();                                           \
    size_t k = 0;                                                                              \
    for (const int32_t base : blocks.base) {                                                   \
      if (base < 0) {                                                                          \
        ScaleRowSwarOnAvx2(src, i0 + k, i1 + k, w + k, out + k, kLanes);                       \
      } else {                                                                                 \
        const P##_VEC a = P##_PERMUTE(P##_LOADU(src + base), P##_LOADU(rel0 + k));             \
        const P##_VEC b = P##_PERMUTE(P##_LOADU(src + base + 1), P##_LOADU(rel1 + k));         \
        P##_STOREU(out + k, KW_MIX(P, a, b, P##_LOADU(weights + k)));                          \
      }                                                                                        \
      k += kLanes;                                                                             \
    }                                                                                          \
    ScaleRowSwarOnAvx2(src, i0 + k, i1 + k, w + k, out + k, n - k);                            \
  }

// The vertical pass: two rows of pixels mixed with one weight (0: a copy of a). The
// target rows are written with streaming stores from the first 64-byte boundary on:
// they go to a window's framebuffer, which the renderer does not read back, and so skip
// the cache. The head and tail go through BlendRows.
#define KW_BLEND_ROWS(NAME, P)                                                                    \
  __attribute__((target(P##_TARGET))) void NAME(const uint32_t* __restrict a,                     \
                                                const uint32_t* __restrict b,                     \
                                                uint32_t* __restrict out, size_t n, unsigned w) { \
    const P##_VEC ws = P##_SET1(static_cast<int>(w << 7 | w << 23));                              \
    size_t k = std::min(n, (64 - reinterpret_cast<uintptr_t>(out) % 64) % 64 / 4);                \
    BlendRowsOnAvx2(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b),     \
                    reinterpret_cast<uint8_t*>(out), k * 4, w);                                   \
    if (w == 0) {                                                                                 \
      for (; k + P##_LANES <= n; k += P##_LANES) P##_STREAM(out + k, P##_LOADU(a + k));           \
    } else {                                                                                      \
      for (; k + P##_LANES <= n; k += P##_LANES)                                                  \
        P##_STREAM(out + k, KW_MIX(P, P##_LOADU(a + k), P##_LOADU(b + k), ws));                   \
    }                                                                                             \
    BlendRowsOnAvx2(reinterpret_cast<const uint8_t*>(a + k),                                      \
                    reinterpret_cast<const uint8_t*>(b + k), reinterpret_cast<uint8_t*>(out + k), \
                    (n - k) * 4, w);                                                              \
  }

KW_PERMUTE_ROW(ScaleRowPermuteAvx2, AVX2)
KW_PERMUTE_ROW(ScaleRowPermuteAvx512, AVX512)
KW_BLEND_ROWS(BlendRowsAvx2, AVX2)
KW_BLEND_ROWS(BlendRowsAvx512, AVX512)

// The vertical pass of one target row on the chosen instruction set (w 0: a copy of a).
void BlendPixelRows(ScaleIsa isa, const uint32_t* a, const uint32_t* b, uint32_t* out, size_t n,
                    unsigned w) {
  switch (isa) {
    case ScaleIsa::kAvx512:
      BlendRowsAvx512(a, b, out, n, w);
      return;
    case ScaleIsa::kAvx2:
      BlendRowsAvx2(a, b, out, n, w);
      return;
    case ScaleIsa::kPlain:
      break;
  }
  if (w == 0)
    std::memcpy(out, a, n * 4);
  else
    BlendRows(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b),
              reinterpret_cast<uint8_t*>(out), n * 4, w);
}

// The horizontal pass of one row on the chosen instruction set.
void ScaleRow(ScaleIsa isa, const uint32_t* src, const BgraScalerAxis& x,
              const BgraScalerBlocks& blocks, uint32_t* out) {
  const size_t n = x.i0.size();
  switch (isa) {
    case ScaleIsa::kAvx512:
      ScaleRowPermuteAvx512(src, blocks, x.i0.data(), x.i1.data(), x.w.data(), out, n);
      return;
    case ScaleIsa::kAvx2:
      ScaleRowPermuteAvx2(src, blocks, x.i0.data(), x.i1.data(), x.w.data(), out, n);
      return;
    case ScaleIsa::kPlain:
      break;
  }
  ScaleRowSwar(src, x.i0.data(), x.i1.data(), x.w.data(), out, n);
}

// Lanes of a vector of pixels on an instruction set (0: no vector form).
size_t LanesOf(ScaleIsa isa) {
  switch (isa) {
    case ScaleIsa::kAvx512:
      return 16;
    case ScaleIsa::kAvx2:
      return 8;
    case ScaleIsa::kPlain:
      break;
  }
  return 0;
}

// The blocks of the horizontal taps x for vectors of `lanes` pixels over a source of
// `width` readable pixels. A block can take the permutation form when its taps lie
// within lanes + 1 neighbouring source pixels, all of them readable (every enlargement
// and slight reductions, except at a clamped last column).
void FillBlocks(BgraScalerBlocks& blocks, const BgraScalerAxis& x, size_t lanes, int width) {
  const size_t n = x.i0.size();
  const size_t count = lanes ? n / lanes : 0;
  blocks.base.assign(count, -1);
  blocks.rel0.assign(count * lanes, 0);
  blocks.rel1.assign(count * lanes, 0);
  blocks.weights.assign(count * lanes, 0);
  const auto span = static_cast<int32_t>(lanes);
  for (size_t b = 0; b < count; ++b) {
    const size_t k = b * lanes, last = k + lanes - 1;
    const int32_t base = x.i0[k];
    if (x.i0[last] - base > span - 1 || x.i1[k] <= base || x.i1[last] - base > span ||
        base + span + 1 > width)
      continue;
    blocks.base[b] = base;
    for (size_t j = k; j <= last; ++j) {
      blocks.rel0[j] = x.i0[j] - base;
      blocks.rel1[j] = x.i1[j] - base - 1;
      blocks.weights[j] = uint32_t{x.w[j]} << 7 | uint32_t{x.w[j]} << 23;
    }
  }
}

// The column sums of the source rows of one row of boxes (at most kAreaMaxBox rows of
// 255, which 16 bits hold): the first row sets them, sums[k] = row[k], so they need no
// clearing; every further row adds, sums[k] += row[k].
KW_LOOP void SetSums(const uint8_t* __restrict row, uint16_t* __restrict sums, size_t n) {
  for (size_t k = 0; k < n; ++k) sums[k] = row[k];
}

KW_LOOP void AddSums(const uint8_t* __restrict row, uint16_t* __restrict sums, size_t n) {
  for (size_t k = 0; k < n; ++k) sums[k] = static_cast<uint16_t>(sums[k] + row[k]);
}

// The column sums of one row of boxes: n bytes from byte x of the source rows
// [top, bottom), at least one.
KW_LOOP void SumRows(const SurfaceView& source, size_t x, int top, int bottom, uint16_t* sums,
                     size_t n) {
  const auto row = [&](int r) {
    return source.bits + static_cast<ptrdiff_t>(r) * source.stride + x;
  };
  SetSums(row(top), sums, n);
  for (int r = top + 1; r < bottom; ++r) AddSums(row(r), sums, n);
}
void SumBoxRows(const SurfaceView& source, size_t x, int top, int bottom, uint16_t* sums,
                size_t n) {
  SumRows(source, x, top, bottom, sums, n);
}
KW_ON_AVX2 void SumBoxRowsOnAvx2(const SurfaceView& source, size_t x, int top, int bottom,
                                 uint16_t* sums, size_t n) {
  SumRows(source, x, top, bottom, sums, n);
}

void Gather(const uint32_t* __restrict src, const int32_t* __restrict index,
            uint32_t* __restrict out, size_t n) {
  for (size_t k = 0; k < n; ++k) out[k] = src[index[k]];
}

const uint32_t* SourceRow(const SurfaceView& source, int row) {
  return reinterpret_cast<const uint32_t*>(source.bits +
                                           static_cast<ptrdiff_t>(row) * source.stride);
}

uint32_t* TargetRow(SurfaceView& target, int row, int x0) {
  return reinterpret_cast<uint32_t*>(target.bits + static_cast<ptrdiff_t>(row) * target.stride) +
         x0;
}

}  // namespace

const char* ScalePathName(ScalePath path) {
  switch (path) {
    case ScalePath::kCopy:
      return "copy";
    case ScalePath::kNearest:
      return "nearest";
    case ScalePath::kBilinear:
      return "bilinear";
    case ScalePath::kArea:
      return "area";
    case ScalePath::kSwscale:
      return "swscale";
  }
  return "?";
}

std::vector<ScaleIsa> AvailableScaleIsas() {
  std::vector<ScaleIsa> isas{ScaleIsa::kPlain};
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) isas.push_back(ScaleIsa::kAvx2);
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    isas.push_back(ScaleIsa::kAvx512);
  return isas;
}

BgraScaler::BgraScaler(ScaleQuality quality) : quality_(quality) {
  static const ScaleIsa fastest = AvailableScaleIsas().back();
  isa_ = fastest;
}

BgraScaler::BgraScaler(ScaleQuality quality, ScaleIsa isa) : quality_(quality), isa_(isa) {}

ScalePath BgraScaler::PathFor(ScaleQuality quality, int fromW, int fromH, int64_t toW,
                              int64_t toH) {
  if (fromW == toW && fromH == toH) return ScalePath::kCopy;
  if (quality == ScaleQuality::kNearest) return ScalePath::kNearest;
  if (toW >= kBilinearMinFactor * fromW && toH >= kBilinearMinFactor * fromH)
    return ScalePath::kBilinear;
  if (toW <= fromW && toH <= fromH && toW * kAreaMaxBox >= fromW && toH * kAreaMaxBox >= fromH)
    return ScalePath::kArea;
  return ScalePath::kSwscale;
}

BgraScaler::Plan& BgraScaler::PlanFor(const PixelRect& from, int sourceWidth, int64_t l, int64_t t,
                                      int64_t r, int64_t b, int x0, int y0, int x1, int y1) {
  ++tick_;
  Plan* victim = &plans_[0];
  for (Plan& p : plans_) {
    if (p.used && p.from == from && p.sourceWidth == sourceWidth && p.l == l && p.t == t &&
        p.r == r && p.b == b && p.x0 == x0 && p.y0 == y0 && p.x1 == x1 && p.y1 == y1) {
      p.used = tick_;
      return p;
    }
    if (p.used < victim->used) victim = &p;
  }
  Plan& p = *victim;
  p.from = from;
  p.sourceWidth = sourceWidth;
  p.l = l, p.t = t, p.r = r, p.b = b;
  p.x0 = x0, p.y0 = y0, p.x1 = x1, p.y1 = y1;
  p.path = PathFor(quality_, from.Width(), from.Height(), r - l, b - t);
  p.used = tick_;
  if (p.path == ScalePath::kNearest) {
    FillNearest(p.x.i0, x0 - l, x1 - x0, from.left, from.Width(), r - l);
    FillNearest(p.y.i0, y0 - t, y1 - y0, from.top, from.Height(), b - t);
  } else if (p.path == ScalePath::kArea) {
    FillBoxes(p.x, x0 - l, x1 - x0, from.left, from.Width(), r - l);
    FillBoxes(p.y, y0 - t, y1 - y0, from.top, from.Height(), b - t);
  } else if (p.path == ScalePath::kBilinear) {
    FillBilinear(p.x.i0, p.x.i1, p.x.w, x0 - l, x1 - x0, from.left, from.Width(), r - l);
    FillBilinear(p.y.i0, p.y.i1, p.y.w, y0 - t, y1 - y0, from.top, from.Height(), b - t);
    FillBlocks(p.blocks, p.x, LanesOf(isa_), sourceWidth);
  }
  return p;
}

bool BgraScaler::Blit(const SurfaceView& source, const PixelRect& from, SurfaceView& target,
                      const TxRect& to) {
  if (!source.bits || from.Width() <= 0 || from.Height() <= 0) return false;
  if (from.left < 0 || from.top < 0 || from.right > source.width || from.bottom > source.height)
    return false;
  if (!SideOk(from.Width()) || !SideOk(from.Height())) return false;
  // 64-bit so that extreme rectangles cannot overflow.
  const int64_t l = to.Left, t = to.Top, r = to.Right, b = to.Bottom;
  if (r <= l || b <= t) return false;
  const int64_t x0 = std::max<int64_t>(l, 0), y0 = std::max<int64_t>(t, 0);
  const int64_t x1 = std::min<int64_t>(r, target.width), y1 = std::min<int64_t>(b, target.height);
  if (x0 >= x1 || y0 >= y1 || !target.bits) return true;  // nothing of it is visible
  if (!SideOk(x1 - x0) || !SideOk(y1 - y0)) return false;

  const ScalePath path = PathFor(quality_, from.Width(), from.Height(), r - l, b - t);
  const int vx0 = static_cast<int>(x0), vy0 = static_cast<int>(y0);
  const int vx1 = static_cast<int>(x1), vy1 = static_cast<int>(y1);
  if (path == ScalePath::kCopy) {
    // Same size: the visible part lies inside the source rectangle.
    const size_t bytes = static_cast<size_t>(vx1 - vx0) * 4;
    for (int y = vy0; y < vy1; ++y)
      std::memcpy(TargetRow(target, y, vx0),
                  SourceRow(source, from.top + static_cast<int>(y - t)) + from.left + (vx0 - l),
                  bytes);
    return true;
  }
  if (path == ScalePath::kSwscale)
    return Swscale(source, from, target, l, t, r, b, vx0, vy0, vx1, vy1);
  const Plan& p = PlanFor(from, source.width, l, t, r, b, vx0, vy0, vx1, vy1);
  if (p.path == ScalePath::kNearest)
    Nearest(p, source, target);
  else if (p.path == ScalePath::kArea)
    Area(p, source, target);
  else
    Bilinear(p, source, target);
  return true;
}

void BgraScaler::Nearest(const Plan& p, const SurfaceView& source, SurfaceView& target) {
  const size_t n = p.x.i0.size();
  for (size_t k = 0; k < p.y.i0.size(); ++k) {
    uint32_t* out = TargetRow(target, p.y0 + static_cast<int>(k), p.x0);
    if (k > 0 && p.y.i0[k] == p.y.i0[k - 1])
      std::memcpy(out, TargetRow(target, p.y0 + static_cast<int>(k) - 1, p.x0), n * 4);
    else
      Gather(SourceRow(source, p.y.i0[k]), p.x.i0.data(), out, n);
  }
}

void BgraScaler::Area(const Plan& p, const SurfaceView& source, SurfaceView& target) {
  // Rows first (vectorised over the bytes of the source columns in use), then the
  // columns of each box.
  const size_t n = p.x.i0.size();
  const int first = p.x.i0.front();
  const size_t span = static_cast<size_t>(p.x.i1.back() - first) * 4;
  if (columnSums_.size() < span) columnSums_.resize(span);
  uint16_t* sums = columnSums_.data();
  for (size_t k = 0; k < p.y.i0.size(); ++k) {
    // Every box holds at least one row (FillBoxes).
    if (isa_ == ScaleIsa::kPlain)
      SumBoxRows(source, static_cast<size_t>(first) * 4, p.y.i0[k], p.y.i1[k], sums, span);
    else
      SumBoxRowsOnAvx2(source, static_cast<size_t>(first) * 4, p.y.i0[k], p.y.i1[k], sums, span);
    uint8_t* out = reinterpret_cast<uint8_t*>(TargetRow(target, p.y0 + static_cast<int>(k), p.x0));
    const uint32_t rows = p.y.w[k];
    for (size_t c = 0; c < n; ++c) {
      uint32_t box[4] = {0, 0, 0, 0};
      for (int x = p.x.i0[c] - first; x < p.x.i1[c] - first; ++x)
        for (int ch = 0; ch < 4; ++ch) box[ch] += sums[4 * x + ch];
      // sum / area, rounded, as a multiplication by 2^24 / area.
      const uint32_t area = rows * p.x.w[c];
      const uint64_t scale = ((uint64_t{1} << 24) + area / 2) / area;
      for (int ch = 0; ch < 4; ++ch)
        out[4 * c + ch] = static_cast<uint8_t>((box[ch] * scale + (uint64_t{1} << 23)) >> 24);
    }
  }
}

const uint32_t* BgraScaler::ScaledRow(const Plan& p, const SurfaceView& source, int row, int slot) {
  ScaleRow(isa_, SourceRow(source, row), p.x, p.blocks, rows_[slot].data());
  rowOf_[slot] = row;
  return rows_[slot].data();
}

void BgraScaler::Bilinear(const Plan& p, const SurfaceView& source, SurfaceView& target) {
  const size_t n = p.x.i0.size();
  for (auto* v : {&rows_[0], &rows_[1]})
    if (v->size() < n) v->resize(n);
  rowOf_ = {-1, -1};  // the source holds a new picture
  for (size_t k = 0; k < p.y.i0.size(); ++k) {
    const int ra = p.y.i0[k], rb = p.y.i1[k];
    const unsigned w = p.y.w[k];
    // The cached row that holds ra, or a slot to scale it into that does not hold rb.
    int sa = rowOf_[0] == ra ? 0 : rowOf_[1] == ra ? 1 : rowOf_[0] == rb ? 1 : 0;
    const uint32_t* a = rowOf_[sa] == ra ? rows_[sa].data() : ScaledRow(p, source, ra, sa);
    uint32_t* out = TargetRow(target, p.y0 + static_cast<int>(k), p.x0);
    if (w == 0) {
      BlendPixelRows(isa_, a, a, out, n, 0);
      continue;
    }
    const int sb = 1 - sa;
    const uint32_t* bRow = rowOf_[sb] == rb ? rows_[sb].data() : ScaledRow(p, source, rb, sb);
    BlendPixelRows(isa_, a, bRow, out, n, w);
  }
  _mm_sfence();  // the streaming stores are visible before the window is presented
}

SwsContext* BgraScaler::Context(int srcW, int srcH, int dstW, int dstH) {
  ++tick_;
  SwsEntry* victim = &contexts_[0];
  for (SwsEntry& e : contexts_) {
    if (e.sws && e.srcW == srcW && e.srcH == srcH && e.dstW == dstW && e.dstH == dstH) {
      e.used = tick_;
      return e.sws.get();
    }
    if (e.used < victim->used) victim = &e;
  }
  victim->sws.reset(sws_getContext(srcW, srcH, AV_PIX_FMT_BGRA, dstW, dstH, AV_PIX_FMT_BGRA,
                                   kSwsFlags, nullptr, nullptr, nullptr));
  if (!victim->sws) {
    victim->used = 0;
    return nullptr;
  }
  victim->srcW = srcW;
  victim->srcH = srcH;
  victim->dstW = dstW;
  victim->dstH = dstH;
  victim->used = tick_;
  return victim->sws.get();
}

bool BgraScaler::Swscale(const SurfaceView& source, const PixelRect& from, SurfaceView& target,
                         int64_t l, int64_t t, int64_t r, int64_t b, int x0, int y0, int x1,
                         int y1) {
  // The part of the source that lands on the visible part of the rectangle.
  PixelRect src = from;
  if (x0 != l || x1 != r || y0 != t || y1 != b) {
    const double sx = from.Width() / static_cast<double>(r - l);
    const double sy = from.Height() / static_cast<double>(b - t);
    src.left = from.left + static_cast<int>(std::floor((x0 - l) * sx));
    src.right = from.left + static_cast<int>(std::ceil((x1 - l) * sx));
    src.top = from.top + static_cast<int>(std::floor((y0 - t) * sy));
    src.bottom = from.top + static_cast<int>(std::ceil((y1 - t) * sy));
    src.right = std::clamp(src.right, src.left + 1, from.right);
    src.left = std::min(src.left, src.right - 1);
    src.bottom = std::clamp(src.bottom, src.top + 1, from.bottom);
    src.top = std::min(src.top, src.bottom - 1);
  }
  SwsContext* sws = Context(src.Width(), src.Height(), x1 - x0, y1 - y0);
  if (!sws) return false;
  const uint8_t* const in[4] = {source.bits + static_cast<ptrdiff_t>(src.top) * source.stride +
                                    static_cast<ptrdiff_t>(src.left) * 4,
                                nullptr, nullptr, nullptr};
  const int inStride[4] = {source.stride, 0, 0, 0};
  uint8_t* const out[4] = {reinterpret_cast<uint8_t*>(TargetRow(target, y0, x0)), nullptr, nullptr,
                           nullptr};
  const int outStride[4] = {target.stride, 0, 0, 0};
  return sws_scale(sws, in, inStride, 0, src.Height(), out, outStride) == y1 - y0;
}

}  // namespace kw::media
