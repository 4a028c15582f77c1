#pragma once
// Motion areas and privacy masks: scaling between picture pixels and the 352 x 288
// on-screen editor panel, and the fields writers compute before a set.
#include <cstdint>
#include <optional>
#include <span>

namespace kw::rec {

inline constexpr int kPanelWidth = 352;
inline constexpr int kPanelHeight = 288;

// Picture pixels, right and bottom exclusive.
struct PixelRect {
  int left, top, right, bottom;
  bool operator==(const PixelRect&) const = default;
};
// On-screen rectangle of the editor panel.
struct PanelRect {
  int left, top, width, height;
  bool operator==(const PanelRect&) const = default;
};

// a * b / c rounded to the nearest integer, halves to even; c must not be 0 and a * b
// must fit an int64 (it does for any int coordinates and sizes).
int64_t MulDivRoundEven(int64_t a, int64_t b, int64_t c);

// Picture rectangle shown on the panel; nothing when a size is not positive or a result
// does not fit an int.
std::optional<PanelRect> PictureToPanel(PixelRect r, int pictureWidth, int pictureHeight,
                                        int panelWidth = kPanelWidth,
                                        int panelHeight = kPanelHeight);
// Panel rectangle in picture pixels; nothing when a size is not positive or a result
// does not fit an int.
std::optional<PixelRect> PanelToPicture(PanelRect r, int pictureWidth, int pictureHeight,
                                        int panelWidth = kPanelWidth,
                                        int panelHeight = kPanelHeight);

// Before an MDCfg set: inactive areas get the rectangle 0,0,0,0, each schedule's time
// window is normalised (see NormalizeWindow), and offset 4 becomes 1 when any area is
// active. False for a short record.
bool FinishMDCfg(std::span<uint8_t> md);

// Before a HideAreaCfg set: inactive masks get 0,0,0,0, active flags become exactly 0 or
// 1, and offset 4 becomes the OR of the three flags. False for a short record.
bool FinishHideAreaCfg(std::span<uint8_t> hide);

}  // namespace kw::rec
