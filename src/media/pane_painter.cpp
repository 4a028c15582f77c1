#include "media/pane_painter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "media/picture_crop.h"

namespace kw::media {
namespace {

// The picture rows a surface rectangle shows: a line-doubled field's surface row y is
// picture row y / 2.
PixelRect PictureRect(const PixelRect& from, bool lineDoubled) {
  if (!lineDoubled) return from;
  return {from.left, from.top / 2, from.right, (from.bottom + 1) / 2};
}

constexpr int kLinePad = 64;

}  // namespace

bool PanePainter::Supports(const PictureView& picture) {
  return CropPicture(picture, {0, 0, picture.width, picture.height}).has_value();
}

PictureConverter& PanePainter::ConverterFor(int width, int height) {
  ++tick_;
  Slot* pick = &slots_[0];
  for (Slot& s : slots_) {
    if (s.width == width && s.height == height) {
      pick = &s;
      break;
    }
    if (s.used < pick->used) pick = &s;
  }
  pick->width = width;
  pick->height = height;
  pick->used = tick_;
  return pick->converter;
}

bool PanePainter::Draw(const PictureView& picture, const PixelRect& from, bool lineDoubled,
                       SurfaceView& window, const TxRect& to, const PaneOverlays& overlays) {
  const int64_t w64 = RectWidth(to), h64 = RectHeight(to);
  if (w64 <= 0 || h64 <= 0 || w64 > PictureConverter::kMaxSide || h64 > PictureConverter::kMaxSide)
    return false;
  const int w = static_cast<int>(w64), h = static_cast<int>(h64);
  const std::optional<PictureView> source = CropPicture(picture, PictureRect(from, lineDoubled));
  if (!source) return false;
  const int left = std::max(to.Left, 0), top = std::max(to.Top, 0);
  const int right = std::min(to.Right, window.width), bottom = std::min(to.Bottom, window.height);
  if (left >= right || top >= bottom) return true;  // wholly outside the client area

  // swscale may write a few pixels past the end of a line, so it converts into the
  // scratch picture (lines padded to 64 bytes plus one more block) and the visible rows
  // are copied into the window; the neighbouring panes are never touched.
  const int stride = (w * 4 + 2 * kLinePad - 1) / kLinePad * kLinePad;
  const size_t need = static_cast<size_t>(stride) * (h + 1);
  try {
    if (scratch_.size() < need) scratch_.resize(need);
  } catch (const std::bad_alloc&) {
    return false;
  }
  SurfaceView pane{scratch_.data(), w, h, stride};
  if (!ConverterFor(w, h).ToBgra(*source, w, h, std::span<uint8_t>(scratch_.data(), need), stride))
    return false;
  PaintPaneOverlays(pane, PaneScale{from, w, h}, overlays);
  const size_t rowBytes = static_cast<size_t>(right - left) * 4;
  for (int y = top; y < bottom; ++y)
    std::memcpy(
        window.bits + static_cast<size_t>(y) * window.stride + static_cast<size_t>(left) * 4,
        scratch_.data() + static_cast<size_t>(y - to.Top) * stride +
            static_cast<size_t>(left - to.Left) * 4,
        rowBytes);
  return true;
}

}  // namespace kw::media
