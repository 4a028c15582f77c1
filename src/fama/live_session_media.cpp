// LiveSession: the media owner's side: the application's hooks, what follows a decoded
// picture (size change, captions) and where decoded sound goes.
#include <cmath>

#include "fama/live_session.h"
#include "fama/records/catalogue.h"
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

std::string FieldText(std::span<const uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

}  // namespace

void LiveSession::FrameHook(std::span<const uint8_t> frame) {
  const kw::FrameHook hook = OnFrame.load();
  if (!hook || closing_) return;
  try {
    hook(this, frame.data(), static_cast<int>(frame.size()), 0);
  } catch (...) {
    // The application's fault; receiving goes on.
    LogCaught(Context(), "frame callback");
  }
}

void LiveSession::RaiseAlarm(int type, double when, int chl, int flag) {
  const AlarmHook hook = OnAlarm.load();
  if (!hook || closing_) return;
  try {
    hook(this, type, when, chl, flag);
  } catch (...) {
    // A fault in the alarm hook must not stop the thread that reads the device.
    LogCaught(Context(), "alarm callback");
  }
}

bool LiveSession::WantsRenderAfter() const {
  return OnRenderAfter.load() != nullptr;
}

void LiveSession::RenderAfter(KwDC* dc, int chl) {
  const RenderAfterHook hook = OnRenderAfter.load();
  if (!hook || closing_) return;
  hook(this, dc, chl);  // the renderer catches what it throws
}

bool LiveSession::WantsSound(int chl) const {
  return ((AudioPlayMask.load() >> chl) & 1) != 0;
}

bool LiveSession::WantsCache() const {
  return Rec_AlmPrevTimeLen > 0;
}

void LiveSession::OnPictureSize(int chl, int width, int height) {
  Width = width;
  Height = height;
  PostToAppWindow(kNoticeSizeChanged, PlayHandle(), chl);
}

void LiveSession::SetSoundFormat(const std::optional<media::PcmFormat>& format) {
  media::TWaveOut& wave = media_.Sound();
  wave.SetActive(false);
  if (format) wave.SetFormat(*format);
  wave.SetActive(true);
}

void LiveSession::BeforeDraw(int chl, uint64_t frameTime, media::TRender& render) {
  UpdateCaptions(captions_[static_cast<std::size_t>(chl)], chl, render);
  DrawExtras(chl, frameTime, render);
}

std::string LiveSession::RateText(int frameRate, int kbps) const {
  return media::CaptionRateText(frameRate, kbps);
}

void LiveSession::UpdateCaptions(std::vector<media::TTextParam>& texts, int chl,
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
    if (i == 0) {
      e.Text = media::CaptionTimeText(media_.LastFrameSeconds());
    } else if (i == 1) {
      e.Text =
          FieldText(std::span(video).subspan(rec::VideoCfg::kTitle, rec::VideoCfg::kTitleWidth));
    } else {
      // Kilobits per second, rounded half to even.
      const int kbps =
          static_cast<int>(std::nearbyint(media_.Channel(chl).BytesLastSecond() / 1024.0 * 8));
      e.Text = RateText(stream::LoadLE<int32_t>(video, rec::VideoCfg::kFrameRate), kbps);
    }
  }
  render.SetTexts(texts);
}

}  // namespace kw::fama
