// KwNet_ session life cycle: thin forwards to the play object.
#include "api/api_call.h"
#include "api/net_events.h"
#include "api/play_families.h"
#include "kwsdk/kwsdk.h"
#include "play/play_lifetime.h"
#include "play/play_status.h"

using kw::TPlay;
using kw::api::Byte;
using kw::api::WithPlay;

namespace {
// A null C string becomes an empty std::string, so the connection settings never hold a null.
std::string Text(const char* s) {
  return s ? std::string(s) : std::string();
}
}  // namespace

extern "C" {

unsigned char KwNet_Init(int* Handle, int DevType, int DecodeThread) {
  if (!Handle) return 0;
  *Handle = 0;
  try {
    // CreatePlay picks the object for DevType; null means none was made and gives 0 with no
    // handle.
    std::shared_ptr<TPlay> play = kw::api::CreatePlay(DevType, DecodeThread);
    if (!play) return 0;
    // Event hooks go in before the object gets a handle, so no caller can reach it without them.
    kw::api::TavEvent::Install(*play);
    *Handle = kw::PlayHandles().Add(std::move(play));
  } catch (...) {
    // The catch covers CreatePlay, Install and Add; *Handle is reset because the assignment may
    // not have run.
    kw::LogCaught({}, kw::LogText({"KwNet_Init of device type ", kw::LogNumber(DevType)}));
    *Handle = 0;
  }
  // Success is judged by the handle itself, so Add giving zero or less yields 0.
  return Byte(*Handle > 0);
}

unsigned char KwNet_SetCallBack(int Handle, TOnNet_VideoData OnNet_VideoData,
                                TOnNet_AudioData OnNet_AudioData, TOnNet_Alarm OnNet_Alarm,
                                TOnNet_RenderAfter OnNet_RenderAfter, int UserCustom) {
  return WithPlay(Handle, [&](TPlay& p) {
    // The callbacks go to the TavEvent hooks installed on the object in KwNet_Init.
    kw::api::TavEvent::SetCallbacks(
        p, {OnNet_VideoData, OnNet_AudioData, OnNet_Alarm, OnNet_RenderAfter, UserCustom});
    return Byte(true);
  });
}

unsigned char KwNet_Connect(int Handle, const char* UserName, const char* Password,
                            const char* SvrIP, const char* DevIP, int DataPort, int ConnTimeOut) {
  return WithPlay(Handle, [&](TPlay& p) {
    // Each connect clears the lose-frame recording flag before the settings are replaced.
    p.LoseFrameRec = false;
    // All six settings are stored as one record before Connect runs, so Connect uses these values.
    p.SetConnSettings(
        {Text(UserName), Text(Password), Text(SvrIP), Text(DevIP), DataPort, ConnTimeOut});
    return Byte(p.Connect());
  });
}

unsigned char KwNet_DisConn(int Handle) {
  return WithPlay(Handle, [](TPlay& p) { return Byte(p.DisConn()); });
}

unsigned char KwNet_SetAutoReConn(int Handle, unsigned char ReConn) {
  return WithPlay(Handle, [&](TPlay& p) {
    p.SetAutoReConn(ReConn != 0);
    return Byte(true);
  });
}

unsigned char KwNet_Play(int Handle, unsigned VideoChlMask, unsigned AudioChlMask,
                         unsigned SubVideoChlMask) {
  return WithPlay(Handle, [&](TPlay& p) {
    // The three masks are stored before Play runs, so Play sees them.
    p.VideoChlMask = VideoChlMask;
    p.AudioChlMask = AudioChlMask;
    p.SubVideoChlMask = SubVideoChlMask;
    return Byte(p.Play());
  });
}

unsigned char KwNet_Stop(int Handle) {
  return WithPlay(Handle, [](TPlay& p) { return Byte(p.Stop()); });
}

unsigned char KwNet_IsConnect(int Handle) {
  return WithPlay(Handle, [](TPlay& p) { return Byte(p.IsConnect); });
}

int KwNet_GetLastError(int Handle) {
  // LastError is returned unconverted, so the public codes must match the play layer's enum
  // values.
  static_assert(KW_ERR_FAILED == static_cast<int>(kw::PlayError::Failed));
  static_assert(KW_ERR_NO_RIGHTS == static_cast<int>(kw::PlayError::NoRights));
  // Checked first so a dead handle reports KW_ERR_BAD_HANDLE rather than WithPlay's 0.
  if (!kw::PlayHandles().Find(Handle)) return KW_ERR_BAD_HANDLE;
  return WithPlay(Handle, [](TPlay& p) { return p.LastError.load(); });
}

int KwNet_GetConnState(int Handle, int* Losses) {
  static_assert(KW_CONN_RECONNECTING == static_cast<int>(kw::ConnectionState::Reconnecting));
  // -1 marks a dead handle; Losses is then left untouched.
  if (!kw::PlayHandles().Find(Handle)) return -1;
  return WithPlay(Handle, [&](TPlay& p) {
    // Losses is optional.
    if (Losses) *Losses = p.ConnLosses.load();
    return p.ConnState.load();
  });
}

unsigned char KwNet_IsPlay(int Handle) {
  return WithPlay(Handle, [](TPlay& p) { return Byte(p.IsPlay); });
}

unsigned char KwNet_Free(int Handle) {
  // The handle dies first, so no new call reaches the object while it winds down; a
  // call already running keeps the object alive until it returns.
  std::shared_ptr<TPlay> play = kw::PlayHandles().Remove(Handle);
  if (!play) return 0;
  // The context is captured before FreePlay, so a failure log does not read a play object being
  // released.
  const kw::LogContext context = kw::api::PlayContext(*play, Handle);
  kw::api::GuardedIn([&]() noexcept { return context; }, "KwNet_Free",
                     [&] {
                       kw::FreePlay(std::move(play));
                       return true;
                     });
  // 1 once the handle is gone, even when freeing threw.
  return 1;
}

unsigned char KwNet_Debug(int Handle) {
  // A dead handle gives 0, the same as a false Debug result.
  return WithPlay(Handle, [](TPlay& p) { return Byte(p.Debug()); });
}

// Needs no handle; the text is a compile-time constant, so the caller must not free it.
const char* Kw_GetVersion(void) {
  return KWSDK_VERSION_TEXT;
}

}  // extern "C"
