#pragma once
// BgraScaler: scales a rectangle of one BGRA image into a rectangle of another with
// swscale (a plain copy when the sizes match). The swscale contexts are kept per
// (source size, target size), a few at a time, so that a renderer drawing into several
// windows of steady sizes makes no context and no allocation per picture.
//
// Threads: one scaler per renderer, used by one thread at a time.
#include <array>
#include <cstdint>

#include "kwsdk/kwsdk.h"
#include "media/avdecode_ffmpeg.h"
#include "media/render_geometry.h"
#include "platform/surface.h"

namespace kw::media {

class BgraScaler {
 public:
  // Contexts kept before the least recently used one is replaced.
  static constexpr int kCached = 6;
  // Largest side of a source or target.
  static constexpr int kMaxSide = 16384;

  explicit BgraScaler(int swsFlags);

  // Scales src (srcW x srcH pixels, srcStride bytes per row) into dst (dstW x dstH,
  // dstStride). False when a size is out of range or swscale refuses.
  bool Scale(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstStride,
             int dstW, int dstH);

  // Scales the part `from` of source into the rectangle `to` of target (client
  // coordinates, right and bottom exclusive), clipped to the target. A rectangle that
  // lies partly outside shows the matching part of the picture. False when nothing
  // could be drawn (empty or inverted rectangle, swscale refused); true when the
  // rectangle is merely outside the target.
  bool Blit(const SurfaceView& source, const PixelRect& from, SurfaceView& target,
            const TxRect& to);

 private:
  struct Entry {
    int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
    uint64_t used = 0;
    SwsPtr sws;
  };
  SwsContext* Context(int srcW, int srcH, int dstW, int dstH);

  int flags_;
  uint64_t tick_ = 0;
  std::array<Entry, kCached> cache_;
};

}  // namespace kw::media
