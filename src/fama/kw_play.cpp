// TKwPlay: creation, destruction and the small per-object queries.
#include "fama/kw_play.h"

#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "platform/event_loop.h"
#include "platform/window_table.h"
#include "play/play_handles.h"
#include "stream/le_bytes.h"

namespace kw::fama {

TKwPlay::TKwPlay(int devType, int decodeThread, KwPlayTuning tuning)
    : TPlay(devType, decodeThread),
      channels_(ChannelsOf(devType)),
      tuning_(tuning),
      chans_(std::make_unique<Channel[]>(static_cast<std::size_t>(channels_))) {
  ConnTimeOut = 5000;
  AutoReConn = true;
  AudioPlayMask = 1;
  IsConnect = false;
  IsPlay = false;
  if (DecodeThread == 1) {
    for (int i = 0; i < channels_; ++i) {
      chans_[i].queue = std::make_unique<media::TDataQueue>();
      chans_[i].queue->SetCapacity(media::TDataQueue::kDecodeQueueBytes);
    }
  }
  Wnd = CreateWindow(
      0, 0, [this](int, unsigned msg, int wParam, int lParam) { WndProc(msg, wParam, lParam); });
}

std::shared_ptr<TKwPlay> TKwPlay::Create(int devType, int decodeThread, KwPlayTuning tuning) {
  std::shared_ptr<TKwPlay> play(new TKwPlay(devType, decodeThread, tuning));
  play->StartServices();
  return play;
}

void TKwPlay::StartServices() {
  if (DecodeThread == 1) {
    for (int i = 0; i < channels_; ++i)
      chans_[i].decodeThread = std::jthread([this, i](std::stop_token st) { DecodeLoop(st, i); });
  }
  std::weak_ptr<TKwPlay> weak = weak_from_this();
  timerId_ = EventLoop::Instance().AddTimer(tuning_.watchdogPeriod, [weak] {
    if (auto self = weak.lock()) self->OnTimer();
  });
}

TKwPlay::~TKwPlay() {
  // The watchdog first, so nothing reconnects while the object goes away.
  EventLoop::Instance().RemoveTimer(timerId_);
  for (int i = 0; i < channels_; ++i) {
    if (chans_[i].decodeThread.joinable()) {
      chans_[i].decodeThread.request_stop();
      chans_[i].decodeThread.join();
    }
  }
  // Both receive threads end (joined) before the media they feed is freed.
  skt_cmd_.DisConnect();
  skt_av_.DisConnect();
  wave_.SetActive(false);
  DestroyWindow(Wnd);
  Wnd = 0;
}

int TKwPlay::DevInfoChannels() const {
  std::array<uint8_t, 4> n{};
  CfgImage.Read(rec::ImageOffset(rec::RecordId::DevInfo) + rec::DevInfo::kChannels, n);
  const int32_t count = stream::LoadLE<int32_t>(n, 0);
  return std::clamp(count, 0, channels_);
}

int TKwPlay::PlayHandle() const {
  return PlayHandles().HandleOf(this);
}

bool TKwPlay::IsAlarm(int chl) {
  if (chl == -1) {
    const int n = DevInfoChannels();
    for (int i = 0; i < n; ++i)
      if (alarms_[i]) return true;
    return false;
  }
  if (chl < 0 || chl >= static_cast<int>(alarms_.size())) return false;
  return alarms_[chl] != 0;
}

int TKwPlay::GetChlRate(int chl) {
  if (chl < 0 || chl >= channels_) return 0;
  return chans_[chl].bytesLast / 1000;
}

int TKwPlay::GetTotalRate() {
  // Added up in 16 bits, as the rate always was.
  uint16_t sum = 0;
  for (int i = 0; i < channels_; ++i) sum = static_cast<uint16_t>(sum + chans_[i].bytesLast / 1000);
  return sum;
}

void TKwPlay::SetDecodeStyle(uint8_t style) {
  DecodeStyle = style;
  for (int i = 0; i < channels_; ++i) {
    std::lock_guard lock(chans_[i].mediaMu);
    chans_[i].decoder.SetDecodeStyle(style);
  }
}

}  // namespace kw::fama
