#pragma once
// The picture path as a live session drives it, for the media benchmarks: a TRender
// with the session's three captions (time, title, rate) and the recording indicator,
// drawing into one library window of the picture's size.
//
// Threads: one thread uses a rig. Ownership: the rig owns its renderer and its window.
#include <vector>

#include "bench_util.h"
#include "media/avdecode.h"
#include "media/dsp_info_list.h"
#include "media/render.h"
#include "platform/window_table.h"

namespace kw::bench {

inline std::vector<kw::media::TTextParam> SessionCaptions() {
  return {{.Visible = 1,
           .X = 8,
           .Y = 8,
           .Color = 0xFFFFFF,
           .FontSize = 16,
           .Text = "2024-05-01 12:34:56"},
          {.Visible = 1, .X = 8, .Y = 40, .Color = 0x00FFFF, .FontSize = 16, .Text = "Gate 1"},
          {.Visible = 1,
           .X = 8,
           .Y = 72,
           .Color = 0x0000FF,
           .FontSize = 12,
           .Text = "25 fps ,  2048 Kbps"},
          {}};
}

class RenderRig {
 public:
  // cut: the renderer's DspCutScale (0.03 is its default).
  RenderRig(int width, int height, double cut)
      : hwnd_(kw::CreateWindow(width, height, nullptr)), target_{hwnd_, 0, {0, 0, width, height}} {
    targets_.Add(&target_);
    render_.SetDspCutScale(cut);
    render_.SetTexts(SessionCaptions());
    render_.SetIndicators({{.Visible = 1,
                            .X = static_cast<uint16_t>(width - 80),
                            .Y = 0,
                            .Color = 0x0000FF,
                            .Text = "="}});
  }
  ~RenderRig() { kw::DestroyWindow(hwnd_); }
  RenderRig(const RenderRig&) = delete;
  RenderRig& operator=(const RenderRig&) = delete;

  bool ok() const { return hwnd_ > 0; }

  // Decodes every frame of the clip with a fresh decoder and draws each picture; false
  // when a frame gives no picture.
  bool PlayClip(const Case& c, const kw::media::EncodedClip& clip) {
    kw::media::TAVDecode d;
    OpenDecoder(d, c);
    for (const auto& f : clip.frames) {
      if (d.FeedVideo(f.bytes, f.key) != kw::media::VideoResult::kPicture) return false;
      render_.Render(d.Picture(), 0, targets_);
    }
    return true;
  }

 private:
  int hwnd_;
  TxDspInfo target_;
  kw::media::TDspInfoLst targets_;
  kw::media::TRender render_;
};

}  // namespace kw::bench
