/*
 * Scales rectangles between picture pixels and editor-panel coordinates, and normalises
 * motion-area and privacy-mask records before they are set. Scaling goes through MulDivRoundEven
 * in int64 and a Scaler that notes any result outside int, so each conversion yields either all
 * four values or nothing. The Finish functions edit the raw record bytes in place.
 */
#include "fama/records/area_rules.h"

#include <cstdint>
#include <cstring>

#include "fama/records/hide_area_cfg.h"
#include "fama/records/md_cfg.h"
#include "fama/records/schedule.h"
#include "stream/le_bytes.h"

namespace kw::rec {

// Floors num / den with a positive divisor, then rounds the remainder half to even: 5 / 2 gives 2,
// 7 / 2 gives 4, and -5 / 2 gives -2.
int64_t MulDivRoundEven(int64_t a, int64_t b, int64_t c) {
  int64_t num = a * b, den = c;
  // Moving the sign into the numerator keeps den positive, which both the floor step and the 2 * r
  // test rely on.
  if (den < 0) num = -num, den = -den;
  int64_t q = num / den, r = num % den;
  if (r < 0) r += den, --q;  // floor division
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return q;
}

namespace {

// Scales picture coordinates by num / den (x and y separately); false when a result
// does not fit an int.
struct Scaler {
  int64_t numX, denX, numY, denY;
  // Once a result falls out of range this stays false. Fit then returns 0, so the caller must test
  // ok after all four values.
  bool ok = true;
  int Fit(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) {
      ok = false;
      return 0;
    }
    return static_cast<int>(v);
  }
  int X(int64_t v) { return Fit(MulDivRoundEven(v, numX, denX)); }
  int Y(int64_t v) { return Fit(MulDivRoundEven(v, numY, denY)); }
};

bool SizesArePositive(int a, int b, int c, int d) {
  return a > 0 && b > 0 && c > 0 && d > 0;
}

}  // namespace

std::optional<PanelRect> PictureToPanel(PixelRect r, int pictureWidth, int pictureHeight,
                                        int panelWidth, int panelHeight) {
  if (!SizesArePositive(pictureWidth, pictureHeight, panelWidth, panelHeight)) return std::nullopt;
  Scaler s{panelWidth, pictureWidth, panelHeight, pictureHeight};
  // The width is taken as right - left in int64 before scaling, so extreme coordinates cannot
  // overflow int. A 704-wide picture on the 352-wide panel maps left 100 to 50, and width 201 to
  // 100 (100.5 rounds to even).
  const PanelRect out{s.X(r.left), s.Y(r.top), s.X(int64_t{r.right} - r.left),
                      s.Y(int64_t{r.bottom} - r.top)};
  if (!s.ok) return std::nullopt;
  return out;
}

std::optional<PixelRect> PanelToPicture(PanelRect r, int pictureWidth, int pictureHeight,
                                        int panelWidth, int panelHeight) {
  if (!SizesArePositive(pictureWidth, pictureHeight, panelWidth, panelHeight)) return std::nullopt;
  Scaler s{pictureWidth, panelWidth, pictureHeight, panelHeight};
  // Right and bottom are scaled from the far edge, left + width, rather than from the width, so
  // rounding falls on the edge itself.
  const PixelRect out{s.X(r.left), s.Y(r.top), s.X(int64_t{r.left} + r.width),
                      s.Y(int64_t{r.top} + r.height)};
  if (!s.ok) return std::nullopt;
  return out;
}

bool FinishMDCfg(std::span<uint8_t> md) {
  if (md.size() < MDCfg::kSize) return false;
  bool any = false;
  for (std::size_t i = 0; i < MDCfg::kAreaCount; ++i) {
    const std::size_t area = MDCfg::kAreas + MDCfg::kAreaSize * i;
    if (md[area + MDArea::kActive] != 0) {
      md[area + MDArea::kActive] = 1;
      any = true;
    } else {
      std::memset(md.data() + area + MDArea::kRect, 0, RectEntry::kSize);
    }
    // Area i uses schedule entry i, so this one loop covers both tables.
    const std::size_t s = MDCfg::kSchedules + ScheduleEntry::kSize * i;
    const TimeWindow w =
        NormalizeWindow({md[s + ScheduleEntry::kStartHour], md[s + ScheduleEntry::kStartMinute],
                         md[s + ScheduleEntry::kEndHour], md[s + ScheduleEntry::kEndMinute]});
    md[s + ScheduleEntry::kStartHour] = static_cast<uint8_t>(w.startHour);
    md[s + ScheduleEntry::kStartMinute] = static_cast<uint8_t>(w.startMinute);
    md[s + ScheduleEntry::kEndHour] = static_cast<uint8_t>(w.endHour);
    md[s + ScheduleEntry::kEndMinute] = static_cast<uint8_t>(w.endMinute);
  }
  stream::StoreLE<int32_t>(md, MDCfg::kAnyActive, any ? 1 : 0);
  return true;
}

bool FinishHideAreaCfg(std::span<uint8_t> hide) {
  if (hide.size() < HideAreaCfg::kSize) return false;
  int32_t any = 0;
  for (std::size_t i = 0; i < HideAreaCfg::kMaskCount; ++i) {
    const std::size_t mask = HideAreaCfg::kMasks + HideAreaCfg::kMaskSize * i;
    const int32_t active = stream::LoadLE<int32_t>(hide, mask + HideMask::kActive) != 0 ? 1 : 0;
    stream::StoreLE<int32_t>(hide, mask + HideMask::kActive, active);
    if (!active) std::memset(hide.data() + mask + HideMask::kRect, 0, RectEntry::kSize);
    any |= active;
  }
  stream::StoreLE<int32_t>(hide, HideAreaCfg::kActiveOr, any);
  return true;
}

}  // namespace kw::rec
