// KwRec_ remote records: thin forwards to the record client (search, list rows,
// downloads) and to the remote player through its handle table.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "api/api_call.h"
#include "kwsdk/kwsdk.h"
#include "platform/file_util.h"
#include "platform/handle_table.h"
#include "play/play_lifetime.h"
#include "remote/rec_download.h"
#include "remote/rec_list_rows.h"
#include "remote/rec_player.h"
#include "remote/rec_search_once.h"

using kw::api::Byte;
namespace rm = kw::remote;

// FromC and ToC copy the C struct's raw bytes through the remote entry's reader and writer, so the
// struct must match that byte layout exactly in size and in the offsets of the fields read here;
// any difference fails the build.
static_assert(sizeof(TRecFileEntry) == rm::RecFileEntryLayout::kSize);
static_assert(offsetof(TRecFileEntry, StartTime) == rm::RecFileEntryLayout::kStartTime);
static_assert(offsetof(TRecFileEntry, FileSize) == rm::RecFileEntryLayout::kFileSize);
// KwRec_Search returns a failed RecStatus negated as its C result, so these enum values must equal
// the C status codes; for example kCannotConnect comes out as -Rec_CannotConnect.
static_assert(static_cast<int>(rm::RecStatus::kCannotConnect) == Rec_CannotConnect);
static_assert(static_cast<int>(rm::RecStatus::kCancelled) == Rec_Cancelled);

namespace {

// The struct's own bytes are read as a wire entry. The span always has the layout's full size,
// which the asserts above hold, and Read's result is taken directly.
rm::RecFileEntry FromC(const TRecFileEntry& e) {
  return *rm::RecFileEntry::Read(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&e), sizeof e));
}

// Writes the entry back over the caller's struct in the same byte layout, covering the whole
// struct.
void ToC(const rm::RecFileEntry& e, TRecFileEntry& out) {
  e.Write(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&out), sizeof out));
}

// Writes text with its NUL when it fits: its length; else "" (when there is room) and 0.
int PutText(const std::string& text, char* buf, int size) {
  // A null buffer or a size of 0 or less gets nothing written, and the result is 0.
  if (!buf || size <= 0) return 0;
  // The text fits only with room for its NUL. For "abc", size 4 copies 4 bytes and returns 3,
  // while size 3 leaves "" and returns 0, so 0 means either empty text or no room.
  if (text.size() + 1 > static_cast<std::size_t>(size)) {
    buf[0] = '\0';
    return 0;
  }
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

// The caller's cancel flag, written by another of its threads.
bool IsSet(int* flag) {
  // atomic_ref makes the read atomic, so another caller thread may store to the int while this
  // thread polls it. A null flag counts as not set.
  return flag && std::atomic_ref<int>(*flag).load() != 0;
}

// The port is cut to 16 bits here. Each caller first checks that it lies in 1..65535, so no value
// is truncated.
rm::RecServerLogin Login(const char* host, int port, const char* user, const char* psw,
                         const char* dev) {
  return {host, static_cast<uint16_t>(port), user, psw, dev};
}

// A single function-local table serves every remote player handle. It is built on first use.
kw::HandleTable<rm::RecPlayer>& PlayerHandles() {
  static kw::HandleTable<rm::RecPlayer> table;
  return table;
}

// The context always carries the handle and carries the device name when reading it succeeds. The
// function is noexcept, so building a log line for a failing call never throws in turn.
kw::LogContext PlayerContext(const rm::RecPlayer& p, int handle) noexcept {
  kw::LogContext c;
  c.handle = handle;
  try {
    c.device = p.Context().device;
  } catch (...) {
    c.device.clear();  // the line goes out with the handle only
  }
  return c;
}

// Looks the handle up in the player table and runs forward on the player under the "remote player"
// label, logging with PlayerContext. WithObject decides the result for a handle that is not in the
// table.
template <class F>
auto WithPlayer(int handle, F&& forward) {
  return kw::api::WithObject(PlayerHandles(), handle, "remote player", PlayerContext,
                             std::forward<F>(forward));
}

}  // namespace

extern "C" {

int KwRec_Search(const char* SvrIP, int SvrPort, const char* User, const char* Psw,
                 const char* DevIP, int Chl, int RecType, int FromTime, int ToTime,
                 TRecFileEntry* Entries, int MaxEntries, int* Total, int* Complete, int* IsCancel) {
  // Total and Complete are zeroed before any check, so every failure path, including a bad
  // argument or a failed search, leaves both at 0.
  if (Total) *Total = 0;
  if (Complete) *Complete = 0;
  // Any null text, a port outside 1..65535, a channel or type outside 0..255, a negative
  // MaxEntries, or a null Entries with MaxEntries above 0 is rejected as -Rec_BadText.
  if (!SvrIP || !User || !Psw || !DevIP || SvrPort <= 0 || SvrPort > 65535 || Chl < 0 ||
      Chl > 255 || RecType < 0 || RecType > 255 || MaxEntries < 0 || (MaxEntries > 0 && !Entries))
    return -Rec_BadText;
  return kw::api::Guarded("KwRec_Search", [&] {
    rm::RecSearchRequest req;
    req.devAddress = DevIP;
    req.channel = static_cast<uint8_t>(Chl);
    req.type = static_cast<uint8_t>(RecType);
    req.from = FromTime;
    req.to = ToTime;
    // The cancel lambda holds the caller's flag pointer, so SearchOnce can poll it while the
    // search is running.
    const rm::RecSearchResult r = rm::SearchOnce(Login(SvrIP, SvrPort, User, Psw, DevIP), req,
                                                 [IsCancel] { return IsSet(IsCancel); });
    // A failure returns the negated status before Total or Complete are written.
    if (r.status != rm::RecStatus::kOk) return -static_cast<int>(r.status);
    if (Total) *Total = r.total;
    if (Complete) *Complete = r.Complete() ? 1 : 0;
    // At most MaxEntries entries are copied, and the return is the number copied. Total may be
    // larger: a total of 120 with MaxEntries 50 returns 50 and sets Total to 120.
    int n = 0;
    for (const rm::RecFileEntry& e : r.entries) {
      if (n >= MaxEntries) break;
      ToC(e, Entries[n++]);
    }
    return n;
  });
}

// Column indexes texts in the order index, name, size, start, end, duration. A null entry or a
// column outside 0..5 writes "" and returns 0, without building a row.
int KwRec_GetRowText(const TRecFileEntry* Entry, int Number, int Column, char* Buf, int BufSize) {
  if (!Entry || Column < 0 || Column > 5) return PutText("", Buf, BufSize);
  return kw::api::Guarded("KwRec_GetRowText", [&] {
    const rm::RecListRow row = rm::RecListRowOf(FromC(*Entry), Number);
    const std::string* texts[] = {&row.index, &row.name, &row.size,
                                  &row.start, &row.end,  &row.duration};
    return PutText(*texts[Column], Buf, BufSize);
  });
}

int KwRec_GetDownloadFolder(char* Buf, int BufSize) {
  return kw::api::Guarded("KwRec_GetDownloadFolder", [&] {
    // The folder is created if needed before its path is given out. If it cannot be made, the
    // caller gets "" and 0 rather than a path that does not exist.
    const std::string dir = rm::DownloadFolder();
    if (!kw::EnsureFolder(dir)) return PutText("", Buf, BufSize);
    return PutText(dir, Buf, BufSize);
  });
}

int KwRec_GetLocalFileName(const char* ServerName, char* Buf, int BufSize) {
  if (!ServerName) return PutText("", Buf, BufSize);
  return kw::api::Guarded("KwRec_GetLocalFileName",
                          [&] { return PutText(rm::LocalFileName(ServerName), Buf, BufSize); });
}

int KwRec_Download(const char* SvrIP, int TftpPort, const char* DevIP, int HttpPort,
                   const TRecFileEntry* Entry, const char* LocalFile, TOnRec_Progress Progress,
                   int UserCustom, int* IsCancel, char* ErrorText, int ErrorSize) {
  // ErrorText is cleared first, so it is defined on every return. The results are 1 when done, -1
  // when cancelled, and 0 for bad arguments or a failed transfer.
  PutText("", ErrorText, ErrorSize);
  if (!SvrIP || !DevIP || !Entry || !LocalFile || !*LocalFile) return 0;
  return kw::api::Guarded("KwRec_Download", [&] {
    const rm::RecFileEntry e = FromC(*Entry);
    rm::DownloadRequest r;
    // DownloadsByHttp chooses the transport from the two addresses. TFTP uses TftpPort when it is
    // positive and rm::kTftpPort otherwise.
    const bool http = rm::DownloadsByHttp(SvrIP, DevIP);
    r.url = http ? rm::HttpUrl(DevIP, HttpPort, e.Name())
                 : rm::TftpUrl(SvrIP, TftpPort > 0 ? TftpPort : rm::kTftpPort, e.Name());
    r.localPath = LocalFile;
    r.expectedSize = e.size;
    // The caller's flag is read on every progress turn of the transfer (at least once
    // a second) and handed to the transfer as its own cancel.
    std::atomic<bool> cancel{IsSet(IsCancel)};
    r.cancel = &cancel;
    // The lambda refers to this frame's locals (cancel, IsCancel, Progress), so it is valid only
    // while Download runs inside this call.
    r.progress = [&](uint64_t bytes, uint64_t total) {
      if (IsSet(IsCancel)) cancel = true;
      if (Progress) Progress(bytes, total, UserCustom);
    };
    const rm::DownloadResult res = rm::Download(r);
    if (res.status == rm::DownloadStatus::kDone) return 1;
    if (res.status == rm::DownloadStatus::kCancelled) return -1;
    // An error too long for the buffer is cut rather than dropped. With ErrorSize 8 and a
    // 20-character error, the first 7 characters and a NUL are kept, where PutText alone would
    // write "".
    std::string why = res.error;
    if (ErrorText && ErrorSize > 0 && why.size() + 1 > static_cast<std::size_t>(ErrorSize))
      why.resize(static_cast<std::size_t>(ErrorSize) - 1);
    PutText(why, ErrorText, ErrorSize);
    return 0;
  });
}

unsigned char KwRec_PlayOpen(int* Handle, const char* SvrIP, int SvrPort, const char* User,
                             const char* Psw, const char* DevIP, const TRecFileEntry* Entry,
                             TOnRec_PlayProgress Progress, int UserCustom) {
  // The caller's handle is zeroed once it is known to be non-null, so every failed open leaves it
  // at 0.
  if (!Handle) return 0;
  *Handle = 0;
  if (!SvrIP || !User || !Psw || !DevIP || !Entry || SvrPort <= 0 || SvrPort > 65535) return 0;
  return kw::api::Guarded("KwRec_PlayOpen", [&] {
    rm::RecPlayerSettings s;
    s.server = Login(SvrIP, SvrPort, User, Psw, DevIP);
    s.entry = FromC(*Entry);
    rm::RecPlayer::ProgressFn progress;
    // The C callback and its user value are wrapped only when a callback is given. Otherwise
    // progress stays empty.
    if (Progress)
      progress = [Progress, UserCustom](int pos, int max) { Progress(pos, max, UserCustom); };
    std::shared_ptr<rm::RecPlayer> p = rm::RecPlayer::Create(std::move(s), progress, false);
    // No table owns the player while Add fails, so a result of 0 or less closes and releases it
    // here and returns 0.
    const int h = PlayerHandles().Add(p);
    if (h <= 0) {
      kw::CloseAndRelease(std::move(p));
      return Byte(false);
    }
    *Handle = h;
    return Byte(true);
  });
}

unsigned char KwRec_AddDspInfo(int Handle, TxDspInfo* PInfo) {
  return WithPlayer(Handle, [&](rm::RecPlayer& p) { return Byte(p.AddTarget(PInfo)); });
}

unsigned char KwRec_DelDspInfo(int Handle, TxDspInfo* PInfo) {
  return WithPlayer(Handle, [&](rm::RecPlayer& p) { return Byte(p.RemoveTarget(PInfo)); });
}

unsigned char KwRec_AudioMute(int Handle, int Value) {
  return WithPlayer(Handle, [&](rm::RecPlayer& p) {
    p.SetMute(Value != 0);
    return Byte(true);
  });
}

unsigned char KwRec_PlayCtrl(int Handle, int PlayCtrl) {
  return WithPlayer(Handle, [&](rm::RecPlayer& p) {
    // Only the seven listed PS_ codes act. Any other value returns 0 without touching the player.
    switch (PlayCtrl) {
      case PS_Play:
        p.Play();
        break;
      case PS_Pause:
        p.Pause();
        break;
      case PS_Stop:
        p.Stop();
        break;
      case PS_FastBackward:
        p.FastBackward();
        break;
      case PS_FastForward:
        p.FastForward();
        break;
      case PS_StepBackward:
        p.StepBackward();
        break;
      case PS_StepForward:
        p.StepForward();
        break;
      default:
        return Byte(false);
    }
    return Byte(true);
  });
}

unsigned char KwRec_BeginDrag(int Handle) {
  return WithPlayer(Handle, [](rm::RecPlayer& p) {
    p.BeginDrag();
    return Byte(true);
  });
}

unsigned char KwRec_DragTo(int Handle, int Pos) {
  return WithPlayer(Handle, [&](rm::RecPlayer& p) {
    p.DragTo(Pos);
    return Byte(true);
  });
}

unsigned char KwRec_EndDrag(int Handle) {
  return WithPlayer(Handle, [](rm::RecPlayer& p) {
    p.EndDrag();
    return Byte(true);
  });
}

unsigned char KwRec_GetPlayStatus(int Handle, TRecPlayStatus* Status) {
  // A null Status returns 0 before the handle is looked up.
  if (!Status) return 0;
  return WithPlayer(Handle, [&](rm::RecPlayer& p) {
    const rm::RecPlayerStatus s = p.Status();
    *Status = TRecPlayStatus{s.connected ? 1 : 0,
                             static_cast<int>(s.lastError),
                             s.position,
                             s.maximum,
                             s.speed,
                             s.lastCode,
                             s.width,
                             s.height,
                             s.frames,
                             s.videoFrames,
                             s.bytes};
    return Byte(true);
  });
}

unsigned char KwRec_PlayClose(int Handle) {
  // The handle dies first; a call already running keeps the player until it returns.
  std::shared_ptr<rm::RecPlayer> player = PlayerHandles().Remove(Handle);
  // An unknown or already closed handle returns 0.
  if (!player) return 0;
  // The context is taken before the player is moved into CloseAndRelease, because the player
  // cannot be read after that.
  const kw::LogContext context = PlayerContext(*player, Handle);
  // A throw from the close is caught and logged with the saved context. The call still returns 1,
  // since the handle is already gone from the table.
  kw::api::GuardedIn([&]() noexcept { return context; }, "KwRec_PlayClose",
                     [&] {
                       kw::CloseAndRelease(std::move(player));
                       return true;
                     });
  return 1;
}

}  // extern "C"
