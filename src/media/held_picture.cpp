/*
 * Keeps the renderer's picture by sharing the decoder frame's reference-counted buffers when it
 * has them, or else by allocating its own frame and copying the planes in. Either way the view is
 * then rebuilt from the held frame.
 */
#include "media/held_picture.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace kw::media {

HeldPicture::HeldPicture() : frame_(av_frame_alloc()) {}

void HeldPicture::Clear() {
  if (frame_) av_frame_unref(frame_.get());
  view_ = {};
}

bool HeldPicture::Hold(const PictureView& picture) {
  // Cleared first, so any failure below leaves nothing held and an empty view.
  Clear();
  if (!frame_ || picture.empty()) return false;
  AVFrame* f = frame_.get();
  // A frame with buf[0] has counted buffers; av_frame_ref shares them without copying pixels.
  if (picture.frame && picture.frame->buf[0]) {
    if (av_frame_ref(f, picture.frame) < 0) return false;
  } else {
    f->format = picture.format;
    f->width = picture.width;
    f->height = picture.height;
    // Alignment 0 lets libavutil choose; on failure the frame is unreferenced so it stays empty.
    if (av_frame_get_buffer(f, 0) < 0) {
      av_frame_unref(f);
      return false;
    }
    const uint8_t* planes[4] = {picture.data[0], picture.data[1], picture.data[2], picture.data[3]};
    const int strides[4] = {picture.linesize[0], picture.linesize[1], picture.linesize[2],
                            picture.linesize[3]};
    av_image_copy(f->data, f->linesize, planes, strides, picture.format, picture.width,
                  picture.height);
    f->color_range = picture.range;
    f->colorspace = picture.colorspace;
  }
  view_ = PictureView::Of(*f);
  // The view describes the picture as given (a frame may carry other metadata).
  view_.range = picture.range;
  view_.colorspace = picture.colorspace;
  return true;
}

}  // namespace kw::media
