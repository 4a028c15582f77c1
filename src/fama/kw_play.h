#pragma once
// TKwPlay: the play object of device family A (device types 11, 13 and 14). It logs in
// a command connection (configuration, control, alarms) and a stream connection
// (frames, heartbeats), keeps a copy of the device configuration, feeds every frame to
// its media path (frame hook, pre-alarm cache, recorder slot, decoding, pictures with
// captions and indicators, sound), keeps per-second byte counts and reconnects by
// itself when the device falls silent or drops a connection.
//
// Threads:
// - the caller's thread: the operations of the interface (Connect, Play, the
//   configuration and control slots, SaveToJpg ...);
// - the library's event loop: the watchdog tick (byte counters; a silent device only
//   queues a reconnect) and the hidden window's messages (display change); nothing that
//   waits for a device runs there;
// - the session's worker: the handling of a lost connection and every automatic
//   reconnect, with its back-off; DisConn, Free and SetAutoReConn(0) interrupt it;
// - the two receive threads: packet handler, command handler, frame dispatch, and,
//   without decode threads, decoding and drawing;
// - in decode-thread mode one decode thread per channel (owned by the media path).
// Application callbacks (frames, alarms, render-after) run on the receive and decode
// threads with no lock of the session held. An interface operation called there (or on
// any of the library's threads) never waits for the session's own threads: DisConn
// takes effect at once and leaves the joining to the worker, Free hands the object to
// the teardown thread, Connect and ReConnect on the session's own threads are refused.
// sessionMu_ serialises connect, disconnect and reconnect on the caller's and the
// worker's threads; it is never taken on the receive or decode threads. Flags and
// counters shared with the receive threads are atomics. PTZ requests come on the
// application's threads; ptzMu_ lets one at a time use the PTZ builder and send its
// messages, so two callers never mix their halves of a split command.
//
// Ownership: owns both connections, the media path, the worker, the hidden window, the
// watchdog timer and the PTZ builder. Close (KwNet_Free, or the destructor) removes the
// timer, stops the worker and both receive threads and then the decode threads, each
// joined, none killed, none on itself. Tasks the object posts to the event loop hold
// only a weak reference; worker jobs and receive handlers may use the object directly
// because both are joined before it goes.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "fama/kw_conn.h"
#include "media/render.h"
#include "platform/wake_event.h"
#include "platform/worker.h"
#include "play/iplay.h"
#include "play/media_owner.h"
#include "play/media_path.h"
#include "play/play_status.h"
#include "ptz/ptz_builder.h"
#include "recfile/channel_recorder.h"

namespace kw::fama {

// Host notices posted to the application window.
inline constexpr unsigned kNoticeSizeChanged = 1281;
inline constexpr unsigned kNoticeConnecting = 1282;
inline constexpr unsigned kNoticeConnected = 1284;
// The display-change message of the object's window.
inline constexpr unsigned kMsgDisplayChange = 126;

// The watchdog's period and how many silent periods it tolerates before it reconnects.
// After a lost connection the worker reconnects at once, then after reconnectBackoff,
// twice that, and so on, never waiting longer than the watchdog's silence limit.
struct KwPlayTuning {
  std::chrono::milliseconds watchdogPeriod{1000};
  int silenceLimit = 20;
  std::chrono::milliseconds reconnectBackoff{1000};
};

class TKwPlay : public TPlay, public MediaOwner, public std::enable_shared_from_this<TKwPlay> {
 public:
  // Channel count of a device type: 4 for type 13, else 1.
  static int ChannelsOf(int devType) { return devType == 13 ? 4 : 1; }

  // A play object with its timer and decode threads running.
  static std::shared_ptr<TKwPlay> Create(int devType, int decodeThread, KwPlayTuning tuning = {});
  ~TKwPlay() override;

  int ChannelCount() const { return channels_; }

  // ---- operations
  void WndProc(unsigned msg, int wParam, int lParam) override;
  void SetDecodeStyle(uint8_t style) override;
  int GetChlRate(int chl) override;
  int GetTotalRate() override;
  bool Get_NetCfg(RecordBuf buf, bool fromCache) override;
  bool Set_NetCfg(RecordBuf buf, bool flag) override;
  bool Get_WifiCfg(RecordBuf buf, bool fromCache) override;
  bool Set_WifiCfg(RecordBuf buf, bool flag) override;
  bool Get_DevInfo(RecordBuf buf, bool fromCache) override;
  bool Set_DevInfo(RecordBuf buf, bool flag) override;
  bool Get_UserCfg(RecordBuf buf, bool fromCache) override;
  bool Set_UserCfg(RecordBuf buf, bool flag) override;
  bool Get_AudioCfg(RecordBuf buf, int chl, bool fromCache) override;
  bool Set_AudioCfg(RecordBuf buf, int chl, bool flag) override;
  bool Get_VideoCfg(RecordBuf buf, int chl, bool fromCache) override;
  bool Set_VideoCfg(RecordBuf buf, int chl, bool flag) override;
  bool Get_MDCfg(RecordBuf buf, int chl, bool fromCache) override;
  bool Set_MDCfg(RecordBuf buf, int chl, bool flag) override;
  bool Get_HideAreaCfg(RecordBuf buf, int chl, bool fromCache) override;
  bool Set_HideAreaCfg(RecordBuf buf, int chl, bool flag) override;
  bool Get_RS485Cfg(RecordBuf buf, bool fromCache) override;
  bool Set_RS485Cfg(RecordBuf buf, bool flag) override;
  bool Get_AlmCfg(RecordBuf buf, bool fromCache) override;
  bool Set_AlmCfg(RecordBuf buf, bool flag) override;
  bool Get_DiDoCfg(RecordBuf buf, bool fromCache) override;
  bool Set_DiDoCfg(RecordBuf buf, bool flag) override;
  bool Get_FTPCfg(RecordBuf buf, bool fromCache) override;
  bool Set_FTPCfg(RecordBuf buf, bool flag) override;
  bool Get_SMTPCfg(RecordBuf buf, bool fromCache) override;
  bool Set_SMTPCfg(RecordBuf buf, bool flag) override;
  bool Get_DiskCfg(RecordBuf buf, bool fromCache) override;
  bool Set_DiskCfg(RecordBuf buf, bool flag) override;
  bool Get_RecCfg(RecordBuf buf, int chl, bool fromCache) override;
  bool Set_RecCfg(RecordBuf buf, int chl, bool flag) override;
  bool UploadFile(const std::string& fileName, int kind, int progressWnd) override;
  bool Connect() override;
  void ReConnect() override;
  bool DisConn() override;
  bool Play() override;
  bool Stop() override;
  bool SaveToJpg(int chl, const std::string& fileName) override;
  bool StartNmlRec(int chl) override;
  bool IsNmlRec(int chl) override;
  bool IsAlmRec(int chl) override;
  bool StopNmlRec(int chl) override;
  bool StartAlmRec(int chl) override;
  bool StopAlmRec(int chl) override;
  bool ClearAlarm(int chl) override;
  bool SetDevTime(double dateTime) override;
  double GetDevTime() override;
  bool SetDevReboot() override;
  bool SetDevDefault() override;
  // Old type-11 firmware gets the head's serial bytes built here from the channel's
  // PTZ decoder entry (kw_play_ptz.cpp); other devices get the PTZ form of 1018.
  bool PTZControl(int cmd, int address, int speed, int setPoint, int protocol, int chl) override;
  // Loads the stored protocol definition when index differs from PTZProtocol.
  void SetPTZProtocol(int index) override;
  bool Get_Colors(int chl, uint8_t* brightness, uint8_t* contrast, uint8_t* hue,
                  uint8_t* saturation) override;
  bool Set_Colors(int chl, uint8_t brightness, uint8_t contrast, uint8_t hue,
                  uint8_t saturation) override;
  bool IsAlarm(int chl) override;
  bool SendPacket(std::span<const uint8_t> packet) override;
  // The serial form of command 1018 through SendPacket; false for more than 100 bytes.
  bool SerialTranslate(std::span<const uint8_t> data) override;
  bool Get_DevState(RecordBuf buf, bool fromCache) override;
  bool Debug() override;
  bool DelFile(const std::string& fileName) override;
  void SetAutoReConn(bool on) override;
  void BeginClose() override;
  void Close() override;

  // The state file Debug writes: "<data folder><DevIP>_<DataPort>.ini".
  std::string StateFilePath() const;

 private:
  TKwPlay(int devType, int decodeThread, KwPlayTuning tuning);
  void StartServices();

  // ---- media owner (kw_play_picture.cpp)
  void FrameHook(std::span<const uint8_t> frame) override;
  bool WantsRenderAfter() const override;
  void RenderAfter(KwDC* dc, int chl) override;
  void BeforeDraw(int chl, uint64_t frameTime, media::TRender& render) override;
  void OnPictureSize(int chl, int width, int height) override;
  bool WantsSound(int chl) const override;
  bool WantsCache() const override;
  bool AllowsPaneDecode() const override { return PaneDecode.load(); }
  const media::TDspInfoLst& Targets() const override { return DspLst; }
  LogContext Context() const override;

  // ---- session (kw_play_session.cpp); the *Locked forms expect sessionMu_ held
  // A failed connect that was not interrupted on purpose sets *failure to why; the
  // caller logs it once sessionMu_ is released (the log receiver is the application's).
  bool ConnectLocked(uint64_t abortEpoch, std::string* failure);
  void LogConnectFailure(const std::string& failure) const;
  // Ends the session; with suspend, recordings stay on to go on after a reconnect.
  enum class Recordings { kStop, kSuspend };
  bool DisConnLocked(Recordings recordings = Recordings::kStop);
  bool PlayLocked();
  bool StopLocked();
  bool PrepareMedia();
  // Each channel's video decoder set to the codec of the stream the masks ask for it
  // (its sub-stream or its main stream); false when a decoder cannot be opened.
  bool MatchDecodersToStreams();
  bool StartReceiving();
  int DevInfoChannels() const;  // the DevInfo channel count, bounded by the object's
  int PlayHandle() const;
  // True on this session's receive and decode threads and its worker.
  bool OnOwnThread() const;
  // Interrupts a connect or login under way and cancels automatic reconnects that
  // are queued; returns the new abort epoch.
  uint64_t InterruptConnects();
  // DisConn on one of the library's threads: takes effect at once, the worker joins.
  bool DisConnSoon();

  // ---- recording (kw_play_record.cpp)
  recfile::RecordingPlan RecordingPlanFor(int chl, bool alarm) const;
  recfile::NormalOptions NormalRecordOptions() const;
  // op(recorder, channel) for one channel, or for every channel below the DevInfo
  // count with -1 (then true); false for a channel the object does not have.
  template <class Op>
  bool ForRecordChannels(int chl, Op&& op);
  // The connection went and comes back by itself: files close, recordings stay on.
  void SuspendRecording();

  // ---- reconnects (kw_play_reconnect.cpp), on the worker
  void OnConnectionLost(uint64_t generation);
  void QueueReconnect(std::chrono::milliseconds delay, int attempt);
  void AutoReconnect(uint64_t ticket, int attempt);
  std::chrono::milliseconds Backoff(int attempt) const;

  // ---- receive path (kw_play_packets.cpp)
  void OnUnit(std::span<const uint8_t> unit);
  void OnCommand(std::span<const uint8_t> packet);

  // ---- pictures (kw_play_picture.cpp)
  void UpdateCaptions(std::vector<media::TTextParam>& texts, int chl, media::TRender& render);
  void UpdateIndicators(int chl, uint64_t frameTime, media::TRender& render);
  void UpdateMasks(int chl, media::TRender& render);

  // ---- PTZ (kw_play_ptz.cpp); expects ptzMu_ held
  void SelectPtzLocked(int index);

  // ---- watchdog (kw_play_watchdog.cpp)
  void OnTimer();

  // ---- configuration (kw_play_config.cpp)
  template <class Op>
  bool Forward(Op&& op);
  void RefreshImage();

  const void* OwnerKey() const { return static_cast<const MediaOwner*>(this); }

  const int channels_;
  const KwPlayTuning tuning_;
  // Declared first, so it goes last: the receive threads that feed it are joined
  // before it is destroyed.
  MediaPath media_;
  // One per channel, also held by the channel's recorder slot.
  std::vector<std::shared_ptr<recfile::ChannelRecorder>> recorders_;
  // Captions per channel, touched only by the channel's rendering thread.
  std::vector<std::vector<media::TTextParam>> captions_;
  platform::WakeEvent abort_;  // interrupts the blocking steps of a connect
  TKwConn skt_cmd_{ConnKind::Command};
  TKwConn skt_av_{ConnKind::Stream};
  Worker worker_;
  std::array<std::atomic<uint8_t>, 64> alarms_{};
  std::atomic<int> silentTicks_{0};  // watchdog periods without a received packet
  std::atomic<bool> snapshotBusy_{false};
  std::atomic<bool> closing_{false};  // BeginClose ran: no callback starts
  std::atomic<uint64_t> generation_{
      0};  // counts connects and disconnects; stale units and losses are ignored
  std::atomic<uint64_t> abortEpoch_{0};       // counts interruptions of connects
  std::atomic<uint64_t> reconnectTicket_{0};  // a queued reconnect with an older ticket is void
  std::atomic<bool> reconnectQueued_{false};
  std::atomic<bool> autoReconnecting_{false};
  int timerId_ = 0;
  std::recursive_mutex sessionMu_;
  std::mutex ptzMu_;
  ptz::TPTZ ptz_;          // guarded by ptzMu_
  bool ptzReady_ = false;  // PTZProtocol is a stored protocol and ptz_ holds it; ptzMu_
};

}  // namespace kw::fama
