// KwMgr_ management server client: thin forwards to TCSktVS through the handle table,
// and the TSvrCfg record functions.
#include <memory>

#include "api/api_call.h"
#include "kwsdk/kwsdk.h"
#include "platform/handle_table.h"
#include "play/play_lifetime.h"
#include "remote/mgr_client.h"
#include "remote/svr_cfg.h"

using kw::api::Byte;
using kw::remote::TCSktVS;

namespace {

// A function-local static, built on first use and shared by every KwMgr_ entry point here.
kw::HandleTable<TCSktVS>& MgrHandles() {
  static kw::HandleTable<TCSktVS> table;
  return table;
}

// The client gives nothing for the log line, so only the handle is named.
kw::LogContext MgrContext(const TCSktVS&, int handle) noexcept {
  kw::LogContext c;
  c.handle = handle;
  return c;
}

template <class F>
auto WithMgr(int handle, F&& forward) {
  return kw::api::WithObject(MgrHandles(), handle, "management client", MgrContext,
                             std::forward<F>(forward));
}

}  // namespace

extern "C" {

// A null Handle fails without writing; otherwise *Handle is cleared first, so every failure leaves
// 0.
unsigned char KwMgr_Init(int* Handle, TOnMgr_SvrCfg CallBack, int UserCustom) {
  if (!Handle) return 0;
  *Handle = 0;
  return kw::api::Guarded("KwMgr_Init", [&] {
    // The library's deleter is bound to the pointer, so whichever holder drops the last reference
    // destroys the client through it.
    std::shared_ptr<TCSktVS> client(new TCSktVS(CallBack, UserCustom),
                                    kw::LibraryDeleter<TCSktVS>{});
    const int h = MgrHandles().Add(client);
    // Add giving zero or less means no handle was issued and no caller can reach the client, so it
    // is closed and released here.
    if (h <= 0) {
      kw::CloseAndRelease(std::move(client));
      return Byte(false);
    }
    *Handle = h;
    return Byte(true);
  });
}

int KwMgr_Free(int Handle) {
  // The handle dies first; a call already running keeps the client until it returns.
  std::shared_ptr<TCSktVS> client = MgrHandles().Remove(Handle);
  // Null from Remove means an unknown or already freed handle, which gives 0.
  if (!client) return 0;
  kw::api::GuardedIn([&]() noexcept { return MgrContext(*client, Handle); }, "KwMgr_Free",
                     [&] {
                       kw::CloseAndRelease(std::move(client));
                       return true;
                     });
  // 1 once the handle is gone, even when closing threw.
  return 1;
}

int KwMgr_Connect(int Handle, const char* UserName, const char* Password, const char* Host,
                  int Port, int ClientId) {
  // Null strings fail before the handle is looked up, so the client is never reached with them.
  if (!UserName || !Password || !Host) return 0;
  return WithMgr(Handle, [&](TCSktVS& c) {
    // A dead handle and a failed connect both give 0.
    return c.Connect(UserName, Password, Host, Port, ClientId) ? 1 : 0;
  });
}

int KwMgr_IsConn(int Handle) {
  // A dead handle gives 0, the same as not connected.
  return WithMgr(Handle, [](TCSktVS& c) { return c.IsConn() ? 1 : 0; });
}

int KwMgr_GetCfg(int Handle) {
  // A dead handle gives 0, the same as a failed request.
  return WithMgr(Handle, [](TCSktVS& c) { return c.GetCfg() ? 1 : 0; });
}

unsigned char KwMgr_SendPkt(int Handle, const void* Buf, int Len) {
  // A null buffer or non-positive Len fails without touching the client; past this check Len is
  // positive, so the size_t conversion keeps its value.
  if (!Buf || Len <= 0) return 0;
  return WithMgr(Handle, [&](TCSktVS& c) {
    return Byte(c.SendPkt(
        std::span<const uint8_t>(static_cast<const uint8_t*>(Buf), static_cast<std::size_t>(Len))));
  });
}

int KwMgr_CopySvrCfg(TSvrCfg* Dst, const TSvrCfg* Src) {
  if (!Dst || !Src) return 0;
  // Needs no handle; a false result from CopySvrCfg and any exception both give 0.
  return kw::api::Guarded("KwMgr_CopySvrCfg",
                          [&] { return kw::remote::CopySvrCfg(*Dst, *Src) ? 1 : 0; });
}

int KwMgr_GetSvrCfgSize(const TSvrCfg* Cfg) {
  // A null record has size 0.
  return Cfg ? kw::remote::SvrCfgSize(*Cfg) : 0;
}

unsigned char KwMgr_FreeSvrCfg(TSvrCfg* Cfg) {
  if (!Cfg) return 0;
  // The outcome of FreeSvrCfg is not read; a non-null record always gives 1.
  kw::remote::FreeSvrCfg(*Cfg);
  return 1;
}

}  // extern "C"
