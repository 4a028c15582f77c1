#pragma once
// The forwarding routines between a play object's hooks and the C callbacks of
// KwNet_SetCallBack. Each returns at once for a null sender or an unset callback and
// catches whatever the callback throws, so the calling receive or decode thread goes on.
#include <cstdint>

#include "play/iplay.h"

namespace kw::api {

struct TavEvent {
  // (sender, frame, total length, 0): video frames go to OnNet_VideoData, audio frames
  // to OnNet_AudioData, with the payload after the 24-byte frame header.
  static void Frame(IPlay* sender, const uint8_t* frame, int length, int flag);
  // (sender, type, date-time, channel, flag): OnNet_Alarm with the time in seconds.
  static void Alarm(IPlay* sender, int type, double when, int channel, int flag);
  static void RenderAfter(IPlay* sender, KwDC* dc, int channel);

  // Points the object's frame and alarm hooks at the routines above.
  static void Install(IPlay& play);
  // Keeps the application's callbacks; the render-after hook is set only while the
  // application has a render-after callback, since a picture with a hook is drawn on a
  // full-size surface and small windows are then no longer drawn in one pass.
  static void SetCallbacks(TPlay& play, const NetCallbacks& cb);
};

}  // namespace kw::api
