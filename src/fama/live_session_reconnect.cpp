// LiveSession: the watchdog, the handling of a lost connection and the automatic
// reconnects, the last two on the session's worker so that neither the caller nor the
// event loop waits for a device.
#include <algorithm>

#include "fama/live_session.h"
#include "platform/library_thread.h"
#include "platform/log.h"

namespace kw::fama {

void LiveSession::OnConnectionLost(uint64_t generation) {
  const char* told = nullptr;  // logged once the session lock is released
  {
    std::lock_guard lock(sessionMu_);
    // A loss reported by a session that has since been replaced is old news.
    if (generation != generation_) return;
    const bool again = AutoReConn && !closing_;
    if (!closing_)
      told = again ? "connection lost: the device closed or reset it; reconnecting"
                   : "connection lost: the device closed or reset it";
    // Recordings pause while a reconnect will follow, and end when none will.
    DisConnLocked(again ? Recordings::kSuspend : Recordings::kStop);
    // The state first: whoever sees the new count sees the state that goes with it.
    if (again) ConnState = static_cast<int>(ConnectionState::Reconnecting);
    ++ConnLosses;
    const int n = DevInfoChannels();
    for (int i = 0; i < n; ++i) media_.Channel(i).ClearRates();
  }
  if (told) Log(LogLevel::Warning, Context(), told);
  // The library saw the connection go: reconnect now rather than after the silence.
  if (AutoReConn && !closing_) QueueReconnect(std::chrono::milliseconds(0), 0);
}

void LiveSession::OnTimer() {
  const int n = DevInfoChannels();
  for (int i = 0; i < n; ++i) media_.Channel(i).TickRates();
  OnTick();
  if (!AutoReConn) return;
  if (++silentTicks_ <= tuning_.silenceLimit) return;
  silentTicks_ = 0;
  // Told once for a session that was up; one that is down says why at each attempt.
  if (IsConnect) {
    const auto silence = tuning_.watchdogPeriod * tuning_.silenceLimit;
    Log(LogLevel::Warning, Context(),
        LogText({"no data from the device for ", LogNumber(silence.count()), " ms: reconnecting"}));
  }
  QueueReconnect(std::chrono::milliseconds(0), 0);
}

std::chrono::milliseconds LiveSession::Backoff(int attempt) const {
  const auto cap = tuning_.watchdogPeriod * tuning_.silenceLimit;
  auto wait = tuning_.reconnectBackoff;
  for (int i = 0; i < attempt && wait < cap; ++i) wait *= 2;
  return std::min(wait, cap);
}

void LiveSession::QueueReconnect(std::chrono::milliseconds delay, int attempt) {
  if (reconnectQueued_.exchange(true)) return;  // one is due already
  const uint64_t ticket = reconnectTicket_;
  worker_.PostAfter(delay, [this, ticket, attempt] {
    reconnectQueued_ = false;
    AutoReconnect(ticket, attempt);
  });
}

void LiveSession::AutoReconnect(uint64_t ticket, int attempt) {
  const uint64_t epoch = abortEpoch_;
  bool connected = false;
  std::string failure;
  {
    std::lock_guard lock(sessionMu_);
    // Announced before the flag is read: SetAutoReConn(0) stores the flag before it
    // looks here, so one of the two always sees the other.
    autoReconnecting_ = true;
    if (!AutoReConn || closing_ || ticket != reconnectTicket_) {
      autoReconnecting_ = false;
      return;
    }
    // A session that was up and went silent counts as lost from here.
    const bool wasUp = ConnState.exchange(static_cast<int>(ConnectionState::Reconnecting)) ==
                       static_cast<int>(ConnectionState::Connected);
    if (wasUp) ++ConnLosses;
    DisConnLocked(Recordings::kSuspend);
    connected = ConnectLocked(epoch, &failure);
    if (connected) PlayLocked();
    autoReconnecting_ = false;
  }
  // Logged with the session lock released: the log receiver is the application's.
  if (connected) Log(LogLevel::Info, Context(), "reconnected");
  LogConnectFailure(failure);
  if (!connected && AutoReConn && !closing_ && ticket == reconnectTicket_) {
    const auto wait = Backoff(attempt);
    Log(LogLevel::Info, Context(),
        LogText({"reconnect: next attempt in ", LogNumber(wait.count()), " ms"}));
    QueueReconnect(wait, attempt + 1);
  }
}

void LiveSession::SetAutoReConn(bool on) {
  AutoReConn = on;
  if (on) return;
  int reconnecting = static_cast<int>(ConnectionState::Reconnecting);
  ConnState.compare_exchange_strong(reconnecting, static_cast<int>(ConnectionState::Down));
  // Voids every queued reconnect and interrupts one under way.
  ++reconnectTicket_;
  if (!autoReconnecting_) return;
  ++abortEpoch_;
  abort_.Signal();
  // The interrupted reconnect ends within moments; wait for it where that is safe.
  if (!OnLibraryThread()) {
    const std::lock_guard lock(sessionMu_);
  }
}

}  // namespace kw::fama
