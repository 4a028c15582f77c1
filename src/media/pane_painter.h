#pragma once
// PanePainter: draws a picture straight from the decoder's planes into a pane of a
// window, for windows smaller than the picture. The picture is cropped to its cut
// rectangle, converted to BGRA and area-scaled to the pane in one swscale pass, and the
// overlays are drawn at the pane's scale; no full-size BGRA picture is made. The pane is
// drawn into a scratch picture of its size and its visible part copied into the window,
// so a pane partly outside the window shows exactly what it would show unclipped.
//
// Threads: used by one thread at a time (the renderer's rendering thread).
// Ownership: owns its converters (one per pane size in use, up to kSizes) and scratch.
#include <array>
#include <cstdint>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "media/decode_convert.h"
#include "media/decoded_picture.h"
#include "media/render_geometry.h"
#include "media/render_overlay.h"
#include "platform/surface.h"

namespace kw::media {

class PanePainter {
 public:
  static constexpr int kSizes = 4;

  // True when the picture's pixel format can be drawn this way.
  static bool Supports(const PictureView& picture);

  // Draws the part `from` of the picture's surface (surface coordinates: a line-doubled
  // field counts every line twice) into the rectangle `to` of window, clipped to the
  // window, with the overlays. False when nothing could be drawn.
  bool Draw(const PictureView& picture, const PixelRect& from, bool lineDoubled,
            SurfaceView& window, const TxRect& to, const PaneOverlays& overlays);

 private:
  struct Slot {
    PictureConverter converter{SWS_AREA | SWS_FULL_CHR_H_INT};
    int width = 0;
    int height = 0;
    uint64_t used = 0;
  };
  PictureConverter& ConverterFor(int width, int height);

  std::array<Slot, kSizes> slots_;
  uint64_t tick_ = 0;
  std::vector<uint8_t> scratch_;
};

}  // namespace kw::media
