#pragma once
// PictureConverter: turns a decoded picture of any YUV layout into a BGRA image
// (byte 0 blue, byte 3 set to 255) of a chosen size with swscale, scaling as needed.
// The swscale context is kept and made anew only when the source size, pixel format,
// range or colour space, or the target size, change.
//
// Threads: one converter per renderer or consumer, used from one thread at a time.
#include <cstdint>
#include <memory>
#include <span>

#include "media/avdecode_ffmpeg.h"
#include "media/decoded_picture.h"

namespace kw::media {

class PictureConverter {
 public:
  // Largest target side accepted; larger requests fail.
  static constexpr int kMaxSide = 16384;

  explicit PictureConverter(int swsFlags = SWS_BILINEAR) : flags_(swsFlags) {}

  // Converts pic into dst: height lines of stride bytes, each starting with width BGRA
  // pixels. False when pic is empty, a size is out of range, stride < 4 * width, dst is
  // shorter than stride * height, or swscale refuses the conversion.
  bool ToBgra(const PictureView& pic, int width, int height, std::span<uint8_t> dst, int stride);

  // Converts into the converter's own buffer (stride 4 * width), valid until the next
  // call; empty on failure.
  std::span<const uint8_t> ToBgra(const PictureView& pic, int width, int height);

 private:
  struct Key {
    int srcW = 0, srcH = 0;
    AVPixelFormat srcFmt = AV_PIX_FMT_NONE;
    bool fullRange = false;
    int colorspace = 0;
    int dstW = 0, dstH = 0;
    bool operator==(const Key&) const = default;
  };
  struct BufferFree {
    void operator()(uint8_t* p) const { av_free(p); }
  };

  SwsContext* Context(const Key& key);

  int flags_;
  Key key_;
  SwsPtr sws_;
  std::unique_ptr<uint8_t, BufferFree> buffer_;
  size_t bufferSize_ = 0;
};

}  // namespace kw::media
