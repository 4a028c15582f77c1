// TKwPlay: the hidden window's messages and the snapshot of a channel's picture.
#include <filesystem>

#include "fama/kw_play.h"
#include "fama/records/catalogue.h"
#include "fama/records/video_cfg.h"
#include "platform/datetime.h"
#include "platform/file_util.h"
#include "platform/lib_clock.h"
#include "stream/le_bytes.h"

namespace kw::fama {
namespace {

// The one picture size a type-14 device's snapshot is written at on purpose.
constexpr int kLargeWidth = 1600;
constexpr int kLargeHeight = 1200;

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string SnapshotName(const std::string& folder, int chl) {
  const auto t = DateTimeToCalendar(LibNow()).value_or(CalendarTime{});
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d_%03d_%d.jpg", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond, chl);
  return folder + name;
}

}  // namespace

void TKwPlay::WndProc(unsigned msg, int, int) {
  if (msg != kMsgDisplayChange) return;
  // The renderers are built anew for the new display; a picture being drawn keeps its
  // old renderer until it is done.
  for (int i = 0; i < channels_; ++i) media_.Channel(i).RebuildRenderer();
}

bool TKwPlay::SaveToJpg(int chl, const std::string& fileName) {
  if (chl < 0 || chl >= channels_) return false;
  if (snapshotBusy_.exchange(true)) return false;
  struct ClearBusy {
    std::atomic<bool>& busy;
    ~ClearBusy() { busy = false; }
  } clear{snapshotBusy_};

  std::string base = Path_Snapshot.Get();
  if (base.empty()) {
    base = HostDrive() + "/Snapshot/";
    Path_Snapshot.Set(base);
  }
  const std::string folder =
      WithSlash(base) + DevIP.Get() + "_" + std::to_string(DataPort.load()) + "/";
  EnsureFolder(folder);
  const std::string name = fileName.empty() ? SnapshotName(folder, chl) : fileName;
  std::error_code ec;
  // An existing snapshot is never overwritten.
  if (std::filesystem::exists(name, ec)) return false;

  std::array<uint8_t, rec::VideoCfg::kSize> video{};
  CfgImage.Read(rec::ImageOffset(rec::RecordId::VideoCfg, chl), video);
  int w = 0, h = 0;
  if (DevType == 14 && stream::LoadLE<int32_t>(video, rec::VideoCfg::kWidth) == kLargeWidth &&
      stream::LoadLE<int32_t>(video, rec::VideoCfg::kHeight) == kLargeHeight) {
    w = kLargeWidth;
    h = kLargeHeight;
  }
  return media_.Channel(chl).SaveToJpg(name, w, h);
}

}  // namespace kw::fama
