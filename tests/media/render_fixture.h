#pragma once
// Real pictures and real windows for the renderer tests: a test-pattern clip decoded by
// TAVDecode, library windows read back pixel by pixel, and a render-after hook that
// keeps a copy of the renderer's surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "decode_clips.h"
#include "media/render.h"
#include "media/render_geometry.h"
#include "platform/kwdc.h"
#include "platform/window_table.h"

extern "C" {
#include <turbojpeg.h>
}

namespace kw::media::testing {

// The first picture (or the index-th) of a test-pattern clip, decoded.
class DecodedPicture {
 public:
  DecodedPicture(TVideoType type, int width, int height, int index = 0) {
    const EncodedClip& clip = Clip(type, width, height);
    OpenFor(decoder_, type, width, height);
    for (int i = 0; i <= index && i < static_cast<int>(clip.frames.size()); ++i)
      ok_ = decoder_.FeedVideo(Bytes(clip.frames[i]), clip.frames[i].key) == VideoResult::kPicture;
  }
  bool ok() const { return ok_; }
  PictureView View() const { return decoder_.Picture(); }

 private:
  TAVDecode decoder_;
  bool ok_ = false;
};

// A library window, destroyed with the object.
class TestWindow {
 public:
  TestWindow(int w, int h) : w_(w), h_(h), hwnd_(CreateWindow(w, h, nullptr)) {}
  ~TestWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  int hwnd() const { return hwnd_; }
  // A new client area of w x h, black.
  bool Resize(int w, int h) {
    if (!SetWindowSize(hwnd_, w, h)) return false;
    w_ = w;
    h_ = h;
    return true;
  }
  Image Read() const {
    Image img{w_, h_, std::vector<uint8_t>(static_cast<size_t>(w_) * h_ * 4)};
    if (!ReadWindowPixels(hwnd_, img.pixels.data(), w_ * 4)) img.pixels.clear();
    return img;
  }

 private:
  int w_, h_, hwnd_;
};

// Copies the surface as the render-after hook sees it.
inline Image CopySurface(KwDC* dc) {
  void* bits = nullptr;
  int w = 0, h = 0, stride = 0;
  Image img;
  if (!dc || !dc->GetBits(&bits, &w, &h, &stride)) return img;
  img.width = w;
  img.height = h;
  img.pixels.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    std::memcpy(&img.pixels[static_cast<size_t>(y) * w * 4],
                static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * stride,
                static_cast<size_t>(w) * 4);
  return img;
}

// A hook that keeps the last surface in *out.
inline TRender::RenderAfter Capture(Image* out) {
  return [out](KwDC* dc, int) { *out = CopySurface(dc); };
}

inline bool SamePixel(const Image& a, int ax, int ay, const Image& b, int bx, int by) {
  return std::memcmp(&a.pixels[(static_cast<size_t>(ay) * a.width + ax) * 4],
                     &b.pixels[(static_cast<size_t>(by) * b.width + bx) * 4], 3) == 0;
}

inline bool IsBlack(const Image& img, int x, int y) {
  const Bgra p = img.At(x, y);
  return p.b == 0 && p.g == 0 && p.r == 0;
}

inline TxDspInfo Target(int hwnd, int channel, TxRect rect) {
  TxDspInfo info{};
  info.DspHandle = hwnd;
  info.Channel = channel;
  info.DspRect = rect;
  return info;
}

// A JPEG file decoded to BGRA; empty pixels when it does not decode.
inline Image ReadJpeg(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  Image img;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tj && !bytes.empty() &&
      tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sub, &cs) == 0) {
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<size_t>(w) * h * 4);
    if (tjDecompress2(tj, bytes.data(), bytes.size(), img.pixels.data(), w, w * 4, h, TJPF_BGRA,
                      0) != 0)
      img.pixels.clear();
  }
  if (tj) tjDestroy(tj);
  return img;
}

// The bounding box of the pixels in which two images differ, inside box.
inline PixelRect ChangedIn(const Image& a, const Image& b, PixelRect box) {
  PixelRect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      if (!SamePixel(a, x, y, b, x, y)) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
  return r.right < 0 ? PixelRect{} : r;
}

}  // namespace kw::media::testing
