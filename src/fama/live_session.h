#pragma once
// LiveSession: what a live device session is, whichever family's protocol it speaks.
// It owns the media path with one recorder per channel, the session's worker and the
// watchdog timer, and carries connect, disconnect, play and stop, the handling of a
// lost connection, automatic reconnects with back-off, the watchdog's silence rule,
// local recording, snapshots, captions and the media owner's hooks. A family derives
// from it and supplies its connections: how they open (OpenLinks), close (CloseLinks)
// and start receiving (StartReceiving), what Play asks of the device, and its own
// per-tick work.
//
// Threads:
// - the caller's thread: the operations of the interface;
// - the library's event loop: the watchdog tick (byte counters, the family's OnTick; a
//   silent device only queues a reconnect) and the hidden window's messages; nothing
//   that waits for a device runs there;
// - the session's worker: the handling of a lost connection and every automatic
//   reconnect, with its back-off; DisConn, Free and SetAutoReConn(0) interrupt it;
// - the family's receive threads, which feed the media path; in decode-thread mode one
//   decode thread per channel (owned by the media path).
// Application callbacks (frames, alarms, render-after) run on the receive and decode
// threads with no lock of the session held. An interface operation called there (or on
// any of the library's threads) never waits for the session's own threads: DisConn
// takes effect at once and leaves the joining to the worker, Free hands the object to
// the teardown thread, Connect and ReConnect on the session's own threads are refused.
// sessionMu_ serialises connect, disconnect and reconnect on the caller's and the
// worker's threads; it is never taken on the receive or decode threads. Flags and
// counters shared with the receive threads are atomics.
//
// Ownership: owns the media path, the recorders, the worker, the hidden window and the
// watchdog timer; the family owns its connections. Close (KwNet_Free, or the family's
// destructor) removes the timer, stops the worker, closes the family's connections
// (joining their receive threads) and then the decode threads, each joined, none
// killed, none on itself. Tasks posted to the event loop hold only a weak reference;
// worker jobs and receive handlers may use the object directly because both are joined
// before it goes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/render.h"
#include "platform/wake_event.h"
#include "platform/worker.h"
#include "play/iplay.h"
#include "play/media_owner.h"
#include "play/media_path.h"
#include "play/play_status.h"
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

class LiveSession : public TPlay,
                    public MediaOwner,
                    public std::enable_shared_from_this<LiveSession> {
 public:
  ~LiveSession() override;

  int ChannelCount() const { return channels_; }

  // ---- operations
  void WndProc(unsigned msg, int wParam, int lParam) override;
  void SetDecodeStyle(uint8_t style) override;
  int GetChlRate(int chl) override;
  int GetTotalRate() override;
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
  void SetAutoReConn(bool on) override;
  void BeginClose() override;
  void Close() override;

 protected:
  LiveSession(int devType, int decodeThread, int channels, KwPlayTuning tuning,
              const char* workerName);
  // Starts the decode threads and the watchdog; the family's Create calls it once the
  // object is owned by a shared pointer.
  void StartServices();

  // ---- what the family supplies
  // Opens the family's connections and logs in, reads the configuration into CfgImage
  // and prepares the channels' media. On failure: false with LastError set and *why
  // telling the cause (the connections are closed by the caller). sessionMu_ is held;
  // every blocking step must end when abort_ is signalled.
  virtual bool OpenLinks(const ConnSettings& settings, std::string* why) = 0;
  // Closes every connection and joins its receive thread (sessionMu_ held, or the
  // object closing).
  virtual void CloseLinks() = 0;
  // Starts the receive threads for the session of generation gen.
  virtual bool StartReceiving(uint64_t gen) = 0;
  // What Play asks of the device; sets IsPlay.
  virtual bool PlayLocked() = 0;
  // Each watchdog tick after the byte counters moved, on the event loop (never waits).
  virtual void OnTick() {}
  // A channel the application's masks let stream (alarm recordings need it).
  virtual bool ChannelStreams(int chl) const;
  // The size a snapshot of chl is written at (0, 0: the picture's own).
  virtual void SnapshotSize(int chl, int* width, int* height) const {}
  // The rate caption's text.
  virtual std::string RateText(int frameRate, int kbps) const;
  // After the captions, before a picture of chl is drawn (indicators, masks).
  virtual void DrawExtras(int chl, uint64_t frameTime, media::TRender& render) {}

  // ---- for the family
  // The silence counter: a family resets it whenever the device shows it is alive.
  void HeardFromDevice() { silentTicks_ = 0; }
  // Raised on a receive thread when the library sees a connection of generation gen go:
  // handled on the worker, which disconnects and reconnects.
  void ReportLoss(uint64_t gen);
  bool Current(uint64_t gen) const { return gen == generation_; }
  // The DevInfo channel count, bounded by the object's.
  int DevInfoChannels() const;
  int PlayHandle() const;
  bool Closing() const { return closing_; }
  bool WatchdogRunning() const { return timerId_ > 0; }
  const void* OwnerKey() const { return static_cast<const MediaOwner*>(this); }
  // The alarm hook with the application's faults caught.
  void RaiseAlarm(int type, double when, int chl, int flag);
  // The sound output restarted, with a new PCM format when one is given.
  void SetSoundFormat(const std::optional<media::PcmFormat>& format);

  // ---- media owner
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

  const int channels_;
  const KwPlayTuning tuning_;
  // Declared first, so it goes last: the receive threads that feed it are joined
  // before it is destroyed.
  MediaPath media_;
  platform::WakeEvent abort_;  // interrupts the blocking steps of a connect
  Worker worker_;
  std::recursive_mutex sessionMu_;

 private:
  // ---- session (live_session.cpp); the *Locked forms expect sessionMu_ held
  // A failed connect that was not interrupted on purpose sets *failure to why; the
  // caller logs it once sessionMu_ is released (the log receiver is the application's).
  bool ConnectLocked(uint64_t abortEpoch, std::string* failure);
  void LogConnectFailure(const std::string& failure) const;
  // Ends the session; with suspend, recordings stay on to go on after a reconnect.
  enum class Recordings { kStop, kSuspend };
  bool DisConnLocked(Recordings recordings = Recordings::kStop);
  bool StopLocked();
  // True on this session's receive and decode threads and its worker.
  bool OnOwnThread() const;
  // Interrupts a connect or login under way and cancels automatic reconnects that
  // are queued; returns the new abort epoch.
  uint64_t InterruptConnects();
  // DisConn on one of the library's threads: takes effect at once, the worker joins.
  bool DisConnSoon();

  // ---- recording (live_session_record.cpp)
  recfile::RecordingPlan RecordingPlanFor(int chl, bool alarm) const;
  recfile::NormalOptions NormalRecordOptions() const;
  // op(recorder, channel) for one channel, or for every channel below the DevInfo
  // count with -1 (then true); false for a channel the object does not have.
  template <class Op>
  bool ForRecordChannels(int chl, Op&& op);
  // The connection went and comes back by itself: files close, recordings stay on.
  void SuspendRecording();

  // ---- reconnects (live_session_reconnect.cpp), on the worker
  void OnConnectionLost(uint64_t generation);
  void QueueReconnect(std::chrono::milliseconds delay, int attempt);
  void AutoReconnect(uint64_t ticket, int attempt);
  std::chrono::milliseconds Backoff(int attempt) const;

  // ---- watchdog (live_session_reconnect.cpp)
  void OnTimer();

  // ---- pictures (live_session_media.cpp)
  void UpdateCaptions(std::vector<media::TTextParam>& texts, int chl, media::TRender& render);

  // One per channel, also held by the channel's recorder slot.
  std::vector<std::shared_ptr<recfile::ChannelRecorder>> recorders_;
  // Captions per channel, touched only by the channel's rendering thread.
  std::vector<std::vector<media::TTextParam>> captions_;
  std::atomic<int> silentTicks_{0};  // watchdog periods without a sign of the device
  std::atomic<bool> snapshotBusy_{false};
  std::atomic<bool> closing_{false};  // BeginClose ran: no callback starts
  // Counts connects and disconnects; stale frames and losses are ignored.
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint64_t> abortEpoch_{0};       // counts interruptions of connects
  std::atomic<uint64_t> reconnectTicket_{0};  // a queued reconnect with an older ticket is void
  std::atomic<bool> reconnectQueued_{false};
  std::atomic<bool> autoReconnecting_{false};
  int timerId_ = 0;
};

}  // namespace kw::fama
