// LiveSession: creation, closing, connect, play, stop, disconnect, reconnect on
// request, snapshots and the small per-object queries.
#include "fama/live_session.h"

#include <algorithm>
#include <filesystem>

#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "platform/datetime.h"
#include "platform/event_loop.h"
#include "platform/file_util.h"
#include "platform/lib_clock.h"
#include "platform/library_thread.h"
#include "platform/log.h"
#include "platform/window_table.h"
#include "play/play_handles.h"
#include "stream/le_bytes.h"

namespace kw::fama {
namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string SnapshotName(const std::string& folder, int chl) {
  const auto t = DateTimeToCalendar(LibNow()).value_or(CalendarTime{});
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d_%03d_%d.jpg", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond, chl);
  return folder + name;
}

}  // namespace

LiveSession::LiveSession(int devType, int decodeThread, int channels, KwPlayTuning tuning,
                         const char* workerName)
    : TPlay(devType, decodeThread),
      channels_(channels),
      tuning_(tuning),
      media_(*this, channels_, decodeThread == 1),
      worker_(workerName),
      captions_(static_cast<std::size_t>(channels_), std::vector<media::TTextParam>(4)) {
  ConnTimeOut = 5000;
  AutoReConn = true;
  AudioPlayMask = 1;
  IsConnect = false;
  IsPlay = false;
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

// The family's destructor closes (its connections must still exist for that).
LiveSession::~LiveSession() = default;

void LiveSession::StartServices() {
  media_.Start();
  std::weak_ptr<LiveSession> weak = weak_from_this();
  timerId_ = EventLoop::Instance().AddTimer(tuning_.watchdogPeriod, [weak] {
    if (auto self = weak.lock()) self->OnTimer();
  });
}

void LiveSession::BeginClose() {
  closing_ = true;
  ++generation_;  // frames still in flight are ignored
  InterruptConnects();
}

void LiveSession::Close() {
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

LogContext LiveSession::Context() const {
  return DeviceContext(SvrIP.Get(), DataPort.load(), PlayHandle());
}

bool LiveSession::OnOwnThread() const {
  return OnOwnerThread(OwnerKey()) || worker_.OnWorkerThread();
}

int LiveSession::DevInfoChannels() const {
  std::array<uint8_t, 4> n{};
  CfgImage.Read(rec::ImageOffset(rec::RecordId::DevInfo) + rec::DevInfo::kChannels, n);
  const int32_t count = stream::LoadLE<int32_t>(n, 0);
  return std::clamp(count, 0, channels_);
}

int LiveSession::PlayHandle() const {
  return PlayHandles().HandleOf(this);
}

int LiveSession::GetChlRate(int chl) {
  if (chl < 0 || chl >= channels_) return 0;
  return media_.Channel(chl).BytesLastSecond() / 1000;
}

int LiveSession::GetTotalRate() {
  // Added up in 16 bits, as the rate always was.
  uint16_t sum = 0;
  for (int i = 0; i < channels_; ++i)
    sum = static_cast<uint16_t>(sum + media_.Channel(i).BytesLastSecond() / 1000);
  return sum;
}

void LiveSession::SetDecodeStyle(uint8_t style) {
  DecodeStyle = style;
  for (int i = 0; i < channels_; ++i) media_.Channel(i).SetDecodeStyle(style);
}

void LiveSession::WndProc(unsigned msg, int, int) {
  if (msg != kMsgDisplayChange) return;
  // The renderers are built anew for the new display; a picture being drawn keeps its
  // old renderer until it is done.
  for (int i = 0; i < channels_; ++i) media_.Channel(i).RebuildRenderer();
}

bool LiveSession::SaveToJpg(int chl, const std::string& fileName) {
  if (chl < 0 || chl >= channels_) return false;
  if (snapshotBusy_.exchange(true)) return false;
  struct ClearBusy {
    std::atomic<bool>& busy;
    ~ClearBusy() { busy = false; }
  } clear{snapshotBusy_};

  std::string base = Path_Snapshot.Get();
  if (base.empty()) {
    base = HostDrive() + "/Snapshot/";
    Path_Snapshot.Set(base);
  }
  const std::string folder =
      WithSlash(base) + DevIP.Get() + "_" + std::to_string(DataPort.load()) + "/";
  EnsureFolder(folder);
  const std::string name = fileName.empty() ? SnapshotName(folder, chl) : fileName;
  std::error_code ec;
  // An existing snapshot is never overwritten.
  if (std::filesystem::exists(name, ec)) return false;
  int w = 0, h = 0;
  SnapshotSize(chl, &w, &h);
  return media_.Channel(chl).SaveToJpg(name, w, h);
}

void LiveSession::ReportLoss(uint64_t gen) {
  // Handled on the worker: disconnecting joins the very thread that noticed the loss.
  worker_.Post([this, gen] { OnConnectionLost(gen); });
}

bool LiveSession::Connect() {
  // A connect first stops the receive threads it replaces, so it cannot run on one
  // of them.
  if (OnOwnThread()) {
    Log(LogLevel::Warning, Context(), "connect refused on the session's own thread");
    return false;
  }
  const uint64_t epoch = abortEpoch_;
  std::string failure;
  bool connected = false;
  {
    std::lock_guard lock(sessionMu_);
    ConnState = static_cast<int>(ConnectionState::Connecting);
    connected = ConnectLocked(epoch, &failure);
    if (!connected) ConnState = static_cast<int>(ConnectionState::Down);
  }
  LogConnectFailure(failure);
  return connected;
}

void LiveSession::LogConnectFailure(const std::string& failure) const {
  if (!failure.empty()) Log(LogLevel::Warning, Context(), "connect failed: " + failure);
}

bool LiveSession::ConnectLocked(uint64_t abortEpoch, std::string* failure) {
  // A disconnect or free after the connect was asked for interrupts it: either it
  // came before this check, or its signal reaches the blocking steps below.
  abort_.Clear();
  if (closing_ || abortEpoch_ != abortEpoch) return false;
  PostToAppWindow(kNoticeConnecting, PlayHandle(), 0);
  silentTicks_ = 0;
  IsConnect = false;
  const ConnSettings settings = Settings();
  LastError = static_cast<int>(PlayError::BadArgument);
  if (settings.dataPort <= 0 || settings.dataPort > 0xFFFF) return false;
  LastError = static_cast<int>(PlayError::Failed);
  // A connect that cannot finish closes what it opened and says why, unless it was
  // interrupted on purpose.
  auto fail = [&](const std::string& why) {
    CloseLinks();
    if (!closing_ && abortEpoch_ == abortEpoch) *failure = why;
    return false;
  };
  // A connect always starts afresh: connections still open from before are closed
  // (and their receive threads joined), so the configuration is read before any
  // receive thread runs.
  ++generation_;
  CloseLinks();
  std::string why;
  if (!OpenLinks(settings, &why)) return fail(why);

  const int n = DevInfoChannels();
  for (int i = 0; i < n; ++i) media_.Channel(i).ResetCache(Rec_AlmPrevTimeLen);
  if (!StartReceiving(++generation_)) {
    LastError = static_cast<int>(PlayError::Failed);
    return fail("the receive threads could not start");
  }
  IsConnect = true;
  LastError = static_cast<int>(PlayError::None);
  ConnState = static_cast<int>(ConnectionState::Connected);
  PostToAppWindow(kNoticeConnected, PlayHandle(), 0);
  return true;
}

bool LiveSession::Play() {
  return PlayLocked();
}

bool LiveSession::Stop() {
  return StopLocked();
}

bool LiveSession::StopLocked() {
  // The device keeps sending; only recording ends and the flag drops.
  StopNmlRec(-1);
  StopAlmRec(-1);
  IsPlay = false;
  return true;
}

uint64_t LiveSession::InterruptConnects() {
  ++reconnectTicket_;
  const uint64_t epoch = ++abortEpoch_;
  abort_.Signal();
  return epoch;
}

bool LiveSession::DisConn() {
  InterruptConnects();
  if (OnLibraryThread()) return DisConnSoon();
  std::lock_guard lock(sessionMu_);
  return DisConnLocked();
}

bool LiveSession::DisConnLocked(Recordings recordings) {
  if (recordings == Recordings::kSuspend) {
    SuspendRecording();
    IsPlay = false;
  } else {
    StopLocked();
  }
  ++generation_;
  CloseLinks();
  IsConnect = false;
  IsPlay = false;
  if (recordings == Recordings::kStop) ConnState = static_cast<int>(ConnectionState::Down);
  return true;
}

bool LiveSession::DisConnSoon() {
  // No frame of the session is handed on from here on; the worker closes the
  // connections and joins their receive threads, unless a connect came first.
  StopLocked();
  const uint64_t gen = ++generation_;
  IsConnect = false;
  IsPlay = false;
  ConnState = static_cast<int>(ConnectionState::Down);
  worker_.Post([this, gen] {
    std::lock_guard lock(sessionMu_);
    if (gen == generation_) DisConnLocked();
  });
  return true;
}

void LiveSession::ReConnect() {
  if (OnOwnThread()) {
    Log(LogLevel::Warning, Context(), "reconnect refused on the session's own thread");
    return;
  }
  const uint64_t epoch = abortEpoch_;
  std::string failure;
  {
    std::lock_guard lock(sessionMu_);
    ConnState = static_cast<int>(ConnectionState::Connecting);
    if (ConnectLocked(epoch, &failure))
      PlayLocked();
    else
      ConnState = static_cast<int>(ConnectionState::Down);
  }
  LogConnectFailure(failure);
}

}  // namespace kw::fama
