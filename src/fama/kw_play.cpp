// TKwPlay: creation, closing, and the small per-object queries.
#include "fama/kw_play.h"

#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "platform/event_loop.h"
#include "platform/library_thread.h"
#include "platform/window_table.h"
#include "play/play_handles.h"
#include "play/play_lifetime.h"
#include "stream/le_bytes.h"

namespace kw::fama {

TKwPlay::TKwPlay(int devType, int decodeThread, KwPlayTuning tuning)
    : TPlay(devType, decodeThread),
      channels_(ChannelsOf(devType)),
      tuning_(tuning),
      media_(*this, channels_, decodeThread == 1),
      captions_(static_cast<std::size_t>(channels_), std::vector<media::TTextParam>(4)),
      worker_("family-A session") {
  ConnTimeOut = 5000;
  AutoReConn = true;
  AudioPlayMask = 1;
  IsConnect = false;
  IsPlay = false;
  skt_cmd_.SetAbort(&abort_);
  skt_av_.SetAbort(&abort_);
  for (int i = 0; i < channels_; ++i) {
    auto& channel = media_.Channel(i);
    auto recorder = std::make_shared<recfile::ChannelRecorder>(&channel.Cache());
    recorder->SetOptionsSource([this] { return NormalRecordOptions(); });
    channel.SetRecorder(recorder);
    recorders_.push_back(std::move(recorder));
  }
  Wnd = CreateWindow(
      0, 0, [this](int, unsigned msg, int wParam, int lParam) { WndProc(msg, wParam, lParam); });
}

std::shared_ptr<TKwPlay> TKwPlay::Create(int devType, int decodeThread, KwPlayTuning tuning) {
  std::shared_ptr<TKwPlay> play(new TKwPlay(devType, decodeThread, tuning),
                                LibraryDeleter<TKwPlay>{});
  play->StartServices();
  return play;
}

void TKwPlay::StartServices() {
  media_.Start();
  std::weak_ptr<TKwPlay> weak = weak_from_this();
  timerId_ = EventLoop::Instance().AddTimer(tuning_.watchdogPeriod, [weak] {
    if (auto self = weak.lock()) self->OnTimer();
  });
}

void TKwPlay::BeginClose() {
  closing_ = true;
  ++generation_;  // units still in flight are ignored
  InterruptConnects();
}

void TKwPlay::Close() {
  BeginClose();
  // The watchdog first, so nothing reconnects while the object goes away; then the
  // worker, whose connect (if any) was just interrupted.
  EventLoop::Instance().RemoveTimer(timerId_);
  worker_.Stop();
  {
    std::lock_guard lock(sessionMu_);
    DisConnLocked();
  }
  // The receive threads are joined; the decode threads go next.
  media_.Stop();
  media_.Sound().SetActive(false);
  if (const int wnd = Wnd.exchange(0)) DestroyWindow(wnd);
}

TKwPlay::~TKwPlay() {
  Close();
}

LogContext TKwPlay::Context() const {
  return DeviceContext(SvrIP.Get(), DataPort.load(), PlayHandle());
}

bool TKwPlay::OnOwnThread() const {
  return OnOwnerThread(OwnerKey()) || worker_.OnWorkerThread();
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
  return media_.Channel(chl).BytesLastSecond() / 1000;
}

int TKwPlay::GetTotalRate() {
  // Added up in 16 bits, as the rate always was.
  uint16_t sum = 0;
  for (int i = 0; i < channels_; ++i)
    sum = static_cast<uint16_t>(sum + media_.Channel(i).BytesLastSecond() / 1000);
  return sum;
}

void TKwPlay::SetDecodeStyle(uint8_t style) {
  DecodeStyle = style;
  for (int i = 0; i < channels_; ++i) media_.Channel(i).SetDecodeStyle(style);
}

}  // namespace kw::fama
