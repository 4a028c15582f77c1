// TKwConn: connect and login, framing and sending, the request/response exchange and
// the configuration block. Records, control operations and uploads are in
// kw_conn_records.cpp and kw_conn_upload.cpp.
#include "fama/kw_conn.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fama/command_codes.h"
#include "fama/framing.h"
#include "fama/play_packet.h"
#include "fama/records/config_block.h"

namespace kw::fama {
namespace {

using L = CmdPacketLayout;

// Time left until deadlineMs; 0 when it has passed.
int RemainingMs(int64_t deadlineMs) {
  // Clamped so that a deadline already passed yields 0 rather than a negative wait.
  const int64_t left = deadlineMs - platform::MonotonicMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A reply must be exactly one full command packet: the command marker, the fixed body length and
// the request's command code. Any other unit, including a command packet for another code, is not
// taken as the reply.
bool IsReplyTo(std::span<const uint8_t> unit, uint32_t code) {
  return unit.size() == L::kSize && stream::LoadU32(unit, L::kMarker) == kMarkerCmd &&
         stream::LoadU32(unit, L::kLen) == L::kLength && stream::LoadU32(unit, L::kCommand) == code;
}

// Judged from the 8-byte head alone, before any body is read.
bool IsCommandPacket(const UnitHead& head) {
  return head.marker == kMarkerCmd && head.length == L::kLength;
}

}  // namespace

// The final return covers a value outside the enumerators, such as one cast from an integer.
const char* ConnectFailureText(ConnectFailure failure) {
  switch (failure) {
    case ConnectFailure::None:
      return "no failure";
    case ConnectFailure::NothingListening:
      return "nothing listens at the address and port (connection refused)";
    case ConnectFailure::TimedOut:
      return "timed out";
    case ConnectFailure::Unreachable:
      return "the device cannot be reached";
    case ConnectFailure::NotADevice:
      return "the answer to the login is not a login reply (not a device of this family)";
    case ConnectFailure::LoginTooLong:
      return "the user name, password or address is too long for the login";
    case ConnectFailure::NoLoginReply:
      return "the peer closed the connection without answering the login";
    case ConnectFailure::LoginRefused:
      return "the device refused the login";
  }
  return "unknown failure";
}

// The kind picks the same marker set for the link's receive filter and for markers_, which
// AcceptedMarkers later extends with the command marker.
TKwConn::TKwConn(ConnKind kind)
    : kind_(kind),
      link_(kind == ConnKind::Stream ? kStreamConnMarkers : kCommandConnMarkers),
      markers_(kind == ConnKind::Stream ? kStreamConnMarkers : kCommandConnMarkers) {}

TKwConn::~TKwConn() {
  DisConnect();
}

void TKwConn::SetParams(const ConnParams& params) {
  params_ = params;
}

// When already logged in, this returns true without sending anything. Otherwise the link is torn
// down first, so the open always starts from a closed socket.
bool TKwConn::Connect() {
  if (loggedIn_) return true;
  DisConnect();
  switch (link_.Open(params_.host, params_.port, params_.connTimeOutMs)) {
    case platform::ConnectResult::Connected:
      break;
    case platform::ConnectResult::Refused:
      failure_ = ConnectFailure::NothingListening;
      return false;
    case platform::ConnectResult::TimedOut:
      failure_ = ConnectFailure::TimedOut;
      return false;
    // Every other result (bad address, cancelled by the abort event, failed) is reported as
    // Unreachable.
    default:
      failure_ = ConnectFailure::Unreachable;
      return false;
  }
  const bool ok = Login();
  loggedIn_ = ok;
  if (ok) failure_ = ConnectFailure::None;
  // On a failed login, Login has already set failure_; the close lets the next Connect start over.
  if (!ok) DisConnect();
  return ok;
}

bool TKwConn::Login() {
  LoginRequest request{params_.user, params_.password, params_.devIp, kind_, session_};
  std::optional<CmdPacket> packet = request.Build();
  // failure_ is preset to the cause that holds if the next steps fail without saying why.
  // LoginTooLong means the request could not be built; otherwise NoLoginReply, which
  // ReadLoginReply may refine.
  failure_ = packet ? ConnectFailure::NoLoginReply : ConnectFailure::LoginTooLong;
  if (!packet || !SendFramed(*packet, kCommandTimeoutMs)) return false;

  // Sized for one whole command packet, head included.
  std::array<uint8_t, L::kSize> bytes{};
  if (!ReadLoginReply(bytes)) return false;
  CmdPacket replyPacket;
  std::optional<LoginReply> reply;
  if (CmdPacket::FromBytes(bytes, replyPacket)) reply = LoginReply::Parse(replyPacket);
  // A result of 0 is a refusal. The session id is cleared, so the next login request carries 0.
  if (!reply || reply->result == 0) {
    failure_ = reply ? ConnectFailure::LoginRefused : ConnectFailure::NotADevice;
    session_ = 0;
    return false;
  }
  session_ = reply->session;
  userRight_ = static_cast<int>(reply->right);
  // The device info and, when the reply carries them, each channel's video and audio blocks are
  // written into the cached image. Each goes at its record's offset plus a fixed offset within
  // that record, so the cache holds them from login on.
  image_.Write(rec::ImageOffset(rec::RecordId::DevInfo), reply->devInfo);
  if (reply->hasChannelBlocks) {
    for (std::size_t ch = 0; ch < LoginLayout::kBlockChannels; ++ch) {
      const int c = static_cast<int>(ch);
      image_.Write(rec::ImageOffset(rec::RecordId::VideoCfg, c) + LoginLayout::kVideoCfgTarget,
                   reply->video[ch]);
      image_.Write(rec::ImageOffset(rec::RecordId::AudioCfg, c) + LoginLayout::kAudioCfgTarget,
                   reply->audio[ch]);
    }
  }
  // A reply with a non-zero result but session 0 still counts as a refusal.
  if (session_ == 0) failure_ = ConnectFailure::LoginRefused;
  return session_ != 0;
}

bool TKwConn::ReadLoginReply(std::span<uint8_t> bytes) {
  // The receive thread does not run yet: the reply is read straight off the socket. Its
  // head tells a device's answer from any other program's before the rest is awaited.
  const int wait = params_.connTimeOutMs > 0 ? std::min(params_.connTimeOutMs, kCommandTimeoutMs)
                                             : kCommandTimeoutMs;
  // One deadline covers head and body. For example, connTimeOutMs 5000 gives a wait of 3000, 1500
  // gives 1500, and 0 or a negative value gives 3000.
  const int64_t deadline = platform::MonotonicMs() + wait;
  auto missing = [&] {
    // A read that ends once the deadline has passed counts as TimedOut. One that fails earlier
    // counts as NoLoginReply.
    failure_ = RemainingMs(deadline) == 0 ? ConnectFailure::TimedOut : ConnectFailure::NoLoginReply;
    return false;
  };
  const auto head = bytes.first(UnitHeadLayout::kSize);
  if (!link_.ReadExact(head, wait)) return missing();
  const std::optional<UnitHead> h = ReadUnitHead(head);
  if (!h || !IsCommandPacket(*h)) {
    failure_ = ConnectFailure::NotADevice;
    return false;
  }
  // The body gets only what is left of the wait used for the head.
  if (!link_.ReadExact(bytes.subspan(UnitHeadLayout::kSize), RemainingMs(deadline)))
    return missing();
  return true;
}

// loggedIn_ is cleared even when the close is deferred inside a handler. The result follows
// IsOpen, which counts a pending close as not open.
bool TKwConn::DisConnect() {
  link_.StopReceive();
  link_.Close();
  loggedIn_ = false;
  return !link_.IsOpen();
}

bool TKwConn::StartReceive(MarkerSet markers, UnitHandlers handlers) {
  if (!loggedIn_) return false;
  {
    // Updated under its lock, because AcceptedMarkers may read it on another thread during an
    // exchange.
    std::lock_guard lock(markersMu_);
    markers_ = markers;
  }
  // The link applies the markers only while its receiver is idle.
  link_.SetMarkers(markers);
  return link_.StartReceive(std::move(handlers));
}

// Overwrites the marker, length, second marker and session words, whatever the caller put there.
// The caller's packet is therefore changed.
bool TKwConn::SendFramed(CmdPacket& packet, int timeoutMs) {
  packet.PutU32(L::kMarker, kMarkerCmd);
  packet.PutU32(L::kLen, L::kLength);
  packet.PutU32(L::kMarker2, kMarkerCmd);
  packet.PutU32(L::kSession, session_);
  return link_.Send(packet.Bytes(), timeoutMs);
}

bool TKwConn::SendPacket(CmdPacket& packet, int timeoutMs) {
  if (!loggedIn_ || !Allowed(ConnOp::SendPacket)) return false;
  return SendFramed(packet, timeoutMs);
}

bool TKwConn::SendRaw(std::span<const uint8_t> bytes, int timeoutMs) {
  // An empty buffer is refused before anything is sent.
  if (!loggedIn_ || bytes.empty()) return false;
  return link_.Send(bytes, timeoutMs);
}

bool TKwConn::Play(uint32_t videoMask, uint32_t audioMask, uint32_t subVideoMask) {
  if (!loggedIn_ || !Allowed(ConnOp::Play)) return false;
  // Sent as built: the play request carries 0 where other packets repeat the marker.
  const CmdPacket packet = PlayRequest{videoMask, audioMask, subVideoMask}.Build(session_);
  return SendRaw(packet.Bytes());
}

bool TKwConn::Allowed(ConnOp op) const {
  return RightAllows(op, userRight_);
}

MarkerSet TKwConn::AcceptedMarkers() const {
  // The command marker is always added, so an exchange can recognise its reply even when the
  // receive set lacks that marker.
  std::lock_guard lock(markersMu_);
  MarkerSet accepted = markers_;
  accepted.Add(kMarkerCmd);
  return accepted;
}

// A head is accepted only when its marker is in accepted and its length fits the receive buffer.
// For example, a valid marker with length 600000 exceeds 524280 and is treated as misalignment.
bool TKwConn::ReadUnit(std::vector<uint8_t>& unit, MarkerSet accepted, int64_t deadlineMs) {
  std::array<uint8_t, UnitHeadLayout::kSize> head{};
  if (!link_.ReadExact(head, RemainingMs(deadlineMs))) return false;
  for (;;) {
    const UnitHead h = *ReadUnitHead(head);
    if (accepted.Contains(h.marker) && h.length <= kMaxUnitBody) {
      unit.resize(h.UnitSize());
      std::copy(head.begin(), head.end(), unit.begin());
      // A unit with an empty body is complete with its head.
      if (h.length == 0) return true;
      return link_.ReadExact(std::span(unit).subspan(UnitHeadLayout::kSize),
                             RemainingMs(deadlineMs));
    }
    // Not the start of a unit this connection takes: move on by one byte, as the
    // receive thread does, until a header lines up again (or the time is up).
    if (RemainingMs(deadlineMs) == 0) return false;
    // Slides the 8-byte window: bytes 1..7 move to 0..6, and one new byte is read into position 7.
    std::copy(head.begin() + 1, head.end(), head.begin());
    if (!link_.ReadExact(std::span(head).last(1), RemainingMs(deadlineMs))) return false;
  }
}

// The markers are captured before the hold. The hold is taken before the send, so the receive
// thread cannot consume the reply. Hold, send and reply wait each get timeoutMs, so the whole call
// can take longer than timeoutMs. When the hold is destroyed on return, the receiver resumes with
// the passed-on units.
bool TKwConn::Exchange(CmdPacket& request, CmdPacket& reply, int timeoutMs) {
  if (!loggedIn_) return false;
  const MarkerSet accepted = AcceptedMarkers();
  DeviceLink::Hold hold = link_.HoldReceiver(timeoutMs);
  if (!hold.Held() || !SendPacket(request, timeoutMs)) return false;
  const uint32_t code = request.Command();
  const int64_t deadline = platform::MonotonicMs() + timeoutMs;
  std::vector<uint8_t> unit;
  // Bounded by the deadline also while the device keeps sending other units.
  while (RemainingMs(deadline) > 0 && ReadUnit(unit, accepted, deadline)) {
    // Only the first matching packet is taken; the result is whether it converts into reply.
    if (IsReplyTo(unit, code)) return CmdPacket::FromBytes(unit, reply);
    // An alarm, a keep-alive or a frame the device sent on its own: not the reply, and
    // not to be lost.
    hold.PassOn(unit);
  }
  return false;
}

// Each full command packet arriving ahead of the block is read whole and passed on. The first head
// that is not a command packet is taken as the block's start, and ParseConfigBlockHeader gives its
// body length.
bool TKwConn::LoadCfgImage(CfgImageCopy& target) {
  if (!loggedIn_) return false;
  DeviceLink::Hold hold = link_.HoldReceiver(kCommandTimeoutMs);
  CmdPacket request = CmdPacket::Request(cmd::kReadCfgImage, session_);
  if (!hold.Held() || !SendPacket(request)) return false;

  const int64_t deadline = platform::MonotonicMs() + kCommandTimeoutMs;
  std::vector<uint8_t> block(UnitHeadLayout::kSize);
  for (;;) {
    if (RemainingMs(deadline) == 0 || !link_.ReadExact(block, RemainingMs(deadline))) return false;
    const UnitHead head = *ReadUnitHead(block);
    if (!IsCommandPacket(head)) break;
    // A packet the device sent on its own ahead of the block.
    block.resize(L::kSize);
    if (!link_.ReadExact(std::span(block).subspan(UnitHeadLayout::kSize), RemainingMs(deadline)))
      return false;
    hold.PassOn(block);
    block.resize(UnitHeadLayout::kSize);
  }
  const std::optional<std::size_t> length = rec::ParseConfigBlockHeader(block);
  if (!length) return false;
  block.resize(UnitHeadLayout::kSize + *length);
  // The body read gets a fresh kCommandTimeoutMs, not the time left before the deadline.
  if (!link_.ReadExact(std::span(block).subspan(UnitHeadLayout::kSize), kCommandTimeoutMs))
    return false;

  // The block is applied to a copy of target. Target and the cache therefore change only when
  // ApplyConfigBlock succeeds, and areas the block lacks keep target's bytes.
  std::vector<uint8_t> image(kCfgImageSize);
  target.Read(0, image);
  if (!rec::ApplyConfigBlock(block, image)) return false;
  target.Assign(image);
  image_.Assign(image);
  return true;
}

}  // namespace kw::fama
