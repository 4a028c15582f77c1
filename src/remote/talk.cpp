/*
 * Runs talk for one handle. SetTalk copies what it needs of a play object into a TalkTarget,
 * writes the packet head, opens the TCP connection or activates the UDP socket, and then starts
 * capture. The capture callback Send wraps each block in a talk packet and sends it. Changes to
 * target_, packet_ and tcpMode_ happen under control_mu_ and only after StopLocked has stopped
 * capture, so Send on the capture thread always sees them fixed. Free undoes all of this, and the
 * atomic counters record what became of each block.
 */
#include "remote/talk.h"

#include "fama/records/audio_cfg.h"
#include "fama/records/catalogue.h"
#include "famb/c2_play.h"
#include "platform/log.h"
#include "platform/tcp_socket.h"
#include "stream/le_bytes.h"

namespace kw::remote {
namespace {

// Reads channel 0's AudioCfg record from the play object's configuration image. The 16-bit fields
// are read as 32-bit words and cut to their low 16 bits.
media::PcmFormat AudioFormatOf(const TPlay& play) {
  std::array<uint8_t, rec::AudioCfg::kSize> audio{};
  play.CfgImage.Read(rec::ImageOffset(rec::RecordId::AudioCfg, 0), audio);
  auto u16 = [&](std::size_t at) { return static_cast<uint16_t>(stream::LoadU32(audio, at)); };
  media::PcmFormat f;
  f.channels = u16(rec::AudioCfg::kChannels);
  f.samplesPerSec = stream::LoadU32(audio, rec::AudioCfg::kSampleRate);
  f.avgBytesPerSec = stream::LoadU32(audio, rec::AudioCfg::kAvgBytesPerSec);
  f.blockAlign = u16(rec::AudioCfg::kBlockAlign);
  f.bitsPerSample = u16(rec::AudioCfg::kBitsPerSample);
  return f;
}

// Builds the key that tells whether a kept TCP connection leads to the same device: svrIp, a
// colon, then the data port in decimal.
std::string Peer(const TalkTarget& t) {
  return t.svrIp + ":" + std::to_string(t.dataPort);
}

}  // namespace

TalkTarget TalkTargetOf(const TPlay& play) {
  TalkTarget t;
  t.svrIp = play.SvrIP.Get();
  t.devIp = play.DevIP.Get();
  t.dataPort = static_cast<uint16_t>(play.DataPort.load());
  t.connTimeoutMs = play.ConnTimeOut.load();
  t.format = AudioFormatOf(play);
  return t;
}

TTalk::TTalk() {
  // Talk only sends: the UDP socket takes any free local port and joins no group.
  udp_.SetMultiCastIP("");
  udp_.SetLocalIP("0.0.0.0");
  udp_.SetPort(0);
  // Each captured block is handed straight to Send on the capture thread.
  capture_.SetOnData([this](std::span<const uint8_t> block) { Send(block); });
}

TTalk::~TTalk() {
  Free();
}

void TTalk::StopLocked() {
  capture_.SetActive(false);
  target_.reset();
}

TalkError TTalk::SetTalk(const TPlay* play, int mode) {
  std::lock_guard control(control_mu_);
  const TalkError e = SetTalkLocked(play, mode);
  lastError_ = e;
  return e;
}

TalkError TTalk::SetTalkLocked(const TPlay* play, int mode) {
  mode_ = mode;
  // Without a play object only capture stops; the TCP connection and the UDP socket stay for a
  // later SetTalk.
  if (!play) {
    StopLocked();
    return TalkError::Ok;
  }
  if (play->DevType.load() == famb::kDevTypeB) return TalkError::FamilyB;
  TalkTarget target = TalkTargetOf(*play);
  const LogContext ctx = DeviceContext(target.svrIp, target.dataPort);
  // Capture must stop before packet_ and target_ change, because Send reads both on the capture
  // thread.
  StopLocked();
  udp_.SetActive(false);
  // On this failure capture is already stopped and target_ is reset, so talk stays silent.
  if (!WriteTalkHead(packet_, target.devIp, target.dataPort)) {
    Log(LogLevel::Warning, ctx,
        LogText({"talk: the device address \"", target.devIp, "\" does not fit the talk packet"}));
    return TalkError::BadAddress;
  }
  tcpMode_ = mode != kTalkModeUdp;
  if (tcpMode_) {
    const std::string peer = Peer(target);
    // Another device: a new connection. The same device: the connection is kept unless
    // the device has closed it or it failed (nothing comes back on it, so anything but
    // "nothing to read" means it is gone).
    if (tcp_.Connected() &&
        (peer != tcpPeer_ || tcp_.Socket().WaitReadable(0) != platform::WaitResult::TimedOut))
      tcp_.Close();
    const auto address = platform::ResolveIPv4(target.svrIp);
    const auto r = address ? tcp_.OpenWait(*address, target.dataPort, target.connTimeoutMs)
                           : platform::ConnectResult::BadAddress;
    if (r != platform::ConnectResult::Connected) {
      tcp_.Close();
      Log(LogLevel::Warning, ctx, "talk: cannot connect to the device's data port");
      return TalkError::ConnectFailed;
    }
    tcpPeer_ = peer;
  } else {
    const auto address = platform::ResolveIPv4(target.devIp);
    if (!address) {
      Log(LogLevel::Warning, ctx,
          LogText({"talk: the device address \"", target.devIp, "\" does not resolve"}));
      return TalkError::BadAddress;
    }
    target.udpHost = *address;
    udp_.SetActive(true);
  }
  target_ = std::move(target);
  capture_.SetFormat(target_->format);
  // If capture will not start, the target is dropped again, but the TCP connection or the active
  // UDP socket is kept.
  if (!capture_.SetActive(true)) {
    StopLocked();
    return TalkError::NoCapture;
  }
  return TalkError::Ok;
}

void TTalk::Free() {
  std::lock_guard control(control_mu_);
  StopLocked();
  udp_.SetActive(false);
  tcp_.Close();
  tcpPeer_.clear();
}

TalkStats TTalk::Stats() const {
  return {blocks_.load(), packets_.load(), bytes_.load(), dropped_.load()};
}

void TTalk::Send(std::span<const uint8_t> block) {
  if (!target_) return;
  ++blocks_;
  // The head written by SetTalk is reused and only n and the sound change. For example, a
  // 4096-byte block becomes a 4128-byte packet.
  const std::span<const uint8_t> packet = WriteTalkSound(packet_, block);
  bool sent = false;
  if (packet.empty()) {
    sent = false;
  } else if (tcpMode_) {
    if (tcp_.Connected()) {
      sent = tcp_.SendAll(packet, kSendTimeoutMs) == packet.size();
      // A packet cut short leaves the device out of step: nothing more goes out on
      // this connection (the next SetTalk connects again).
      if (!sent) tcp_.Close();
    }
  } else {
    sent =
        udp_.Send(packet, target_->dataPort, target_->udpHost) == static_cast<long>(packet.size());
  }
  // Blocks that leave on no socket count as dropped, including those meeting a closed TCP
  // connection or an oversized block.
  if (!sent) {
    ++dropped_;
    return;
  }
  ++packets_;
  // This counts sound bytes only, not the 32 head bytes of each packet.
  bytes_ += block.size();
}

}  // namespace kw::remote
