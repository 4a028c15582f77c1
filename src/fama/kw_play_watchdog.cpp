// TKwPlay: the watchdog tick (every tuning period on the event loop): the per-second
// byte counters move on, and a device silent for too long gets a reconnect queued on
// the session's worker.
#include "fama/kw_play.h"
#include "platform/log.h"

namespace kw::fama {

void TKwPlay::OnTimer() {
  const int n = DevInfoChannels();
  for (int i = 0; i < n; ++i) media_.Channel(i).TickRates();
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

}  // namespace kw::fama
