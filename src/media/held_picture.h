#pragma once
// HeldPicture: the renderer's own reference to the last picture it was given, so that it
// can draw, redraw and snapshot that picture after the decoder has moved on. A picture
// that comes from a decoder frame with reference-counted buffers is held by reference
// (no pixels copied; the decoder takes another buffer for its next picture); any other
// picture is copied.
//
// Threads: used by one thread at a time (its owner's lock or thread decides).
#include "media/avdecode_ffmpeg.h"
#include "media/decoded_picture.h"

namespace kw::media {

class HeldPicture {
 public:
  HeldPicture();

  // Holds picture in place of the previous one; false (and nothing held) when it is
  // empty or cannot be referenced or copied.
  bool Hold(const PictureView& picture);
  void Clear();

  bool empty() const { return view_.empty(); }
  const PictureView& View() const { return view_; }

 private:
  FramePtr frame_;
  PictureView view_;
};

}  // namespace kw::media
