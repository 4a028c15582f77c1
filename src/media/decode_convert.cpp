/*
 * Converts decoded pictures into BGRA images with swscale, keeping one cached context. The public
 * ToBgra checks the sizes and the output buffer, builds a Key from the picture and target, swaps
 * full-range JPEG formats for their plain twins with the full-range flag set, then asks Context
 * for a matching context and scales. The buffer-owning overload grows an av_malloc buffer only
 * when a larger image is asked for, then calls the first with a stride of 4 * width.
 */
#include "media/decode_convert.h"

#include <array>

extern "C" {
#include <libavutil/mem.h>
}

namespace kw::media {
namespace {

// The full-range ("J") formats the JPEG decoder reports, and the plain format with the
// same layout that swscale wants together with a full-range flag.
struct FullRangeFormat {
  AVPixelFormat jpeg;
  AVPixelFormat plain;
};
// Searched by ToBgra; a JPEG format found here is replaced by its plain twin and forces full
// range.
constexpr std::array<FullRangeFormat, 5> kFullRangeFormats{{
    {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
    {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
    {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
    {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
    {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P},
}};

// Anything not listed, unspecified included, gets the BT.601 coefficients.
int SwsColorspace(int cs) {
  switch (cs) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      return SWS_CS_ITU601;
  }
}

bool SideOk(int v) {
  return v > 0 && v <= PictureConverter::kMaxSide;
}

}  // namespace

SwsContext* PictureConverter::Context(const Key& key) {
  // Reused only when a context exists and every Key field matches, through the defaulted
  // operator==.
  if (sws_ && key == key_) return sws_.get();
  sws_.reset(sws_getContext(key.srcW, key.srcH, key.srcFmt, key.dstW, key.dstH, AV_PIX_FMT_BGRA,
                            flags_, nullptr, nullptr, nullptr));
  // A failed build leaves sws_ null, so the next call tries again even with an unchanged key.
  if (!sws_) return nullptr;
  // RGB output is always full range; the source range and matrix follow the picture.
  const int* coeffs = sws_getCoefficients(key.colorspace);
  // Source range comes from the key and destination range is 1 (full); brightness 0, contrast and
  // saturation 1 << 16, which is 1.0 in 16.16 fixed point.
  sws_setColorspaceDetails(sws_.get(), coeffs, key.fullRange ? 1 : 0, coeffs, 1, 0, 1 << 16,
                           1 << 16);
  key_ = key;
  return sws_.get();
}

bool PictureConverter::ToBgra(const PictureView& pic, int width, int height, std::span<uint8_t> dst,
                              int stride) {
  if (pic.empty() || !SideOk(width) || !SideOk(height) || !SideOk(pic.width) || !SideOk(pic.height))
    return false;
  // Example: width 100 and height 50 need a stride of at least 400 and a dst of at least 400 * 50
  // = 20000 bytes.
  if (stride < 4 * width || dst.size() < static_cast<size_t>(stride) * height) return false;

  Key key{pic.width,
          pic.height,
          pic.format,
          pic.range == AVCOL_RANGE_JPEG,
          SwsColorspace(pic.colorspace),
          width,
          height};
  // Example: YUVJ420P becomes YUV420P with fullRange true, whatever pic.range says.
  for (const auto& f : kFullRangeFormats) {
    if (f.jpeg == pic.format) {
      key.srcFmt = f.plain;
      key.fullRange = true;
    }
  }
  SwsContext* sws = Context(key);
  if (!sws) return false;
  uint8_t* const out[4] = {dst.data(), nullptr, nullptr, nullptr};
  const int outStride[4] = {stride, 0, 0, 0};
  // sws_scale returns the number of output rows written, so success means all height rows were
  // filled.
  return sws_scale(sws, pic.data.data(), pic.linesize.data(), 0, pic.height, out, outStride) ==
         height;
}

std::span<const uint8_t> PictureConverter::ToBgra(const PictureView& pic, int width, int height) {
  if (!SideOk(width) || !SideOk(height)) return {};
  const size_t need = static_cast<size_t>(width) * height * 4;
  // The buffer only grows; a smaller request reuses it, and a failed allocation frees the old
  // buffer and leaves size 0 so a later call retries.
  if (need > bufferSize_) {
    buffer_.reset(static_cast<uint8_t*>(av_malloc(need)));
    bufferSize_ = buffer_ ? need : 0;
    if (!buffer_) return {};
  }
  if (!ToBgra(pic, width, height, std::span<uint8_t>(buffer_.get(), need), width * 4)) return {};
  return {buffer_.get(), need};
}

}  // namespace kw::media
