#include "media/render.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <new>

#include "media/render_geometry.h"
#include "media/render_jpeg.h"
#include "media/render_overlay.h"
#include "platform/kwdc.h"
#include "platform/log.h"
#include "platform/window_table.h"

namespace kw::media {

const std::array<int32_t, 16> kOverlayColors{
    0x000000,  // black
    0x000080,  // maroon
    0x008000,  // green
    0x008080,  // olive
    0x800000,  // navy
    0x800080,  // purple
    0x808000,  // teal
    0x0000FF,  // red
    0x00FF00,  // lime
    0x00FFFF,  // yellow
    0xFF0000,  // blue
    0xFF00FF,  // fuchsia
    0xFFFF00,  // aqua
    0x808080,  // gray
    0xC0C0C0,  // silver
    0xFFFFFF,  // white
};

namespace {

// Rows start on 64-byte boundaries for the SIMD paths of swscale and of the scaler.
constexpr int kRowAlign = 64;

int AlignedStride(int w) {
  return (w * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
}

// Clears the rendering-thread mark when Render leaves.
class RenderingMark {
 public:
  explicit RenderingMark(std::atomic<std::thread::id>& mark) : mark_(mark) {
    mark_.store(std::this_thread::get_id());
  }
  ~RenderingMark() { mark_.store(std::thread::id{}); }
  RenderingMark(const RenderingMark&) = delete;
  RenderingMark& operator=(const RenderingMark&) = delete;

 private:
  std::atomic<std::thread::id>& mark_;
};

}  // namespace

TRender::TRender() = default;
TRender::~TRender() = default;

double TRender::DspCutScale() const {
  return cutScale_.load();
}
void TRender::SetDspCutScale(double s) {
  cutScale_.store(s);
}
int TRender::Width() const {
  return width_.load();
}
int TRender::Height() const {
  return height_.load();
}
void TRender::SetSize(int width, int height) {
  width_.store(width);
  height_.store(height);
}

void TRender::SetTexts(std::vector<TTextParam> items) {
  std::lock_guard lock(overlayMu_);
  texts_.swap(items);
}
void TRender::SetIndicators(std::vector<TTextParam> items) {
  std::lock_guard lock(overlayMu_);
  indicators_.swap(items);
}
void TRender::SetMasks(std::vector<TxRect> rects) {
  std::lock_guard lock(overlayMu_);
  masks_.swap(rects);
}
void TRender::SetRenderAfter(RenderAfter hook) {
  auto next = hook ? std::make_shared<const RenderAfter>(std::move(hook)) : nullptr;
  std::lock_guard lock(hookMu_);
  hook_.swap(next);
}

bool TRender::PrepareSurface(int w, int h) {
  const int stride = AlignedStride(w);
  const size_t need = static_cast<size_t>(stride) * static_cast<size_t>(h);
  if (need > pixels_.size()) {
    try {
      pixels_.resize(need);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  surfaceW_ = w;
  surfaceH_ = h;
  surfaceStride_ = stride;
  return true;
}

SurfaceView TRender::Surface() {
  return SurfaceView{pixels_.data(), surfaceW_, surfaceH_, surfaceStride_};
}

bool TRender::Compose(const PictureView& picture) {
  if (picture.empty() || OnRenderingThread()) return false;
  const int h = IsLineDoubled(picture.width, picture.height) ? picture.height * 2 : picture.height;
  if (picture.width > PictureConverter::kMaxSide || h > PictureConverter::kMaxSide) return false;
  std::lock_guard lock(surfaceMu_);
  surfaceFresh_ = false;
  hasPicture_ = held_.Hold(picture);
  return hasPicture_;
}

bool TRender::ComposeSurface() {
  surfaceFresh_ = false;
  const PictureView& picture = held_.View();
  if (picture.empty()) return false;
  const bool doubled = IsLineDoubled(picture.width, picture.height);
  const int w = picture.width;
  const int h = doubled ? picture.height * 2 : picture.height;
  if (!PrepareSurface(w, h)) return false;
  SurfaceView s = Surface();
  const std::span<uint8_t> bits(s.bits, static_cast<size_t>(s.stride) * s.height);
  if (doubled) {
    // Converted into the even lines, then each copied to the odd line below it.
    if (!converter_.ToBgra(picture, w, picture.height, bits, s.stride * 2)) return false;
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; y += 2)
      std::memcpy(s.bits + static_cast<size_t>(y + 1) * s.stride,
                  s.bits + static_cast<size_t>(y) * s.stride, row);
  } else if (!converter_.ToBgra(picture, w, h, bits, s.stride)) {
    return false;
  }
  DrawOverlays(s, w);
  surfaceFresh_ = true;
  return true;
}

void TRender::ReleaseSurface() {
  surfaceFresh_ = false;
  std::vector<uint8_t>().swap(pixels_);
  surfaceW_ = surfaceH_ = surfaceStride_ = 0;
}

void TRender::Show(int chl, const TDspInfoLst& targets) {
  if (OnRenderingThread()) return;
  painted_.clear();
  targets.CopyForChannel(chl, targets_);
  const HookPtr hook = CurrentHook();
  {
    std::unique_lock lock(surfaceMu_);
    // A snapshot asked for on another thread goes first, so a renderer that shows
    // picture after picture cannot starve it.
    shown_.wait(lock, [this] { return snapshotWaiters_ == 0; });
    if (!hasPicture_) return;
    // The picture and surface are this thread's while it is shown: snapshots on other
    // threads wait for showing_ to drop, and only this thread composes.
    showing_ = true;
  }
  {
    RenderingMark mark(renderThread_);
    // With a hook every window shows the surface it drew on.
    const bool allFromSurface = hook || !PanePainter::Supports(held_.View());
    if (allFromSurface && !surfaceFresh_) ComposeSurface();
    if (hook && surfaceFresh_) {
      SurfaceView s = Surface();
      RunRenderAfter(hook, s, chl);
    }
    DrawTargets(allFromSurface);
  }
  {
    std::lock_guard lock(surfaceMu_);
    showing_ = false;
  }
  shown_.notify_all();
  for (const int hwnd : painted_) PresentWindow(hwnd);
}

void TRender::Render(const PictureView& picture, int chl, const TDspInfoLst& targets) {
  if (Compose(picture)) Show(chl, targets);
}

void TRender::DrawOverlays(SurfaceView& s, int pictureWidth) {
  std::lock_guard lock(overlayMu_);
  PaintMasks(s, masks_);
  PaintCaptions(s, texts_, pictureWidth);
  PaintIndicators(s, indicators_);
}

TRender::HookPtr TRender::CurrentHook() {
  std::lock_guard lock(hookMu_);
  return hook_;
}

void TRender::RunRenderAfter(const HookPtr& hook, SurfaceView& s, int chl) {
  KwDC dc{s};
  try {
    (*hook)(&dc, chl);
  } catch (...) {
    // A failing hook costs its own drawing only; the picture is still shown.
    LogCaught({}, LogText({"render-after hook of channel ", LogNumber(chl)}));
  }
}

bool TRender::SmallPanesOnly(int chl, const TDspInfoLst& targets, int width, int height) {
  if (width <= 0 || height <= 0 || CurrentHook()) return false;
  const int shownHeight = IsLineDoubled(width, height) ? height * 2 : height;
  const PixelRect from = CutRect(width, shownHeight, cutScale_.load());
  return targets.AllForChannel(chl, [&](const TxDspInfo& t) {
    return 2 * RectWidth(t.DspRect) <= from.Width() && 2 * RectHeight(t.DspRect) <= from.Height();
  });
}

void TRender::DrawTargets(bool allFromSurface) {
  const PictureView& picture = held_.View();
  const bool doubled = IsLineDoubled(picture.width, picture.height);
  const int sw = picture.width;
  const int sh = doubled ? picture.height * 2 : picture.height;
  const PixelRect from = CutRect(sw, sh, cutScale_.load());

  // A target at least as large as the shown part in one direction needs the surface.
  bool anyLarge = allFromSurface;
  for (const TxDspInfo& info : targets_) {
    if (info.DspHandle <= 0) continue;
    anyLarge = anyLarge || RectWidth(info.DspRect) >= from.Width() ||
               RectHeight(info.DspRect) >= from.Height();
  }
  if (anyLarge && !surfaceFresh_) ComposeSurface();
  // A surface nothing needs any more is given up (it is the largest buffer of a channel).
  if (!anyLarge && !pixels_.empty()) ReleaseSurface();

  std::lock_guard overlayLock(overlayMu_);
  struct Job {
    TRender* self;
    const PictureView* picture;
    SurfaceView surface;
    PixelRect from;
    bool doubled;
    bool fromSurface;
    TxRect to;
    PaneOverlays overlays;
  } job{this,    &picture, Surface(), from,
        doubled, false,    {},        PaneOverlays{masks_, texts_, indicators_, sw}};
  // Captures one pointer, so the function object stays within its small buffer.
  const std::function<void(SurfaceView&)> painter = [j = &job](SurfaceView& window) {
    if (j->fromSurface)
      j->self->scaler_.Blit(j->surface, j->from, window, j->to);
    else
      j->self->panes_.Draw(*j->picture, j->from, j->doubled, window, j->to, j->overlays);
  };
  for (const TxDspInfo& info : targets_) {
    if (info.DspHandle <= 0) continue;
    job.to = info.DspRect;
    job.fromSurface = allFromSurface || RectWidth(info.DspRect) >= from.Width() ||
                      RectHeight(info.DspRect) >= from.Height();
    if (job.fromSurface && !surfaceFresh_) continue;  // the picture could not be composed
    // False for a handle that is not a live window.
    if (PaintWindow(info.DspHandle, painter, false)) painted_.push_back(info.DspHandle);
  }
}

bool TRender::ScaleSnapshot(SurfaceView& image, std::vector<uint8_t>& out, int width, int height) {
  if (!hasPicture_) return false;
  // While only panes are drawn there is no full-size picture yet: it is made now.
  if (!surfaceFresh_ && !ComposeSurface()) return false;
  const bool given = width > 0 && height > 0;
  image.width = given ? width : surfaceW_;
  image.height = given ? height : surfaceH_;
  if (image.width > BgraScaler::kMaxSide || image.height > BgraScaler::kMaxSide) return false;
  image.stride = image.width * 4;
  try {
    out.resize(static_cast<size_t>(image.stride) * image.height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  image.bits = out.data();
  const SurfaceView s = Surface();
  const PixelRect from = CutRect(s.width, s.height, cutScale_.load());
  // Its own scaler: the rendering thread may use the renderer's meanwhile.
  BgraScaler scaler;
  TxRect to{0, 0, image.width, image.height};
  return scaler.Blit(s, from, image, to);
}

bool TRender::SaveToJpg(int chl, const std::string& fileName, int width, int height,
                        const PictureView* sameDecoded) {
  (void)chl;  // a renderer serves one channel
  if (fileName.empty() || width < 0 || height < 0) return false;
  std::vector<uint8_t> out;
  SurfaceView image;
  if (OnRenderingThread()) {
    // Called from the render-after hook: this thread holds the surface already.
    if (!ScaleSnapshot(image, out, width, height)) return false;
  } else {
    // Waits for a picture being shown to be done, at most kSnapshotWaitMs, so that a
    // render-after hook that never returns costs a failed snapshot, not a hung caller.
    std::unique_lock lock(surfaceMu_);
    ++snapshotWaiters_;
    const bool free = shown_.wait_for(lock, std::chrono::milliseconds(kSnapshotWaitMs),
                                      [this] { return !showing_; });
    if (free && hasPicture_ && sameDecoded) {
      hasPicture_ = held_.Hold(*sameDecoded);
      surfaceFresh_ = false;
    }
    const bool ok = free && ScaleSnapshot(image, out, width, height);
    --snapshotWaiters_;
    lock.unlock();
    shown_.notify_all();
    if (!ok) return false;
  }
  return WriteJpeg(fileName, image, kSnapshotQuality);
}

}  // namespace kw::media
