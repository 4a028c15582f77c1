// TKwPlay: the watchdog tick (every tuning period on the event loop): the per-second
// byte counters move on, and a device silent for too long is reconnected.
#include "fama/kw_play.h"

namespace kw::fama {

void TKwPlay::OnTimer() {
  const int n = DevInfoChannels();
  for (int i = 0; i < n; ++i) chans_[i].bytesLast = chans_[i].bytesNow.exchange(0);
  if (!AutoReConn) return;
  if (++silentTicks_ <= tuning_.silenceLimit) return;
  silentTicks_ = 0;
  std::lock_guard lock(sessionMu_);
  DisConnLocked();
  // ReConnect plays again once connected; one play request is enough.
  ReConnect();
}

}  // namespace kw::fama
