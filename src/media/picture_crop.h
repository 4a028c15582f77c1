#pragma once
// Cropping a decoded picture without copying it: the view's plane pointers are moved to
// the crop's top-left corner. Luma starts exactly there; subsampled chroma planes start
// at the chroma sample that covers the corner (up to half a chroma sample early, which
// the eye does not see, where moving the luma would shift the picture by a pixel). In
// packed 4:2:2, where luma and chroma share a plane, the left edge moves down to an even
// column.
#include <optional>

#include "media/decoded_picture.h"
#include "media/render_geometry.h"

namespace kw::media {

// The part r of picture; nothing when r is empty or not inside the picture, or the
// pixel format is not a plain planar or semi-planar one (palette, bitstream, hardware).
std::optional<PictureView> CropPicture(const PictureView& picture, PixelRect r);

}  // namespace kw::media
