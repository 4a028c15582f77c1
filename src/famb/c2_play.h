#pragma once
// TC2Play: the play object of device family B (device type 12, one channel). It logs in
// on the command connection, opens the video and the audio connection, starts the
// transmission and reads the device's twelve configuration blocks over the parameter
// connection, which it keeps as the configuration records of the image; it receives the
// frames on two threads into the channel's media path (frame hook, pre-alarm cache,
// recording, decoding, captions, sound), reads alarm notifications on a third, sends a
// keep-alive every 20 watchdog ticks and reconnects by itself when the stream falls
// quiet (fewer than 1000 bytes a second for longer than the silence limit) or a
// connection is lost.
//
// The session's threads, locks and lifetime are LiveSession's. Family B adds:
// - three receive threads (video, audio, command connection), started by the connect
//   and joined by CloseLinks; each ends when its connection is shut down or lost;
// - parameter operations (configuration, clock, colours, reboot, defaults) on the
//   caller's thread, each on a parameter connection of its own; blocksMu_ keeps one
//   configuration read or write at a time on the device blocks and the image;
// - keep-alives sent by the worker (the event loop never sends).
// Talk and channels other than 0 (and -1 for all) are refused.
//
// Ownership: owns its three connections and the device blocks; the destructor closes
// the session while they still exist.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "fama/live_session.h"
#include "fama/records/catalogue.h"
#include "famb/block_table.h"
#include "famb/c2_frame_head.h"
#include "famb/param_link.h"
#include "famb/tcskt.h"

namespace kw::famb {

inline constexpr int kDevTypeB = 12;
// Fewer bytes than this in a second count as a quiet second.
inline constexpr int kQuietBytes = 1000;
// A keep-alive goes out every this many watchdog ticks.
inline constexpr int kKeepAliveTicks = 20;

class TC2Play : public fama::LiveSession {
 public:
  static std::shared_ptr<TC2Play> Create(int decodeThread, fama::KwPlayTuning tuning = {});
  ~TC2Play() override;

  // ---- operations
  bool Get_NetCfg(RecordBuf buf, bool fromCache) override;
  bool Set_NetCfg(RecordBuf buf, bool flag) override;
  bool Get_WifiCfg(RecordBuf, bool) override { return false; }
  bool Set_WifiCfg(RecordBuf, bool) override { return false; }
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
  bool Get_FTPCfg(RecordBuf, bool) override { return false; }
  bool Set_FTPCfg(RecordBuf, bool) override { return false; }
  bool Get_SMTPCfg(RecordBuf, bool) override { return false; }
  bool Set_SMTPCfg(RecordBuf, bool) override { return false; }
  bool Get_DiskCfg(RecordBuf, bool) override { return false; }
  bool Set_DiskCfg(RecordBuf, bool) override { return false; }
  bool Get_RecCfg(RecordBuf, int, bool) override { return false; }
  bool Set_RecCfg(RecordBuf, int, bool) override { return false; }
  bool UploadFile(const std::string&, int, int) override { return false; }
  bool ClearAlarm(int) override { return false; }
  bool SetDevTime(double dateTime) override;
  double GetDevTime() override;
  bool SetDevReboot() override;
  bool SetDevDefault() override;
  // Sends the action code of cmd; true when it went out (false for a command this
  // family has no code for, or a connection that is not up).
  bool PTZControl(int cmd, int address, int speed, int setPoint, int protocol, int chl) override;
  bool Get_Colors(int chl, uint8_t* brightness, uint8_t* contrast, uint8_t* hue,
                  uint8_t* saturation) override;
  bool Set_Colors(int chl, uint8_t brightness, uint8_t contrast, uint8_t hue,
                  uint8_t saturation) override;
  bool IsAlarm(int) override { return false; }
  bool SendPacket(std::span<const uint8_t>) override { return false; }

  // The blocks as last read from or written to the device (for tests and tools).
  DeviceBlocks Blocks() const;

 private:
  explicit TC2Play(int decodeThread, fama::KwPlayTuning tuning);

  // ---- session steps (c2_play_session.cpp)
  bool OpenLinks(const ConnSettings& settings, std::string* why) override;
  void CloseLinks() override;
  bool StartReceiving(uint64_t gen) override;
  bool PlayLocked() override;
  void OnTick() override;
  bool ChannelStreams(int chl) const override { return chl == 0; }
  std::string RateText(int frameRate, int kbps) const override;
  bool OpenDeviceConnection(TCSkt& sock, const ConnSettings& settings, std::string* why);
  bool PrepareMedia(const StreamInfo& info, std::string* why);

  // ---- receive threads (c2_play_receive.cpp)
  void ReceiveStream(TCSkt& sock, StreamKind kind, uint64_t gen);
  void ReceiveCommands(uint64_t gen);
  void HandFrame(std::span<uint8_t> frame, bool keyFrame, StreamKind kind);

  // ---- parameter operations (c2_play_config.cpp)
  ParamTarget Target() const;
  // The read sequence with its corrections; fills blocks_ and the image.
  bool ReadConfiguration(ParamLink& link, std::string* why);
  // Converts the image into the blocks and writes all twelve, then stores them.
  bool WriteConfiguration();
  bool GetRecord(rec::RecordId id, RecordBuf buf);
  bool SetRecord(rec::RecordId id, RecordBuf buf, int chl);

  TCSkt cmd_{&abort_};
  TCSkt video_{&abort_};
  TCSkt audio_{&abort_};
  std::thread videoThread_, audioThread_, cmdThread_;
  uint32_t sessionNumber_ = 0;  // sessionMu_
  std::atomic<int> keepAliveTicks_{0};
  std::atomic<double> clockOffset_{0};  // device clock minus local clock, days
  mutable std::mutex blocksMu_;
  DeviceBlocks blocks_;      // blocksMu_
  bool configRead_ = false;  // blocksMu_: the blocks were read from the device once
  std::mutex cmdSendMu_;     // one request at a time on the command connection
};

}  // namespace kw::famb
