#pragma once
// TRender: shows the decoded pictures of one channel in every window of a display list
// whose channel matches, with overlays (black masks, captions, indicator symbols) drawn
// on the renderer's own BGRA surface, which is sized to the picture. Also writes JPEG
// snapshots of the last picture.
//
// Threads: Render and the setters run on one rendering thread at a time (a receive,
// decode or playback thread); SaveToJpg may run on any thread beside it (the surface
// has its own lock). The display list is walked under its own lock. Ownership: owns its
// surface and converter; the display list and its records are the owner's.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "media/decoded_picture.h"
#include "play/dsp_info_list.h"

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

  // Draws one picture into every target of targets whose Channel equals chl (last to
  // first). Nothing when the picture is empty.
  void Render(const PictureView& picture, int chl, const TDspInfoLst& targets);

  // Writes the last picture, overlays included, without its cut border, as a JPEG of
  // quality 80; at width x height when both are non-zero, else at the picture's size.
  bool SaveToJpg(int chl, const std::string& fileName, int width = 0, int height = 0);
};

}  // namespace kw::media
