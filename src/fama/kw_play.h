#pragma once
// TKwPlay: the play object of device family A (device types 11, 13 and 14). It logs in
// a command connection (configuration, control, alarms) and a stream connection
// (frames, heartbeats), keeps a copy of the device configuration, feeds every frame to
// its media path (frame hook, pre-alarm cache, recorder slot, decoding, pictures with
// captions and indicators, sound), keeps per-second byte counts and reconnects by
// itself when the device falls silent or drops a connection.
//
// The session's threads, locks and lifetime are LiveSession's; family A adds its two
// connections (TKwConn), each with a receive thread that hands units to OnUnit. PTZ
// requests come on the application's threads; ptzMu_ lets one at a time use the PTZ
// builder and send its messages, so two callers never mix their halves of a split
// command.
//
// Ownership: owns both connections and the PTZ builder; the destructor closes the
// session (LiveSession::Close) while the connections still exist.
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
#include "fama/live_session.h"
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

class TKwPlay : public LiveSession {
 public:
  // Channel count of a device type: 4 for type 13, else 1.
  static int ChannelsOf(int devType) { return devType == 13 ? 4 : 1; }

  // A play object with its timer and decode threads running.
  static std::shared_ptr<TKwPlay> Create(int devType, int decodeThread, KwPlayTuning tuning = {});
  ~TKwPlay() override;

  // ---- operations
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

  // The state file Debug writes: "<data folder><DevIP>_<DataPort>.ini".
  std::string StateFilePath() const;

 private:
  TKwPlay(int devType, int decodeThread, KwPlayTuning tuning);

  // ---- the session's family-A steps (kw_play_session.cpp)
  bool OpenLinks(const ConnSettings& settings, std::string* why) override;
  void CloseLinks() override;
  bool StartReceiving(uint64_t gen) override;
  bool PlayLocked() override;
  bool PrepareMedia();
  // Each channel's video decoder set to the codec of the stream the masks ask for it
  // (its sub-stream or its main stream); false when a decoder cannot be opened.
  bool MatchDecodersToStreams();

  // ---- pictures (kw_play_picture.cpp, kw_play_window.cpp)
  void DrawExtras(int chl, uint64_t frameTime, media::TRender& render) override;
  void UpdateIndicators(int chl, uint64_t frameTime, media::TRender& render);
  void UpdateMasks(int chl, media::TRender& render);
  void SnapshotSize(int chl, int* width, int* height) const override;

  // ---- receive path (kw_play_packets.cpp)
  void OnUnit(std::span<const uint8_t> unit);
  void OnCommand(std::span<const uint8_t> packet);

  // ---- PTZ (kw_play_ptz.cpp); expects ptzMu_ held
  void SelectPtzLocked(int index);

  // ---- configuration (kw_play_config.cpp)
  template <class Op>
  bool Forward(Op&& op);
  void RefreshImage();

  TKwConn skt_cmd_{ConnKind::Command};
  TKwConn skt_av_{ConnKind::Stream};
  std::array<std::atomic<uint8_t>, 64> alarms_{};
  std::mutex ptzMu_;
  ptz::TPTZ ptz_;          // guarded by ptzMu_
  bool ptzReady_ = false;  // PTZProtocol is a stored protocol and ptz_ holds it; ptzMu_
};

}  // namespace kw::fama
