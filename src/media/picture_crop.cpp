#include "media/picture_crop.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace kw::media {

std::optional<PictureView> CropPicture(const PictureView& picture, PixelRect r) {
  if (picture.empty() || r.left < 0 || r.top < 0 || r.right > picture.width ||
      r.bottom > picture.height || r.Width() <= 0 || r.Height() <= 0)
    return std::nullopt;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(picture.format);
  if (!d || d->nb_components == 0 ||
      (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)))
    return std::nullopt;
  // Luma and subsampled chroma interleaved in one plane (4:2:2 packed) cannot start
  // between two luma samples of a pair.
  const bool packedSubsampled = d->nb_components > 1 && d->comp[0].plane == d->comp[1].plane &&
                                (d->log2_chroma_w || d->log2_chroma_h);
  if (packedSubsampled) {
    r.left &= ~((1 << d->log2_chroma_w) - 1);
    r.top &= ~((1 << d->log2_chroma_h) - 1);
  }

  PictureView v = picture;
  v.frame = nullptr;
  v.width = r.Width();
  v.height = r.Height();
  // Each plane moves by its own sample step: a component's step is the bytes from one
  // of its samples to the next, chroma planes count subsampled positions.
  for (int c = 0; c < d->nb_components; ++c) {
    const AVComponentDescriptor& comp = d->comp[c];
    const bool chroma = (c == 1 || c == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    const int x = chroma ? r.left >> d->log2_chroma_w : r.left;
    const int y = chroma ? r.top >> d->log2_chroma_h : r.top;
    // The first component found in a plane sets the plane's start.
    bool seen = false;
    for (int e = 0; e < c; ++e) seen = seen || d->comp[e].plane == comp.plane;
    if (seen) continue;
    v.data[comp.plane] = picture.data[comp.plane] +
                         static_cast<std::ptrdiff_t>(y) * picture.linesize[comp.plane] +
                         static_cast<std::ptrdiff_t>(x) * comp.step;
  }
  return v;
}

}  // namespace kw::media
