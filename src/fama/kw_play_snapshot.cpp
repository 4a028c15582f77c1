// TKwPlay: the size a snapshot is written at.
#include "fama/kw_play.h"
#include "fama/records/catalogue.h"
#include "fama/records/video_cfg.h"
#include "stream/le_bytes.h"

namespace kw::fama {
namespace {

// The one picture size a type-14 device's snapshot is written at on purpose.
constexpr int kLargeWidth = 1600;
constexpr int kLargeHeight = 1200;

}  // namespace

void TKwPlay::SnapshotSize(int chl, int* width, int* height) const {
  if (DevType != 14) return;
  std::array<uint8_t, rec::VideoCfg::kSize> video{};
  CfgImage.Read(rec::ImageOffset(rec::RecordId::VideoCfg, chl), video);
  if (stream::LoadLE<int32_t>(video, rec::VideoCfg::kWidth) == kLargeWidth &&
      stream::LoadLE<int32_t>(video, rec::VideoCfg::kHeight) == kLargeHeight) {
    *width = kLargeWidth;
    *height = kLargeHeight;
  }
}

}  // namespace kw::fama
