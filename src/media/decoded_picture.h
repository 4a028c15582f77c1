#pragma once
// A read-only view of a decoded picture: the planes, strides, size and pixel format
// exactly as the decoder produced them (4:2:0, 4:2:2, NV12 ... in limited or full
// range). The pixels belong to the decoder and stay valid until its next successful
// decode or its close. `frame`, when set, is the decoder's frame the view was taken from,
// so that a consumer can keep a reference to its buffers.
#include <array>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace kw::media {

struct PictureView {
  std::array<const uint8_t*, AV_NUM_DATA_POINTERS> data{};
  std::array<int, AV_NUM_DATA_POINTERS> linesize{};
  int width = 0;
  int height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
  const AVFrame* frame = nullptr;

  bool empty() const { return width <= 0 || height <= 0 || format == AV_PIX_FMT_NONE; }

  static PictureView Of(const AVFrame& f) {
    PictureView v;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
      v.data[i] = f.data[i];
      v.linesize[i] = f.linesize[i];
    }
    v.width = f.width;
    v.height = f.height;
    v.format = static_cast<AVPixelFormat>(f.format);
    v.range = f.color_range;
    v.colorspace = f.colorspace;
    v.frame = &f;
    return v;
  }
};

}  // namespace kw::media
