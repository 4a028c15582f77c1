#include "media/render_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kw::media {
namespace {

bool SideOk(int v) {
  return v > 0 && v <= BgraScaler::kMaxSide;
}

}  // namespace

BgraScaler::BgraScaler(int swsFlags) : flags_(swsFlags) {}

SwsContext* BgraScaler::Context(int srcW, int srcH, int dstW, int dstH) {
  ++tick_;
  Entry* victim = &cache_[0];
  for (Entry& e : cache_) {
    if (e.sws && e.srcW == srcW && e.srcH == srcH && e.dstW == dstW && e.dstH == dstH) {
      e.used = tick_;
      return e.sws.get();
    }
    if (e.used < victim->used) victim = &e;
  }
  victim->sws.reset(sws_getContext(srcW, srcH, AV_PIX_FMT_BGRA, dstW, dstH, AV_PIX_FMT_BGRA, flags_,
                                   nullptr, nullptr, nullptr));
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

bool BgraScaler::Scale(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst,
                       int dstStride, int dstW, int dstH) {
  if (!src || !dst || !SideOk(srcW) || !SideOk(srcH) || !SideOk(dstW) || !SideOk(dstH))
    return false;
  SwsContext* sws = Context(srcW, srcH, dstW, dstH);
  if (!sws) return false;
  const uint8_t* const in[4] = {src, nullptr, nullptr, nullptr};
  const int inStride[4] = {srcStride, 0, 0, 0};
  uint8_t* const out[4] = {dst, nullptr, nullptr, nullptr};
  const int outStride[4] = {dstStride, 0, 0, 0};
  return sws_scale(sws, in, inStride, 0, srcH, out, outStride) == dstH;
}

bool BgraScaler::Blit(const SurfaceView& source, const PixelRect& from, SurfaceView& target,
                      const TxRect& to) {
  if (!source.bits || from.Width() <= 0 || from.Height() <= 0) return false;
  // 64-bit so that extreme rectangles cannot overflow.
  const int64_t l = to.Left, t = to.Top, r = to.Right, b = to.Bottom;
  if (r <= l || b <= t) return false;
  const int64_t x0 = std::max<int64_t>(l, 0), y0 = std::max<int64_t>(t, 0);
  const int64_t x1 = std::min<int64_t>(r, target.width), y1 = std::min<int64_t>(b, target.height);
  if (x0 >= x1 || y0 >= y1 || !target.bits) return true;  // nothing of it is visible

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
  const uint8_t* in = source.bits + static_cast<ptrdiff_t>(src.top) * source.stride +
                      static_cast<ptrdiff_t>(src.left) * 4;
  uint8_t* out =
      target.bits + static_cast<ptrdiff_t>(y0) * target.stride + static_cast<ptrdiff_t>(x0) * 4;
  return Scale(in, source.stride, src.Width(), src.Height(), out, target.stride,
               static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

}  // namespace kw::media
