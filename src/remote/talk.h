#pragma once
// TTalk: the talk object behind a KwNet_ talk handle. It captures the computer's sound
// (TWaveIn, 4096-byte blocks) and sends each block as one talk packet to a family-A
// device: over its own TCP connection to the device's data port (mode other than 0) or
// as one UDP datagram to the device's address and data port (mode 0).
//
// SetTalk copies what it needs of the play object (its addresses, data port, connect
// time-out and the sound format of channel 0), so the play object may be freed while
// talk goes on; the packets keep going to the device it described.
//
// Threads: SetTalk, Free and the queries may be called from any thread; control_mu_
// serialises SetTalk and Free. The sending runs on the capture thread and touches the
// target and the packet buffer only while capture runs; SetTalk and Free stop capture
// (joining the capture thread) before they change either, so the two never overlap. A
// TCP send may block the capture thread up to kSendTimeoutMs; ALSA's buffer keeps the
// sound meanwhile and an overrun is recovered.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "famb/tcskt.h"
#include "media/wave_in.h"
#include "play/iplay.h"
#include "remote/my_udp.h"
#include "remote/talk_packet.h"

namespace kw::remote {

// Mode 0 sends datagrams; any other value sends over TCP.
inline constexpr int kTalkModeUdp = 0;

// What talk keeps of its play object.
struct TalkTarget {
  std::string svrIp;         // where the TCP connection goes
  std::string devIp;         // the packets' address text; where UDP datagrams go
  std::string udpHost;       // devIp as a dotted address (UDP mode)
  uint16_t dataPort = 0;     // the device's data port, for both
  int connTimeoutMs = 5000;  // bound of the TCP connect
  media::PcmFormat format;   // from the AudioCfg record of channel 0
};

// The target a play object describes.
TalkTarget TalkTargetOf(const TPlay& play);

// Why SetTalk failed (Ok: it did not).
enum class TalkError {
  Ok,
  FamilyB,        // a family-B play object: that family has no talk
  BadAddress,     // the device address text does not fit the packet's 20 bytes, or
                  // (UDP mode) does not resolve
  ConnectFailed,  // TCP mode: the data port could not be reached
  NoCapture,      // the capture device cannot be opened or refuses the format
};

struct TalkStats {
  uint64_t blocks = 0;   // captured blocks handed to the sender
  uint64_t packets = 0;  // packets sent whole
  uint64_t bytes = 0;    // sound bytes in those packets
  uint64_t dropped = 0;  // blocks not sent: closed socket, failed send
};

class TTalk {
 public:
  static constexpr int kSendTimeoutMs = famb::kExchangeTimeoutMs;

  TTalk();
  TTalk(const TTalk&) = delete;
  TTalk& operator=(const TTalk&) = delete;
  ~TTalk();

  // Stores the mode. A play object (not family B) becomes the target: capture stops,
  // the UDP socket is deactivated, then TCP mode connects the TCP socket to the play
  // object's SvrIP and DataPort (a connection to another target is closed first; one to
  // the same target is kept) and UDP mode activates the UDP socket; capture restarts
  // in the play object's sound format, sending every block. Without a play object
  // capture stops and the sockets stay. On a failure other than FamilyB talk is left
  // silent (capture stopped, no target).
  TalkError SetTalk(const TPlay* play, int mode);
  // Clears the target, stops capture and closes both sockets.
  void Free();

  // Why the last SetTalk failed; Ok after one that did not.
  TalkError LastError() const { return lastError_.load(); }
  TalkStats Stats() const;
  int Mode() const { return mode_.load(); }
  bool Capturing() const { return capture_.IsOpen(); }
  media::PcmFormat CaptureFormat() const { return capture_.Format(); }
  std::string CaptureStatus() const { return capture_.Status(); }
  bool TcpConnected() const { return tcp_.Connected(); }
  bool UdpActive() const { return udp_.Active(); }

 private:
  void StopLocked();
  TalkError SetTalkLocked(const TPlay* play, int mode);
  void Send(std::span<const uint8_t> block);  // the capture thread

  std::mutex control_mu_;
  std::atomic<int> mode_{kTalkModeUdp};
  std::atomic<TalkError> lastError_{TalkError::Ok};
  // Read by the capture thread while it runs; written only while it is stopped.
  std::optional<TalkTarget> target_;
  bool tcpMode_ = false;
  TalkPacketBuffer packet_{};
  TMyUDP udp_;
  famb::TCSkt tcp_;
  std::string tcpPeer_;  // "svrIp:port" of the TCP connection, while there is one
  std::atomic<uint64_t> blocks_{0}, packets_{0}, bytes_{0}, dropped_{0};
  media::TWaveIn capture_;  // last: stopped first, before the sockets go
};

}  // namespace kw::remote
