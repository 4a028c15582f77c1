#pragma once
// MediaOwner: what a source of frames (a device session, a file player, a remote
// player) tells the media path that carries its frames, and the application hooks the
// path raises for it.
//
// Threads: FrameHook runs on the thread that feeds the path; RenderAfter and
// BeforeDraw on the channel's rendering thread (the feeding thread, or the channel's
// decode thread); the queries on either. The path calls FrameHook and RenderAfter with
// none of its locks held, so the application code behind them may call back into the
// library; BeforeDraw runs under the channel's media lock and must not.
#include <cstdint>
#include <span>

#include "kwsdk/kwsdk.h"
#include "media/dsp_info_list.h"
#include "platform/log.h"

namespace kw {

namespace media {
class TRender;
}

class MediaOwner {
 public:
  virtual ~MediaOwner() = default;

  // Every frame the source delivers, before the path looks at its channel.
  virtual void FrameHook(std::span<const uint8_t> frame) = 0;
  // Whether the application draws on the pictures, and the drawing itself.
  virtual bool WantsRenderAfter() const = 0;
  virtual void RenderAfter(KwDC* dc, int chl) = 0;
  // Before a picture of chl is drawn: captions, indicators and masks go to render.
  virtual void BeforeDraw(int chl, uint64_t frameTime, media::TRender& render) = 0;
  // The pictures of chl now have this size (the first picture counts as a change).
  virtual void OnPictureSize(int chl, int width, int height) = 0;
  // Whether the sound of chl is played.
  virtual bool WantsSound(int chl) const = 0;
  // Whether frames are kept in the pre-alarm caches.
  virtual bool WantsCache() const = 0;
  // Whether the decoder may spare work that pictures shown at half size or less cannot
  // show (the H.264 loop filter); the windows decide when.
  virtual bool AllowsPaneDecode() const { return true; }
  // The windows the pictures go to.
  virtual const media::TDspInfoLst& Targets() const = 0;
  // Who the path works for, for its log lines.
  virtual LogContext Context() const = 0;
};

}  // namespace kw
