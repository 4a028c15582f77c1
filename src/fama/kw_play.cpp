// TKwPlay: creation, closing, and the small per-object queries of family A.
#include "fama/kw_play.h"

#include "play/play_lifetime.h"

namespace kw::fama {

// Both connections are given the session's single abort flag, so one flag reaches the command and
// stream sockets alike.
TKwPlay::TKwPlay(int devType, int decodeThread, KwPlayTuning tuning)
    : LiveSession(devType, decodeThread, ChannelsOf(devType), tuning, "family-A session") {
  skt_cmd_.SetAbort(&abort_);
  skt_av_.SetAbort(&abort_);
}

// StartServices runs only after construction has finished, and destruction goes through
// LibraryDeleter.
std::shared_ptr<TKwPlay> TKwPlay::Create(int devType, int decodeThread, KwPlayTuning tuning) {
  std::shared_ptr<TKwPlay> play(new TKwPlay(devType, decodeThread, tuning),
                                LibraryDeleter<TKwPlay>{});
  play->StartServices();
  return play;
}

TKwPlay::~TKwPlay() {
  Close();
}

bool TKwPlay::IsAlarm(int chl) {
  // A chl of -1 asks whether any channel up to the DevInfo channel count is in alarm.
  if (chl == -1) {
    const int n = DevInfoChannels();
    for (int i = 0; i < n; ++i)
      if (alarms_[i]) return true;
    return false;
  }
  if (chl < 0 || chl >= static_cast<int>(alarms_.size())) return false;
  return alarms_[chl] != 0;
}

}  // namespace kw::fama
