#pragma once
// A window of the library's window table that shows one channel of a session, for
// headless use: pictures are drawn into its framebuffer and can be read back.
#include <atomic>
#include <cstdint>
#include <vector>

#include "kwsdk/kwsdk.h"

namespace kwcli {

class OffscreenView {
 public:
  // Creates the window at the session's picture size (fallback when unknown) and
  // registers it as the display target of channel chl.
  OffscreenView(int handle, int chl);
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
  int wnd_ = 0;
  TxDspInfo info_{};
  std::atomic<int> presented_{0};
};

// Writes BGRA pixels as a PNG file; false with nothing written on failure.
bool WritePng(const char* path, const std::vector<uint8_t>& bgra, int width, int height);

}  // namespace kwcli
