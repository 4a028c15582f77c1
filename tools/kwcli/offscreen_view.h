#pragma once
// A window of the library's window table that shows one channel of a session, for
// headless use: pictures are drawn into its framebuffer and can be read back.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kwsdk/kwsdk.h"

namespace kwcli {

// How a view registers its window with the object it shows (a session, a file player).
struct ViewTargets {
  unsigned char (*add)(int handle, TxDspInfo* info);
  unsigned char (*del)(int handle, TxDspInfo* info);
};

class OffscreenView {
 public:
  // Creates the window at the session's picture size (fallback when unknown) and
  // registers it as the display target of channel chl.
  OffscreenView(int handle, int chl);
  // Creates a width x height window (fallback when not positive) showing channel chl of
  // handle through targets.
  OffscreenView(int handle, int chl, int width, int height, ViewTargets targets);
  ~OffscreenView();
  OffscreenView(const OffscreenView&) = delete;
  OffscreenView& operator=(const OffscreenView&) = delete;

  // Waits until at least count pictures were presented; false after timeoutMs.
  bool WaitForPictures(int count, int timeoutMs) const;
  int Pictures() const { return presented_; }
  int Width() const { return info_.DspRect.Right; }
  int Height() const { return info_.DspRect.Bottom; }
  // The client area as BGRA rows of Width() * 4 bytes.
  std::vector<uint8_t> Pixels() const;

 private:
  int handle_;
  ViewTargets targets_;
  int wnd_ = 0;
  TxDspInfo info_{};
  std::atomic<int> presented_{0};
};

// Makes dir (with its parents) for PNG files; throws CliError when it cannot be used.
void PreparePngDir(const std::string& dir);
// Writes the view's picture as dir/frame_<n>.png and returns the path; throws CliError
// when it cannot be written.
std::string SaveFramePng(const OffscreenView& view, const std::string& dir, int n);

// Writes BGRA pixels as a PNG file; false with nothing written on failure.
bool WritePng(const char* path, const std::vector<uint8_t>& bgra, int width, int height);

}  // namespace kwcli
