#pragma once
// The play object: the session behind a KwNet_ handle. IPlay fixes the fields callers
// read and write and the 61 operations in their order; TPlay adds the configuration
// image copy and the C callback set and is the base of both device families.
//
// Threads: the caller's thread writes the fields and calls the operations; the
// family's receive and decode threads read the fields. Scalar fields are atomics
// (relaxed: each is a single value with no ordering duty); text fields are SharedText.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "kwsdk/kwsdk.h"
#include "media/dsp_info_list.h"
#include "play/cfg_image_copy.h"
#include "play/shared_text.h"

namespace kw {

class IPlay;

// Hooks the play object raises; KwNet_Init points them at the C forwarding routines.
using FrameHook = void (*)(IPlay* sender, const uint8_t* frame, int length, int flag);
using AlarmHook = void (*)(IPlay* sender, int type, double when, int channel, int flag);
using RenderAfterHook = void (*)(IPlay* sender, KwDC* dc, int channel);

// A writable record buffer handed to a Get_/Set_ operation, sized to its record.
using RecordBuf = std::span<uint8_t>;

class IPlay {
 public:
  IPlay(int devType, int decodeThread) : DecodeThread(decodeThread), DevType(devType) {}
  IPlay(const IPlay&) = delete;
  IPlay& operator=(const IPlay&) = delete;
  virtual ~IPlay() = default;

  // ---- fields, in declared order
  std::atomic<int> Wnd{0};
  std::atomic<RenderAfterHook> OnRenderAfter{nullptr};
  std::atomic<int> UserRight{0};
  const int DecodeThread;
  std::atomic<int> ConnTimeOut{5000};
  std::atomic<bool> AutoReConn{true};
  media::TDspInfoLst DspLst;
  std::atomic<int> DevType;
  SharedText DevModel;
  std::atomic<AlarmHook> OnAlarm{nullptr};
  std::atomic<FrameHook> OnFrame{nullptr};
  SharedText Path_Snapshot, Path_Alm, Path_Nml;
  std::atomic<int> Rec_NmlTimeLen{600};
  std::atomic<int> Rec_AlmTimeLen{10};
  std::atomic<int> Rec_AlmPrevTimeLen{0};
  std::atomic<bool> LoseFrameRec{false};
  SharedText SvrIP, DevIP;
  std::atomic<int> DataPort{0};
  SharedText UserName, Password;
  std::atomic<uint32_t> VideoChlMask{0}, AudioChlMask{0}, SubVideoChlMask{0};
  std::atomic<int> Width{0}, Height{0};
  std::atomic<int> PTZProtocol{-1};
  std::atomic<uint8_t> DecodeStyle{Decode_None};
  std::atomic<bool> IsConnect{false};
  std::atomic<bool> IsPlay{false};
  std::atomic<uint64_t> AudioPlayMask{0};
  // Linux addition: the decoders may skip the H.264 loop filter while every window of a
  // channel shows it at half size or less (on by default).
  std::atomic<bool> PaneDecode{true};
  // Linux addition: record files go into a folder per device inside the recording path
  // (on by default), or into the path itself.
  std::atomic<bool> RecDeviceFolder{true};
  // Linux addition: why the last connect or request failed (a PlayError), the state of
  // the device connection (a ConnectionState) and how often a connection that was up was lost.
  // Written by the session, read by any thread.
  std::atomic<int> LastError{0};
  std::atomic<int> ConnState{0};
  std::atomic<int> ConnLosses{0};

  // ---- operations, in slot order
  virtual void WndProc(unsigned msg, int wParam, int lParam) {}
  virtual void SetDecodeStyle(uint8_t style) { DecodeStyle = style; }
  virtual int GetChlRate(int chl) = 0;
  virtual void SetPTZProtocol(int index) { PTZProtocol = index; }
  virtual int GetTotalRate() = 0;
  virtual bool Get_NetCfg(RecordBuf buf, bool fromCache) = 0;
  virtual bool Set_NetCfg(RecordBuf buf, bool flag) = 0;
  virtual bool Get_WifiCfg(RecordBuf buf, bool fromCache) = 0;
  virtual bool Set_WifiCfg(RecordBuf buf, bool flag) = 0;
  virtual bool Get_DevInfo(RecordBuf buf, bool fromCache) = 0;
  virtual bool Set_DevInfo(RecordBuf buf, bool flag) = 0;
  virtual bool Get_UserCfg(RecordBuf buf, bool fromCache) = 0;
  virtual bool Set_UserCfg(RecordBuf buf, bool flag) = 0;
  virtual bool Get_AudioCfg(RecordBuf buf, int chl, bool fromCache) = 0;
  virtual bool Set_AudioCfg(RecordBuf buf, int chl, bool flag) = 0;
  virtual bool Get_VideoCfg(RecordBuf buf, int chl, bool fromCache) = 0;
  virtual bool Set_VideoCfg(RecordBuf buf, int chl, bool flag) = 0;
  virtual bool Get_MDCfg(RecordBuf buf, int chl, bool fromCache) = 0;
  virtual bool Set_MDCfg(RecordBuf buf, int chl, bool flag) = 0;
  virtual bool Get_HideAreaCfg(RecordBuf buf, int chl, bool fromCache) = 0;
  virtual bool Set_HideAreaCfg(RecordBuf buf, int chl, bool flag) = 0;
  virtual bool Get_RS485Cfg(RecordBuf buf, bool fromCache) = 0;
  virtual bool Set_RS485Cfg(RecordBuf buf, bool flag) = 0;
  virtual bool Get_AlmCfg(RecordBuf buf, bool fromCache) = 0;
  virtual bool Set_AlmCfg(RecordBuf buf, bool flag) = 0;
  virtual bool Get_DiDoCfg(RecordBuf buf, bool fromCache) = 0;
  virtual bool Set_DiDoCfg(RecordBuf buf, bool flag) = 0;
  virtual bool Get_FTPCfg(RecordBuf buf, bool fromCache) = 0;
  virtual bool Set_FTPCfg(RecordBuf buf, bool flag) = 0;
  virtual bool Get_SMTPCfg(RecordBuf buf, bool fromCache) = 0;
  virtual bool Set_SMTPCfg(RecordBuf buf, bool flag) = 0;
  virtual bool Get_DiskCfg(RecordBuf buf, bool fromCache) = 0;
  virtual bool Set_DiskCfg(RecordBuf buf, bool flag) = 0;
  virtual bool Get_RecCfg(RecordBuf buf, int chl, bool fromCache) = 0;
  virtual bool Set_RecCfg(RecordBuf buf, int chl, bool flag) = 0;
  // progressWnd: a window that receives upload progress messages, 0 for none.
  virtual bool UploadFile(const std::string& fileName, int kind, int progressWnd) = 0;
  virtual bool Connect() = 0;
  virtual void ReConnect() = 0;
  virtual bool DisConn() = 0;
  virtual bool Play() = 0;
  virtual bool Stop() = 0;
  virtual bool SaveToJpg(int chl, const std::string& fileName) = 0;
  virtual bool StartNmlRec(int chl) = 0;
  virtual bool StopNmlRec(int chl) = 0;
  virtual bool StartAlmRec(int chl) = 0;
  virtual bool StopAlmRec(int chl) = 0;
  virtual bool ClearAlarm(int chl) = 0;
  virtual bool SetDevTime(double dateTime) = 0;
  virtual double GetDevTime() = 0;
  virtual bool SetDevReboot() = 0;
  virtual bool SetDevDefault() = 0;
  virtual bool PTZControl(int cmd, int address, int speed, int setPoint, int protocol, int chl) = 0;
  virtual bool Get_Colors(int chl, uint8_t* brightness, uint8_t* contrast, uint8_t* hue,
                          uint8_t* saturation) = 0;
  virtual bool Set_Colors(int chl, uint8_t brightness, uint8_t contrast, uint8_t hue,
                          uint8_t saturation) = 0;
  virtual bool IsNmlRec(int chl) { return false; }
  virtual bool IsAlmRec(int chl) { return false; }
  virtual bool IsAlarm(int chl) = 0;
  virtual bool SendPacket(std::span<const uint8_t> packet) = 0;
  virtual bool Get_DevState(RecordBuf buf, bool fromCache) { return false; }
  virtual bool Debug() { return false; }
  virtual bool DelFile(const std::string& fileName) { return false; }
};

// The C callback set of KwNet_SetCallBack, replaced as a whole.
struct NetCallbacks {
  TOnNet_VideoData video = nullptr;
  TOnNet_AudioData audio = nullptr;
  TOnNet_Alarm alarm = nullptr;
  TOnNet_RenderAfter renderAfter = nullptr;
  int userCustom = 0;
};

// The connection parameters of KwNet_Connect, kept as one value so that a reconnect
// never reads a set that another thread is halfway through replacing.
struct ConnSettings {
  std::string user;
  std::string password;
  std::string svrIp;
  std::string devIp;
  int dataPort = 0;
  int connTimeOut = 5000;
};

class TPlay : public IPlay {
 public:
  using IPlay::IPlay;

  CfgImageCopy CfgImage;

  // Writes the connection fields and keeps them as one value for connects.
  void SetConnSettings(const ConnSettings& s) {
    std::lock_guard lock(settingsMu_);
    UserName.Set(s.user);
    Password.Set(s.password);
    SvrIP.Set(s.svrIp);
    DevIP.Set(s.devIp);
    DataPort = s.dataPort;
    ConnTimeOut = s.connTimeOut;
    settings_ = s;
  }
  ConnSettings Settings() const {
    std::lock_guard lock(settingsMu_);
    return settings_;
  }

  // Automatic reconnects on or off. Off also stops a reconnect that is due or under
  // way (a family that reconnects overrides this).
  virtual void SetAutoReConn(bool on) { AutoReConn = on; }

  // Closing, in two steps, for KwNet_Free. BeginClose takes effect at once and never
  // waits: no application callback starts after it, and connects under way are
  // interrupted. Close then stops and joins every thread of the object; it is called
  // on a thread that is none of the object's own (the caller's, or the library's
  // teardown thread when the object was freed from inside a callback).
  virtual void BeginClose() {}
  virtual void Close() {
    Stop();
    DisConn();
  }

  // Serial data through the device to the serial port behind it; each family builds its
  // own packet. False when the family has no serial path or refuses the data.
  virtual bool SerialTranslate(std::span<const uint8_t> data) { return false; }

  void SetCallbacks(const NetCallbacks& cb) {
    std::lock_guard lock(cbMu_);
    callbacks_ = cb;
  }
  NetCallbacks Callbacks() const {
    std::lock_guard lock(cbMu_);
    return callbacks_;
  }

 private:
  mutable std::mutex cbMu_;
  NetCallbacks callbacks_;
  mutable std::mutex settingsMu_;
  ConnSettings settings_;
};

}  // namespace kw
