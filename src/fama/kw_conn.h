#pragma once
// TKwConn: one logged-in connection to a family-A device. A session holds two: the
// command connection (kind Command: exchanges, configuration, control, upload) and the
// stream connection (kind Stream: play request, frames, heartbeats).
//
// Threads: Connect, DisConnect and every exchange run on the caller's thread (one at
// a time: exchanges serialise on the link's hold). After StartReceive the link's
// receive thread hands the units the device sends on its own to the handlers; during
// an exchange it is paused at a unit boundary, and the units that arrive in front of
// the reply are handed back to it: it delivers them after the exchange, in arrival
// order, before anything it reads later. So the handlers run only on the receive
// thread and no handler runs while an exchange holds the stream. A handler may itself
// exchange on this connection (the thread stands between two units; units passed
// over meanwhile follow after the handler returns) and may call DisConnect, which then
// only shuts the socket down, stops the thread without reporting a loss and logs out;
// the join and the close follow at the next Connect or DisConnect from another thread,
// or in the destructor, which must never run on the receive thread. Connect from
// inside a handler of this connection fails.
//
// Abort: SetAbort names an event (the session's, shared by its connections); while it
// is signalled, Connect (TCP connect and login), the exchanges, record gets and sets,
// LoadCfgImage, SendPacket and SendRaw fail within a few milliseconds instead of
// waiting out their time-outs. The cached configuration image is a CfgImageCopy (its
// own lock), written by exchanges and read by any thread.
// Ownership: owns its DeviceLink and its image; the handlers' targets and the abort
// event are the owner's (the event must outlive the connection or be replaced first).
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "fama/cmd_packet.h"
#include "fama/conn_rights.h"
#include "fama/device_link.h"
#include "fama/login_packet.h"
#include "fama/records/catalogue.h"
#include "play/cfg_image_copy.h"
#include "play/play_status.h"

namespace kw::fama {

struct ConnParams {
  std::string host;  // address the connection goes to (name or dotted IPv4)
  uint16_t port = 0;
  std::string devIp;  // device address carried in the login
  std::string user;
  std::string password;
  int connTimeOutMs = 5000;
};

// Why the last Connect of a connection failed: the TCP connect was refused (nothing
// listens at the port), timed out or failed otherwise; the login could not be built; the
// peer answered the login with something that is not a login reply, closed without an
// answer, stayed silent past the time-out, or refused the user.
enum class ConnectFailure {
  None,
  NothingListening,
  TimedOut,
  Unreachable,
  LoginTooLong,
  NotADevice,
  NoLoginReply,
  LoginRefused,
};
// A short text for logs: "nothing listens at the address and port", ...
const char* ConnectFailureText(ConnectFailure failure);

// Called on the caller's thread during an upload after every data block.
using UploadProgress = std::function<void(uint64_t sent, uint64_t total)>;

class TKwConn {
 public:
  explicit TKwConn(ConnKind kind);
  ~TKwConn();  // DisConnect
  TKwConn(const TKwConn&) = delete;
  TKwConn& operator=(const TKwConn&) = delete;

  void SetParams(const ConnParams& params);
  // The event that interrupts this connection's blocking steps (null: none).
  void SetAbort(const platform::WakeEvent* abort) { link_.SetAbort(abort); }

  // Connects within the time-out and logs in (the 1001 exchange); the login reply is
  // awaited for the connect time-out, at most the command time-out. True when logged in;
  // true at once when already logged in. LastFailure tells why it failed.
  bool Connect();
  ConnectFailure LastFailure() const { return failure_; }
  // Stops the receive thread and closes; the session id is kept for the next login.
  // From inside a handler: see the class comment.
  bool DisConnect();
  bool IsLoggedIn() const { return loggedIn_; }
  int UserRight() const { return userRight_; }
  uint32_t SessionId() const { return session_; }

  // Starts the receive thread with the markers this connection accepts; its units and
  // its loss go to the handlers. Only when logged in.
  bool StartReceive(MarkerSet markers, UnitHandlers handlers);

  // A 1460-byte command packet: the framing words and the session id are written, then
  // it is sent. False when not logged in. Open to every right level.
  bool SendPacket(CmdPacket& packet, int timeoutMs = kCommandTimeoutMs);
  // Bytes sent unchanged (no framing written). False when not logged in.
  bool SendRaw(std::span<const uint8_t> bytes, int timeoutMs = kCommandTimeoutMs);

  // One request/response exchange: the receive thread is held at a unit boundary, the
  // request goes out through SendPacket and units are read until the command packet with
  // the request's code arrives, within timeoutMs. Units the device sends on its own in
  // between go to the receive thread's onUnit after the exchange when the thread was
  // started, else they are dropped. False (reply untouched) on a send failure, when no
  // reply came in time, or on abort.
  bool Exchange(CmdPacket& request, CmdPacket& reply, int timeoutMs = kCommandTimeoutMs);

  // The play request 1002 (stream connection).
  bool Play(uint32_t videoMask, uint32_t audioMask, uint32_t subVideoMask);

  // Configuration records by catalogue id. Get: from the cache when fromCache, else
  // asked of the device (the reply also refreshes the cache). Set: needs right 3; the
  // device's echo goes back into buf and the cache even when it refused; true when the
  // device's result is non-zero. chl is used by per-channel records only; one at or
  // beyond the device's channel count fails with nothing sent.
  bool GetRecord(rec::RecordId id, std::span<uint8_t> buf, int chl, bool fromCache);
  bool SetRecord(rec::RecordId id, std::span<uint8_t> buf, int chl);
  // Why the last request failed (None after one that succeeded): set by GetRecord,
  // SetRecord, SetDevTime, SetDevReboot, SetDevDefault, ClearAlarm and DelFile; other
  // requests leave what StartRequest set.
  PlayError RequestError() const { return requestError_.load(); }
  // Sets the request error to Failed before a request, for requests that tell no cause.
  void StartRequest() { requestError_ = PlayError::Failed; }
  bool GetDevState(std::span<uint8_t> buf);  // 1020 bytes, never cached

  double GetDevTime();  // date-time value; 0 on failure
  bool SetDevTime(double dateTime);
  bool SetDevReboot();
  bool SetDevDefault();
  bool PTZControl(int cmd, int address, int speed, int setPoint);
  bool GetColors(int chl, uint8_t* brightness, uint8_t* contrast, uint8_t* hue,
                 uint8_t* saturation) const;  // from the cached VideoCfg
  bool SetColors(int chl, uint8_t brightness, uint8_t contrast, uint8_t hue, uint8_t saturation);
  bool ClearAlarm(int chl);
  bool DelFile(const std::string& path);
  // Sends a file (kind 2 firmware, else a PTZ definition file); progress may be empty.
  bool UploadFile(const std::string& fileName, int kind, const UploadProgress& progress);

  // Reads the configuration block (1081) before the receive thread starts and lays it
  // over target (areas the block does not carry keep target's bytes); then the whole
  // target becomes this connection's cached image. False (target unchanged) on a wrong
  // marker, an unknown length or a short block.
  bool LoadCfgImage(CfgImageCopy& target);

  // The cached image, whole, for the session to copy after every operation.
  const CfgImageCopy& CfgImage() const { return image_; }
  // Whether the device said at login that it has channel chl; a per-channel record is
  // never asked for or sent for a channel it does not have.
  bool DeviceHasChannel(int chl) const;

 private:
  bool Login();
  // Reads the login reply into bytes; sets failure_ when none came.
  bool ReadLoginReply(std::span<uint8_t> bytes);
  bool Allowed(ConnOp op) const;
  // Frames and sends a packet without the logged-in check (the login itself).
  bool SendFramed(CmdPacket& packet, int timeoutMs);
  // Reads one unit whose marker is in accepted from the held stream before deadlineMs
  // (monotonic); bytes that cannot start such a unit are skipped one at a time.
  bool ReadUnit(std::vector<uint8_t>& unit, MarkerSet accepted, int64_t deadlineMs);
  MarkerSet AcceptedMarkers() const;
  // Copies a record received from the device into buf and the cache.
  void StoreRecord(rec::RecordId id, int chl, std::span<const uint8_t> record,
                   std::span<uint8_t> buf);

  const ConnKind kind_;
  ConnParams params_;
  DeviceLink link_;
  CfgImageCopy image_;
  std::atomic<bool> loggedIn_{false};
  std::atomic<int> userRight_{0};
  std::atomic<uint32_t> session_{0};
  ConnectFailure failure_ = ConnectFailure::None;  // written by Connect on the caller's thread
  std::atomic<PlayError> requestError_{PlayError::None};
  // Sets requestError_ and returns whether it is None.
  bool RequestResult(PlayError error);
  // Why op cannot go out now: NotConnected, NoRights, or None when it can.
  PlayError Blocked(ConnOp op) const;
  // Why an exchange that failed failed: the connection went, or no answer came in time.
  PlayError ExchangeFailure() const;

  mutable std::mutex markersMu_;  // guards markers_
  MarkerSet markers_;
};

}  // namespace kw::fama
