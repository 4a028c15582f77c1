// TKwPlay: what follows a decoded picture (size change, captions, indicators, masks,
// drawing) and where decoded sound goes.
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

// The caption items of a VideoCfg record, in the order of the renderer's text entries.
constexpr std::array<std::size_t, 3> kCaptionItems = {
    rec::VideoCfg::kTimeOsd, rec::VideoCfg::kTitleOsd, rec::VideoCfg::kFrameRateOsd};
constexpr std::size_t kTitle = 56;
constexpr std::size_t kTitleWidth = 40;

// Indicator symbols: recording and alarm, each blinking in the second half of every
// second of frame time.
constexpr int kRecIndicatorOffset = 80;
constexpr int kAlarmIndicatorOffset = 120;
constexpr int32_t kRecIndicatorColor = 0x0000FF;
constexpr int32_t kAlarmIndicatorColor = 0x00FFFF;
constexpr uint64_t kHalfSecondUs = 500000;

std::string RateText(int frameRate, int bytesPerSecond) {
  // Kilobits per second, rounded half to even.
  return media::CaptionRateText(frameRate,
                                static_cast<int>(std::nearbyint(bytesPerSecond / 1024.0 * 8)));
}

std::string FieldText(std::span<const uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

}  // namespace

void TKwPlay::FrameHook(std::span<const uint8_t> frame) {
  const kw::FrameHook hook = OnFrame.load();
  if (!hook || closing_) return;
  try {
    hook(this, frame.data(), static_cast<int>(frame.size()), 0);
  } catch (...) {
    // The application's fault; receiving goes on.
    LogCaught(Context(), "frame callback");
  }
}

bool TKwPlay::WantsRenderAfter() const {
  return OnRenderAfter.load() != nullptr;
}

void TKwPlay::RenderAfter(KwDC* dc, int chl) {
  const RenderAfterHook hook = OnRenderAfter.load();
  if (!hook || closing_) return;
  hook(this, dc, chl);  // the renderer catches what it throws
}

bool TKwPlay::WantsSound(int chl) const {
  return ((AudioPlayMask.load() >> chl) & 1) != 0;
}

bool TKwPlay::WantsCache() const {
  return Rec_AlmPrevTimeLen > 0;
}

void TKwPlay::OnPictureSize(int chl, int width, int height) {
  Width = width;
  Height = height;
  PostToAppWindow(kNoticeSizeChanged, PlayHandle(), chl);
}

void TKwPlay::BeforeDraw(int chl, uint64_t frameTime, media::TRender& render) {
  UpdateCaptions(captions_[static_cast<std::size_t>(chl)], chl, render);
  UpdateIndicators(chl, frameTime, render);
  if (DevType == 13) UpdateMasks(chl, render);
}

void TKwPlay::UpdateCaptions(std::vector<media::TTextParam>& texts, int chl,
                             media::TRender& render) {
  std::array<uint8_t, rec::VideoCfg::kSize> video{};
  if (!CfgImage.Read(rec::ImageOffset(rec::RecordId::VideoCfg, chl), video)) return;
  for (std::size_t i = 0; i < kCaptionItems.size(); ++i) {
    const auto item = std::span(video).subspan(kCaptionItems[i], rec::OsdItem::kSize);
    // The device draws the items whose second byte is set; those keep their entries.
    if (item[rec::OsdItem::kLocalOverlay] != 0) continue;
    media::TTextParam& e = texts[i];
    e.Visible = item[rec::OsdItem::kShow];
    e.X = stream::LoadLE<uint16_t>(item, rec::OsdItem::kX);
    e.Y = stream::LoadLE<uint16_t>(item, rec::OsdItem::kY);
    e.FontSize = item[rec::OsdItem::kFontSize];
    e.Color = media::kOverlayColors[item[rec::OsdItem::kColor] % media::kOverlayColors.size()];
    if (i == 0)
      e.Text = media::CaptionTimeText(media_.LastFrameSeconds());
    else if (i == 1)
      e.Text = FieldText(std::span(video).subspan(kTitle, kTitleWidth));
    else
      e.Text = RateText(stream::LoadLE<int32_t>(video, rec::VideoCfg::kFrameRate),
                        media_.Channel(chl).BytesLastSecond());
  }
  render.SetTexts(texts);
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
