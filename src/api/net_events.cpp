/*
 * Routes a play object's frame, alarm and render-after hooks to the C callbacks stored on its
 * TPlay. Each routine casts the sender to TPlay, takes a copy of its callback set, chooses a
 * target, and runs it inside a catch-all that logs. Install wires the frame and alarm hooks.
 * SetCallbacks stores the set and wires render-after only while that callback exists.
 */
#include "api/net_events.h"

#include "platform/datetime.h"
#include "platform/log.h"

namespace kw::api {
namespace {

// A frame starts with a 4-byte marker read little-endian, has its channel at byte 16 and an
// I-frame byte at 17, and carries its payload from byte 24.
constexpr uint32_t kMarkerVideo = 0xBBBBBBBBu;
constexpr uint32_t kMarkerAudio = 0xCCCCCCCCu;
constexpr int kFrameHeadSize = 24;
constexpr int kChannelOffset = 16;
constexpr int kIFrameOffset = 17;

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// dynamic_cast gives null for a sender that is not a TPlay, and each routine then returns without
// a call.
TPlay* AsPlay(IPlay* sender) {
  return dynamic_cast<TPlay*>(sender);
}

template <class Call>
void Guarded(Call&& call) {
  try {
    call();
  } catch (...) {
    // A fault in the application's callback must not stop the receive thread.
    LogCaught({}, "application callback");
  }
}

}  // namespace

void TavEvent::Frame(IPlay* sender, const uint8_t* frame, int length, int flag) {
  TPlay* play = AsPlay(sender);
  if (!play || !frame || length < kFrameHeadSize) return;
  // The callbacks are copied into a local, so one consistent set is used for the whole call.
  const NetCallbacks cb = play->Callbacks();
  const uint32_t marker = LoadU32(frame);
  TOnNet_VideoData target = nullptr;
  // Any other marker drops the frame. Audio frames go to a callback of the same type as video.
  if (marker == kMarkerVideo)
    target = cb.video;
  else if (marker == kMarkerAudio)
    target = cb.audio;
  if (!target) return;
  // The callback takes a non-const pointer, so the constness of the payload is cast away. A frame
  // of 1024 bytes passes 1000 payload bytes.
  void* payload = const_cast<uint8_t*>(frame + kFrameHeadSize);
  Guarded([&] {
    target(payload, length - kFrameHeadSize, frame[kChannelOffset], frame[kIFrameOffset],
           cb.userCustom);
  });
}

void TavEvent::Alarm(IPlay* sender, int type, double when, int channel, int flag) {
  TPlay* play = AsPlay(sender);
  if (!play) return;
  const NetCallbacks cb = play->Callbacks();
  if (!cb.alarm) return;
  // The date-time value is turned into seconds before it reaches the callback.
  Guarded([&] { cb.alarm(type, DateTimeToSeconds(when), channel, cb.userCustom); });
}

void TavEvent::RenderAfter(IPlay* sender, KwDC* dc, int channel) {
  TPlay* play = AsPlay(sender);
  if (!play) return;
  const NetCallbacks cb = play->Callbacks();
  if (!cb.renderAfter) return;
  Guarded([&] { cb.renderAfter(dc, channel, cb.userCustom); });
}

void TavEvent::Install(IPlay& play) {
  play.OnFrame = &TavEvent::Frame;
  play.OnAlarm = &TavEvent::Alarm;
}

void TavEvent::SetCallbacks(TPlay& play, const NetCallbacks& cb) {
  play.SetCallbacks(cb);
  play.OnRenderAfter = cb.renderAfter ? &TavEvent::RenderAfter : nullptr;
}

}  // namespace kw::api
