/*
 * Builds the four caption items from a copy of the record header: Update places items 0..2 from
 * the header's overlay items and fills their text, and sets the speed item itself on every call.
 * The rate item's value comes from NextShownRate, which keeps the shown bit rate and its time
 * between calls.
 */
#include "recfile/file_overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "media/caption_text.h"

namespace kw::recfile {

namespace {
enum Item : std::size_t { kTime, kTitle, kRate, kSpeed, kItems };
}  // namespace

FileOverlays::FileOverlays(const RecordHeader& header)
    : header_(header), items_(kItems), random_(std::random_device{}()) {}

bool FileOverlays::Place(std::size_t itemOffset, media::TTextParam& e) const {
  const OverlayItem it = header_.Item(itemOffset);
  // A hidden item returns before any field is written, so it keeps what it had.
  if (it.hide != 0) return false;
  e.Visible = it.show != 0 ? 1 : 0;
  e.X = static_cast<uint16_t>(it.x);
  e.Y = static_cast<uint16_t>(it.y);
  e.FontSize = it.fontSize;
  // The colour index wraps modulo the palette size, so every index picks a colour.
  e.Color = media::kOverlayColors[it.colourIndex % media::kOverlayColors.size()];
  return true;
}

void FileOverlays::NextShownRate(uint64_t nowMs) {
  if (rateDrawn_ && nowMs - rateTime_ < kRateRedrawMs) return;
  rateDrawn_ = true;
  rateTime_ = nowMs;
  const int r = header_.BitRate();
  // With r = 2000, tenth is 200 and wander 0..199, so the shown rate falls in 1800..1999; below
  // 10, tenth is 0 and r shows unchanged.
  const int tenth = r / 10;
  const int wander = tenth > 0 ? std::uniform_int_distribution<int>(0, tenth - 1)(random_) : 0;
  shownRate_ = r - tenth + wander;
}

const std::vector<media::TTextParam>& FileOverlays::Update(uint64_t timeUs, int speed,
                                                           int pictureHeight, uint64_t nowMs) {
  if (Place(RHL::kTimeItem, items_[kTime]))
    items_[kTime].Text = media::CaptionTimeText(static_cast<int64_t>(timeUs / 1000000));
  if (Place(RHL::kTitleItem, items_[kTitle])) items_[kTitle].Text = header_.Title();
  if (Place(RHL::kRateItem, items_[kRate])) {
    NextShownRate(nowMs);
    items_[kRate].Text = media::CaptionRateText(
        header_.FrameRate(), static_cast<int>(std::nearbyint(shownRate_ / 1024.0)));
  }
  media::TTextParam& s = items_[kSpeed];
  s.Visible = speed > 1 ? 1 : 0;
  s.X = kSpeedX;
  s.Y = static_cast<uint16_t>(std::max(0, pictureHeight - kSpeedFromBottom));
  s.FontSize = kSpeedFontSize;
  s.Color = kSpeedColor;
  if (s.Visible) {
    char text[24];
    std::snprintf(text, sizeof text, "X %d", speed);
    s.Text = text;
  }
  return items_;
}

}  // namespace kw::recfile
