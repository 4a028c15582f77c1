#pragma once
// TRender: shows the decoded pictures of one channel in every window of a display list
// whose channel matches, with overlays (black masks, captions, indicator symbols), and
// writes JPEG snapshots of the last picture.
//
// The renderer holds a reference to the last picture given to Compose. Show draws it
// into each target in one of two ways:
// - a pane (a target smaller than the shown part of the picture in both directions) is
//   drawn straight from the picture's planes: cropped to the cut rectangle, converted
//   and area-scaled in one pass, overlays drawn at the pane's scale (PanePainter);
// - anything else (a target as large as the picture or larger, or any target when a
//   render-after hook is set) is drawn from the full-size surface: the picture converted
//   to BGRA at its own size (a line-doubled field at twice its height), masks, captions
//   and indicators drawn on it, the render-after hook run on it, and the picture without
//   its cut border (DspCutScale on every side) scaled into DspRect, clipped to the
//   client area.
// The surface is made only when a target, the hook or a snapshot needs it, and given up
// while only panes are drawn. The size given to SetSize is the owner's record of the
// stream; the renderer always follows the picture actually given, so a picture of
// another size is never read out of bounds.
//
// Threads: Compose, Show (and Render, which is the two) and the overlay setters run on
// one rendering thread at a time (a receive, decode or playback thread); the setters
// and SetDspCutScale may also be called from other threads. The surface lock guards the
// held picture and the surface and is never held while application code runs:
// - the render-after hook runs inside Show, on the rendering thread, with no lock held;
//   the picture and surface are that thread's until Show ends (showing_). A SaveToJpg
//   the hook calls on that thread writes the surface as drawn so far;
// - the windows' present callbacks run at the end of Show;
// - a SaveToJpg on another thread waits for a Show under way to end, at most
//   kSnapshotWaitMs (a hook that never returns costs a failed snapshot, never a
//   deadlock).
// The display list's records are copied out under the list's own lock. Exceptions
// thrown by the hook are caught. Ownership: owns its held picture, surface, converter,
// scalers and pane painter; the display list and its records are the owner's.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "media/decode_convert.h"
#include "media/decoded_picture.h"
#include "media/dsp_info_list.h"
#include "media/held_picture.h"
#include "media/pane_painter.h"
#include "media/render_scaler.h"
#include "platform/surface.h"

namespace kw::media {

// One overlay text item or indicator symbol.
struct TTextParam {
  uint8_t Visible = 0;
  uint16_t X = 0;
  uint16_t Y = 0;
  int32_t Color = 0;     // 0x00BBGGRR
  int32_t FontSize = 0;  // text items only: height before scaling
  std::string Text;
};

// The 16 overlay colours that records and record files give as an index.
extern const std::array<int32_t, 16> kOverlayColors;

class TRender {
 public:
  // Called after the overlays are drawn, with the surface as a drawing context that is
  // valid only during the call.
  using RenderAfter = std::function<void(KwDC* dc, int chl)>;

  TRender();
  ~TRender();
  TRender(const TRender&) = delete;
  TRender& operator=(const TRender&) = delete;

  double DspCutScale() const;
  void SetDspCutScale(double s);
  int Width() const;
  int Height() const;
  void SetSize(int width, int height);  // the size of the pictures being shown

  void SetTexts(std::vector<TTextParam> items);
  void SetIndicators(std::vector<TTextParam> items);
  void SetMasks(std::vector<TxRect> rects);
  void SetRenderAfter(RenderAfter hook);  // empty: none

  // Longest a snapshot on another thread waits for the surface.
  static constexpr int kSnapshotWaitMs = 1000;

  // Takes one picture to show (a reference to the decoder's buffers, or a copy). False
  // (nothing to show) for an empty picture, one too large, or one that cannot be held.
  bool Compose(const PictureView& picture);
  // Draws the composed picture into every target of targets whose Channel equals chl
  // (last to first), running the render-after hook on the full-size surface when one is
  // set, and presents them.
  void Show(int chl, const TDspInfoLst& targets);
  // Compose, then Show when it succeeded.
  void Render(const PictureView& picture, int chl, const TDspInfoLst& targets);

  // Writes the last picture, overlays included, without its cut border, as a JPEG of
  // quality 80; at width x height when both are non-zero, else at the picture's size.
  // sameDecoded, when given, is the last picture decoded again more exactly (with the
  // loop filter the decoder skipped); it takes the last picture's place.
  bool SaveToJpg(int chl, const std::string& fileName, int width = 0, int height = 0,
                 const PictureView* sameDecoded = nullptr);

  // True when every window of chl in targets (at least one) would show a width x height
  // picture as a pane at most half the shown part in both directions, and no
  // render-after hook is set: a decoder may then spare work such panes cannot show.
  bool SmallPanesOnly(int chl, const TDspInfoLst& targets, int width, int height);

 private:
  using HookPtr = std::shared_ptr<const RenderAfter>;

  // The surface members below are used with surfaceMu_ held, or by the rendering thread
  // while showing_.
  bool PrepareSurface(int w, int h);
  SurfaceView Surface();
  // Converts the held picture onto the surface and draws the overlays; surfaceFresh_
  // tells whether it succeeded.
  bool ComposeSurface();
  void ReleaseSurface();
  void DrawOverlays(SurfaceView& s, int pictureWidth);
  HookPtr CurrentHook();
  void RunRenderAfter(const HookPtr& hook, SurfaceView& s, int chl);
  // Paints targets_ (showing_ set); the windows painted go to painted_.
  void DrawTargets(bool allFromSurface);
  // Scales the last picture into image (surfaceMu_ held by this thread).
  bool ScaleSnapshot(SurfaceView& image, std::vector<uint8_t>& out, int width, int height);
  bool OnRenderingThread() const { return renderThread_.load() == std::this_thread::get_id(); }

  std::atomic<double> cutScale_{0.03};
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  // The thread inside Render, if any (to refuse re-entry from hooks).
  std::atomic<std::thread::id> renderThread_{};

  std::mutex overlayMu_;  // guards the three overlay lists
  std::vector<TTextParam> texts_;
  std::vector<TTextParam> indicators_;
  std::vector<TxRect> masks_;

  std::mutex hookMu_;  // guards hook_ (the hook itself runs outside it)
  std::shared_ptr<const RenderAfter> hook_;

  // Rendering thread only: the targets of one picture and the windows painted.
  std::vector<TxDspInfo> targets_;
  std::vector<int> painted_;

  std::mutex surfaceMu_;  // guards everything below
  HeldPicture held_;
  std::vector<uint8_t> pixels_;
  int surfaceW_ = 0;
  int surfaceH_ = 0;
  int surfaceStride_ = 0;
  bool hasPicture_ = false;        // held_ holds a picture
  bool surfaceFresh_ = false;      // the surface holds held_ composed, overlays drawn
  bool showing_ = false;           // the rendering thread is inside Show, using the surface
  int snapshotWaiters_ = 0;        // snapshots on other threads waiting for the surface
  std::condition_variable shown_;  // showing_ dropped, or a snapshot is done
  PictureConverter converter_;
  BgraScaler scaler_;
  PanePainter panes_;
};

}  // namespace kw::media
