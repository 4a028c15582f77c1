/*
 * Creates a window in the library's window table, sized to a channel's picture, and registers it
 * as that channel's display target so decoded pictures are drawn into it. Each present of the
 * window adds to a counter that WaitForPictures polls, and Pixels reads the framebuffer back for
 * SaveFramePng. The destructor unregisters the target before destroying the window, the reverse of
 * the constructor's order.
 */
#include "offscreen_view.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "cli.h"
#include "platform/window_table.h"

namespace kwcli {
namespace {
// This size is used when the session reports no size, or a width or height that is not positive.
constexpr int kFallbackWidth = 704;
constexpr int kFallbackHeight = 576;
}  // namespace

namespace {
// A width counts only when the call succeeds and the height is also positive. A half-known size
// therefore yields 0, and the constructor falls back on both dimensions.
int SessionWidth(int handle) {
  int w = 0, h = 0;
  return KwNet_GetResolution(handle, &w, &h) && h > 0 ? w : 0;
}
int SessionHeight(int handle) {
  int w = 0, h = 0;
  return KwNet_GetResolution(handle, &w, &h) && w > 0 ? h : 0;
}
}  // namespace

OffscreenView::OffscreenView(int handle, int chl)
    : OffscreenView(handle, chl, SessionWidth(handle), SessionHeight(handle),
                    {&KwNet_AddDspInfo, &KwNet_DelDspInfo}) {}

OffscreenView::OffscreenView(int handle, int chl, int w, int h, ViewTargets targets)
    : handle_(handle), targets_(targets) {
  if (w <= 0 || h <= 0) {
    w = kFallbackWidth;
    h = kFallbackHeight;
  }
  wnd_ = KwWnd_Create(w, h, nullptr, 0);
  if (!wnd_)
    throw CliError("cannot create a picture window of " + std::to_string(w) + "x" +
                   std::to_string(h));
  // The window is destroyed before the view goes, and a destroyed window's present
  // procedure never runs again, so the capture of this stays valid.
  kw::SetWindowPresent(wnd_, [this](int) { presented_.fetch_add(1); });
  // The rectangle starts at 0,0, so Width and Height can read Right and Bottom directly.
  info_ = TxDspInfo{wnd_, chl, {0, 0, w, h}};
  targets_.add(handle_, &info_);
}

OffscreenView::~OffscreenView() {
  targets_.del(handle_, &info_);
  if (wnd_) KwWnd_Destroy(wnd_);
}

bool OffscreenView::WaitForPictures(int count, int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Polls every 10 ms. A count that has already been reached returns true even when timeoutMs is
  // 0.
  while (presented_ < count) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<uint8_t> OffscreenView::Pixels() const {
  std::vector<uint8_t> px(static_cast<std::size_t>(Width()) * Height() * 4);
  // A failed read returns an empty vector, which WritePng then rejects as too small.
  if (!KwWnd_ReadPixels(wnd_, px.data(), Width() * 4)) px.clear();
  return px;
}

void PreparePngDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw FileError("cannot use folder " + dir, ec.value());
  if (!std::filesystem::is_directory(dir, ec)) throw FileError("cannot use folder " + dir, ENOTDIR);
}

std::string SaveFramePng(const OffscreenView& view, const std::string& dir, int n) {
  const std::string path = dir + "/frame_" + std::to_string(n) + ".png";
  // errno is cleared first so a value left by an earlier call is not reported. A failure that sets
  // no errno gets the plain kExitFileError message.
  errno = 0;
  if (!WritePng(path.c_str(), view.Pixels(), view.Width(), view.Height())) {
    if (errno != 0) throw FileError("cannot write " + path, errno);
    throw CliError("cannot write " + path, kExitFileError);
  }
  return path;
}

}  // namespace kwcli
