// TKwPlay: what family A draws over its pictures besides the captions: the recording
// and alarm indicators, and the privacy masks of type-13 devices.
#include <cmath>

#include "fama/kw_play.h"
#include "fama/records/catalogue.h"
#include "fama/records/hide_area_cfg.h"
#include "fama/records/video_cfg.h"
#include "media/caption_text.h"
#include "platform/log.h"
#include "platform/window_table.h"
#include "stream/le_bytes.h"

namespace kw::fama {
namespace {

// Indicator symbols: recording and alarm, each blinking in the second half of every
// second of frame time.
constexpr int kRecIndicatorOffset = 80;
constexpr int kAlarmIndicatorOffset = 120;
constexpr int32_t kRecIndicatorColor = 0x0000FF;
constexpr int32_t kAlarmIndicatorColor = 0x00FFFF;
constexpr uint64_t kHalfSecondUs = 500000;

}  // namespace

void TKwPlay::DrawExtras(int chl, uint64_t frameTime, media::TRender& render) {
  UpdateIndicators(chl, frameTime, render);
  if (DevType == 13) UpdateMasks(chl, render);
}

void TKwPlay::UpdateIndicators(int chl, uint64_t frameTime, media::TRender& render) {
  const bool lit = frameTime % 1000000 >= kHalfSecondUs;
  std::vector<media::TTextParam> items(2);
  items[0].X = static_cast<uint16_t>(Width - kRecIndicatorOffset);
  items[0].Text = std::string(1, '=');  // (a literal here trips a GCC 12 false warning)
  items[0].Color = kRecIndicatorColor;
  items[0].Visible = lit && IsNmlRec(chl);
  items[1].X = static_cast<uint16_t>(Width - kAlarmIndicatorOffset);
  items[1].Text = std::string(1, 'U');
  items[1].Color = kAlarmIndicatorColor;
  items[1].Visible = lit && IsAlarm(chl);
  render.SetIndicators(std::move(items));
}

void TKwPlay::UpdateMasks(int chl, media::TRender& render) {
  using rec::HideAreaCfg;
  std::array<uint8_t, HideAreaCfg::kSize> areas{};
  if (!CfgImage.Read(rec::ImageOffset(rec::RecordId::HideAreaCfg, chl), areas)) return;
  std::vector<TxRect> rects(HideAreaCfg::kMaskCount, TxRect{0, 0, 0, 0});
  for (std::size_t i = 0; i < HideAreaCfg::kMaskCount; ++i) {
    const auto mask = std::span(areas).subspan(HideAreaCfg::kMasks + i * HideAreaCfg::kMaskSize,
                                               HideAreaCfg::kMaskSize);
    if (stream::LoadLE<int32_t>(mask, rec::HideMask::kActive) != 1) continue;
    const auto r = mask.subspan(rec::HideMask::kRect);
    rects[i] = TxRect{stream::LoadLE<int32_t>(r, rec::RectEntry::kLeft),
                      stream::LoadLE<int32_t>(r, rec::RectEntry::kTop),
                      stream::LoadLE<int32_t>(r, rec::RectEntry::kRight),
                      stream::LoadLE<int32_t>(r, rec::RectEntry::kBottom)};
  }
  render.SetMasks(std::move(rects));
}

}  // namespace kw::fama
