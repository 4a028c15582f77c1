#pragma once
// TKwPlay: the play object of device family A (device types 11, 13 and 14). It logs in
// a command connection (configuration, control, alarms) and a stream connection
// (frames, heartbeats), keeps a copy of the device configuration, hands every frame to
// the frame hook, the pre-alarm cache and the channel's decoder, draws the pictures
// with their captions and indicators, plays the sound, keeps per-second byte counts and
// reconnects by itself when the device falls silent.
//
// Threads:
// - the caller's thread: the operations of the interface (Connect, Play, the
//   configuration and control slots, SaveToJpg ...);
// - the library's event loop: the watchdog tick (byte counters, silent-device
//   reconnect), the connection-loss handling and the hidden window's messages (display
//   change);
// - the two receive threads (one per connection): packet handler, command handler,
//   frame dispatcher, and, without decode threads, decoding and drawing;
// - in decode-thread mode one decode thread per channel, fed by the channel's queue.
// sessionMu_ serialises connect, disconnect, play, stop and the reconnect of the
// watchdog, whichever thread runs them. Each channel's mediaMu serialises its decoder
// and renderer between the thread that decodes and the threads that reopen or recreate
// them. Flags and counters shared with the receive threads are atomics.
//
// Ownership: owns both connections, per channel a decoder, a renderer, a pre-alarm
// cache and (decode-thread mode) a queue and a thread, the audio output, the hidden
// window and the watchdog timer. Destruction stops the timer, the decode threads and
// both receive threads (each joined, none killed) before the rest is freed. Tasks the
// object posts to the event loop hold only a weak reference to it.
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
#include "media/av_cache.h"
#include "media/avdecode.h"
#include "media/data_queue.h"
#include "media/render.h"
#include "media/wave_out.h"
#include "play/iplay.h"

namespace kw::fama {

// Host notices posted to the application window.
inline constexpr unsigned kNoticeSizeChanged = 1281;
inline constexpr unsigned kNoticeConnecting = 1282;
inline constexpr unsigned kNoticeConnected = 1284;
// The display-change message of the object's window.
inline constexpr unsigned kMsgDisplayChange = 126;

// The watchdog's period and how many silent periods it tolerates before it reconnects.
struct KwPlayTuning {
  std::chrono::milliseconds watchdogPeriod{1000};
  int silenceLimit = 20;
};

class TKwPlay : public TPlay, public std::enable_shared_from_this<TKwPlay> {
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
  bool StopNmlRec(int chl) override;
  bool StartAlmRec(int chl) override;
  bool StopAlmRec(int chl) override;
  bool ClearAlarm(int chl) override;
  bool SetDevTime(double dateTime) override;
  double GetDevTime() override;
  bool SetDevReboot() override;
  bool SetDevDefault() override;
  bool PTZControl(int cmd, int address, int speed, int setPoint, int protocol, int chl) override;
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

  // The state file Debug writes: "<data folder><DevIP>_<DataPort>.ini".
  std::string StateFilePath() const;

 private:
  // One channel's media. mediaMu guards decoder and renderer.
  struct Channel {
    std::mutex mediaMu;
    media::TAVDecode decoder;
    std::unique_ptr<media::TRender> render = std::make_unique<media::TRender>();
    media::TavCache cache;
    std::unique_ptr<media::TDataQueue> queue;  // decode-thread mode only
    std::jthread decodeThread;                 // decode-thread mode only
    RenderAfterHook renderHook = nullptr;      // the hook the renderer was given
    std::vector<media::TTextParam> texts = std::vector<media::TTextParam>(4);  // captions
    std::atomic<int> bytesNow{0};
    std::atomic<int> bytesLast{0};
  };

  TKwPlay(int devType, int decodeThread, KwPlayTuning tuning);
  void StartServices();

  // ---- session (kw_play_session.cpp); the *Locked forms expect sessionMu_ held
  bool ConnectLocked();
  bool DisConnLocked();
  bool PlayLocked();
  bool StopLocked();
  bool PrepareMedia();
  bool StartReceiving();
  void OnConnectionLost(uint64_t generation);
  ConnParams ParamsFromFields() const;
  int DevInfoChannels() const;  // the DevInfo channel count, bounded by the object's
  int PlayHandle() const;

  // ---- receive path (kw_play_packets.cpp, kw_play_frames.cpp)
  void OnUnit(std::span<const uint8_t> unit);
  void OnCommand(std::span<const uint8_t> packet);
  void DispatchFrame(std::span<const uint8_t> frame);
  void DecodeInline(Channel& c, int chl, std::span<const uint8_t> frame);

  // ---- pictures and sound (kw_play_picture.cpp)
  void AfterPicture(Channel& c, int chl, uint64_t frameTime, bool drawNow);
  void UpdateCaptions(Channel& c, int chl);
  void UpdateIndicators(Channel& c, int chl, uint64_t frameTime);
  void UpdateMasks(Channel& c, int chl);
  void PlaySound(Channel& c);

  // ---- decode thread (kw_play_decode_thread.cpp)
  void DecodeLoop(std::stop_token stop, int chl);

  // ---- watchdog (kw_play_watchdog.cpp)
  void OnTimer();

  // ---- configuration (kw_play_config.cpp)
  template <class Op>
  bool Forward(Op&& op);
  void RefreshImage();

  const int channels_;
  const KwPlayTuning tuning_;
  TKwConn skt_cmd_{ConnKind::Command};
  TKwConn skt_av_{ConnKind::Stream};
  std::unique_ptr<Channel[]> chans_;
  media::TWaveOut wave_;
  std::array<std::atomic<uint8_t>, 64> alarms_{};
  std::atomic<int> silentTicks_{0};        // watchdog periods without a received packet
  std::atomic<int64_t> lastFrameTime_{0};  // seconds since 1970 of the last frame
  std::atomic<bool> displayChanging_{false};
  std::atomic<bool> snapshotBusy_{false};
  std::atomic<uint64_t> generation_{0};  // counts connects; a stale loss is ignored
  int timerId_ = 0;
  std::recursive_mutex sessionMu_;
};

}  // namespace kw::fama
