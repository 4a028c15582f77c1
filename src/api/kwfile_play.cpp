// KwFile_ record file playback: thin forwards to the file player.
#include "api/api_call.h"
#include "kwsdk/kwsdk.h"
#include "platform/handle_table.h"
#include "play/play_lifetime.h"
#include "recfile/file_player.h"

using kw::api::Byte;
using kw::recfile::FilePlayer;

namespace {

// A function-local static, built on first use and shared by every KwFile_ entry point here.
kw::HandleTable<FilePlayer>& FileHandles() {
  static kw::HandleTable<FilePlayer> table;
  return table;
}

// noexcept because it runs inside the catch path: if FileName() throws, the log line keeps only
// the handle.
kw::LogContext FileContext(const FilePlayer& player, int handle) noexcept {
  kw::LogContext c;
  c.handle = handle;
  try {
    c.device = player.FileName();
  } catch (...) {
    c.device.clear();  // the line goes out with the handle only
  }
  return c;
}

// Each per-handle KwFile_ call goes through this, so a dead handle gives the lambda's zero and
// exceptions are logged with the file name.
template <class F>
auto WithFile(int handle, F&& forward) {
  return kw::api::WithObject(FileHandles(), handle, "file player", FileContext,
                             std::forward<F>(forward));
}

}  // namespace

extern "C" {

// A null Handle fails without writing; otherwise *Handle is zeroed first, so every failure below
// leaves 0 there.
unsigned char KwFile_Open(const char* FileName, int* Handle) {
  if (!Handle) return 0;
  *Handle = 0;
  if (!FileName) return 0;
  return kw::api::Guarded("KwFile_Open", [&] {
    // A null player means the file could not be opened; no handle is taken.
    std::shared_ptr<FilePlayer> player = FilePlayer::Open(FileName);
    if (!player) return Byte(false);
    const int h = FileHandles().Add(player);
    // Add giving zero or less means no handle was issued, so nothing else can reach the player; it
    // is closed and released here.
    if (h <= 0) {
      kw::CloseAndRelease(std::move(player));
      return Byte(false);
    }
    *Handle = h;
    return Byte(true);
  });
}

unsigned char KwFile_SetCallBack(int Handle, TOnFile_VideoData OnFile_VideoData,
                                 TOnFile_AudioData OnFile_AudioData,
                                 TOnFile_RenderAfter OnFile_RenderAfter, int UserCustom,
                                 int MsgHandle) {
  return WithFile(Handle, [&](FilePlayer& p) {
    // The five values are passed to SetCallbacks together as one record.
    p.SetCallbacks({OnFile_VideoData, OnFile_AudioData, OnFile_RenderAfter, UserCustom, MsgHandle});
    return Byte(true);
  });
}

unsigned char KwFile_AddDspInfo(int Handle, TxDspInfo* PInfo) {
  // The result is AddTarget's; PInfo is passed on as given.
  return WithFile(Handle, [&](FilePlayer& p) { return Byte(p.AddTarget(PInfo)); });
}

unsigned char KwFile_DelDspInfo(int Handle, TxDspInfo* PInfo) {
  return WithFile(Handle, [&](FilePlayer& p) { return Byte(p.RemoveTarget(PInfo)); });
}

unsigned char KwFile_AudioMute(int Handle, int Value) {
  return WithFile(Handle, [&](FilePlayer& p) {
    // Any non-zero Value mutes.
    p.SetMute(Value != 0);
    return Byte(true);
  });
}

unsigned char KwFile_PlayCtrl(int Handle, int PlayCtrl, int Speed, int Pos) {
  return WithFile(Handle, [&](FilePlayer& p) {
    // For a live handle this reports 1 whatever the command, speed or position.
    p.PlayCtrl(PlayCtrl, Speed, Pos);
    return Byte(true);
  });
}

int KwFile_GetPlayState(int Handle) {
  // A dead handle also gives 0, which cannot be told apart from a state whose value is 0.
  return WithFile(Handle, [](FilePlayer& p) { return p.State(); });
}

unsigned char KwFile_Close(int Handle) {
  // The handle dies first; a call already running keeps the player until it returns.
  std::shared_ptr<FilePlayer> player = FileHandles().Remove(Handle);
  // Remove takes the player out of the table; null means the handle was never issued or is already
  // closed, and gives 0.
  if (!player) return 0;
  // The context is built before CloseAndRelease runs, so a failure log does not read the player
  // while it is being released.
  const kw::LogContext context = FileContext(*player, Handle);
  kw::api::GuardedIn([&]() noexcept { return context; }, "KwFile_Close",
                     [&] {
                       kw::CloseAndRelease(std::move(player));
                       return true;
                     });
  // 1 once the handle is gone, even when closing threw.
  return 1;
}

unsigned char KwFile_SetExactStep(int Handle, unsigned char On) {
  return WithFile(Handle, [&](FilePlayer& p) {
    // Any non-zero On turns exact stepping on.
    p.SetExactStep(On != 0);
    return Byte(true);
  });
}

}  // extern "C"
