// TKwConn: configuration records, device state and time, and the control commands.
#include <array>
#include <vector>

#include "fama/alarm_packet.h"
#include "fama/colour_packet.h"
#include "fama/command_codes.h"
#include "fama/defaults_packet.h"
#include "fama/delete_file_packet.h"
#include "fama/kw_conn.h"
#include "fama/ptz_packet.h"
#include "fama/records/dev_info.h"
#include "fama/records/records.h"
#include "fama/records/video_cfg.h"
#include "fama/time_packet.h"
#include "platform/datetime.h"
#include "platform/lib_clock.h"
#include "stream/le_bytes.h"

namespace kw::fama {
namespace {

using rec::RecordId;
using L = CmdPacketLayout;

// The device-state record's size, taken from the record table; the assertion guarantees that
// GetDevState never copies more bytes than one command payload holds.
constexpr std::size_t kDevStateSize = rec::Info(RecordId::DevState).size;
static_assert(kDevStateSize <= L::kPayloadSize);

// This checks against the table's largest channel count, not the device's own count;
// DeviceHasChannel does the per-device check from the cached DevInfo record.
bool ValidChannel(int chl) {
  return chl >= 0 && chl < rec::kMaxChannels;
}

// The slot a record operation works on: the channel for per-channel records, 0 for the
// others; nothing for a channel outside the image.
std::optional<int> SlotOf(const rec::RecordInfo& r, int chl) {
  // Records that are not per-channel always use slot 0, whatever chl holds. For example, NetCfg
  // with chl 7 still reads and writes slot 0.
  if (!r.perChannel) return 0;
  if (!ValidChannel(chl)) return std::nullopt;
  return chl;
}

}  // namespace

// Reads the channel count as a little-endian 32-bit word inside the cached DevInfo record. A count
// of 4 accepts channels 0 to 3 and rejects 4. It is false when the image cannot be read. Callers
// pass slots that SlotOf has already made non-negative.
bool TKwConn::DeviceHasChannel(int chl) const {
  std::array<uint8_t, 4> count{};
  if (!image_.Read(rec::ImageOffset(RecordId::DevInfo) + rec::DevInfo::kChannels, count))
    return false;
  return chl < stream::LoadLE<int32_t>(count, 0);
}

// The caller's buffer and the image both receive the same bytes. buf must hold at least
// record.size() bytes, which the callers ensure by checking buf.size() against r.size first.
void TKwConn::StoreRecord(RecordId id, int chl, std::span<const uint8_t> record,
                          std::span<uint8_t> buf) {
  std::copy(record.begin(), record.end(), buf.begin());
  image_.Write(rec::ImageOffset(id, chl), record);
}

// Each request path ends here, so RequestError always describes the latest call and the returned
// bool agrees with it.
bool TKwConn::RequestResult(PlayError error) {
  requestError_ = error;
  return error == PlayError::None;
}

// Being logged out is reported before missing rights.
PlayError TKwConn::Blocked(ConnOp op) const {
  if (!loggedIn_) return PlayError::NotConnected;
  return Allowed(op) ? PlayError::None : PlayError::NoRights;
}

// A failed exchange on a session that is still logged in counts as a timeout; otherwise the
// connection is gone.
PlayError TKwConn::ExchangeFailure() const {
  return loggedIn_ ? PlayError::TimedOut : PlayError::NotConnected;
}

// The checks run in a fixed order: arguments, then channel, then cache. A cache read needs no
// login. After that come login, the device's channel count and rights, so cached records stay
// readable while offline.
bool TKwConn::GetRecord(RecordId id, std::span<uint8_t> buf, int chl, bool fromCache) {
  // DevState is never kept in the image. It is always fetched live, ignores chl and fromCache, and
  // any failure is reported only as Failed.
  if (id == RecordId::DevState)
    return RequestResult(GetDevState(buf) ? PlayError::None : PlayError::Failed);
  const rec::RecordInfo& r = rec::Info(id);
  const std::optional<int> slot = SlotOf(r, chl);
  // The buffer is checked before the channel, so a bad buffer with a bad channel reports
  // BadArgument.
  if (buf.data() == nullptr || buf.size() < r.size) return RequestResult(PlayError::BadArgument);
  if (!slot) return RequestResult(PlayError::NoSuchChannel);
  if (fromCache)
    return RequestResult(image_.Read(rec::ImageOffset(id, *slot), buf.first(r.size))
                             ? PlayError::None
                             : PlayError::Failed);
  if (!loggedIn_) return RequestResult(PlayError::NotConnected);
  // This relies on a DevInfo record already cached in the image.
  if (r.perChannel && !DeviceHasChannel(*slot)) return RequestResult(PlayError::NoSuchChannel);
  if (!Allowed(ConnOp::GetRecord)) return RequestResult(PlayError::NoRights);

  CmdPacket request = CmdPacket::Request(r.getCode, session_);
  // RecCfg is asked for without a channel; the other per-channel records name theirs.
  if (r.perChannel && id != RecordId::RecCfg) request.PutU32(L::kPayload, *slot);
  CmdPacket reply;
  if (!Exchange(request, reply)) return RequestResult(ExchangeFailure());
  // Only RecCfg treats a zero result as a refusal; other records store the reply whatever its
  // result.
  if (id == RecordId::RecCfg && reply.Result() == 0) return RequestResult(PlayError::Refused);
  StoreRecord(id, *slot, reply.Slice(L::kPayload, r.size), buf);
  return RequestResult(PlayError::None);
}

// Records with setCode 0 cannot be written. The record is copied to r.size bytes so that
// PrepareForSet can adjust it per slot; the caller's buffer changes only when the echo is stored.
bool TKwConn::SetRecord(RecordId id, std::span<uint8_t> buf, int chl) {
  const rec::RecordInfo& r = rec::Info(id);
  const std::optional<int> slot = SlotOf(r, chl);
  if (r.setCode == 0 || buf.data() == nullptr || buf.size() < r.size)
    return RequestResult(PlayError::BadArgument);
  if (!slot) return RequestResult(PlayError::NoSuchChannel);
  if (!loggedIn_) return RequestResult(PlayError::NotConnected);
  if (r.perChannel && !DeviceHasChannel(*slot)) return RequestResult(PlayError::NoSuchChannel);
  if (!Allowed(ConnOp::SetRecord)) return RequestResult(PlayError::NoRights);

  std::vector<uint8_t> record(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(r.size));
  // If PrepareForSet rejects the record, nothing is sent.
  if (!rec::PrepareForSet(id, record, *slot)) return RequestResult(PlayError::BadArgument);
  CmdPacket request = CmdPacket::Request(r.setCode, session_);
  request.PutBytes(L::kPayload, record);
  CmdPacket reply;
  if (!Exchange(request, reply)) return RequestResult(ExchangeFailure());
  // The echo is what the device now holds, also when it refused the record.
  StoreRecord(id, *slot, reply.Slice(L::kPayload, r.size), buf);
  return RequestResult(reply.Result() != 0 ? PlayError::None : PlayError::Refused);
}

// Unlike the other requests, this neither checks login nor sets RequestResult itself; GetRecord
// wraps it for that. Exactly kDevStateSize bytes of the payload reach buf.
bool TKwConn::GetDevState(std::span<uint8_t> buf) {
  if (buf.data() == nullptr || buf.size() < kDevStateSize || !Allowed(ConnOp::GetDevState))
    return false;
  CmdPacket request = CmdPacket::Request(cmd::kGetDevState, session_);
  CmdPacket reply;
  if (!Exchange(request, reply)) return false;
  const auto state = reply.Slice(L::kPayload, kDevStateSize);
  std::copy(state.begin(), state.end(), buf.begin());
  return true;
}

// Returns 0 when rights are missing or the exchange fails, and it leaves RequestError untouched.
// The reply's seconds are read as a signed 32-bit value before conversion.
double TKwConn::GetDevTime() {
  if (!Allowed(ConnOp::GetDevTime)) return 0;
  CmdPacket request = BuildGetTime(session_);
  CmdPacket reply;
  if (!Exchange(request, reply)) return 0;
  return SecondsToDateTime(static_cast<int32_t>(TimeSeconds(reply)));
}

bool TKwConn::SetDevTime(double dateTime) {
  if (const PlayError e = Blocked(ConnOp::SetDevTime); e != PlayError::None)
    return RequestResult(e);
  // The date-time is converted to seconds and narrowed to an unsigned 32-bit word for the packet.
  CmdPacket request = BuildSetTime(session_, static_cast<uint32_t>(DateTimeToSeconds(dateTime)));
  CmdPacket reply;
  if (!Exchange(request, reply)) return RequestResult(ExchangeFailure());
  return RequestResult(reply.Result() != 0 ? PlayError::None : PlayError::Refused);
}

// No reply is awaited, so success means only that the packet went out.
bool TKwConn::SetDevReboot() {
  if (const PlayError e = Blocked(ConnOp::SetDevReboot); e != PlayError::None)
    return RequestResult(e);
  CmdPacket packet = CmdPacket::Request(cmd::kReboot, session_);
  return RequestResult(SendPacket(packet) ? PlayError::None : PlayError::Failed);
}

bool TKwConn::SetDevDefault() {
  if (const PlayError e = Blocked(ConnOp::SetDevDefault); e != PlayError::None)
    return RequestResult(e);
  CmdPacket packet = BuildRestoreDefaults(session_);
  return RequestResult(SendPacket(packet) ? PlayError::None : PlayError::Failed);
}

// Only rights are checked: there is no login test and no RequestResult, so RequestError keeps its
// earlier value.
bool TKwConn::PTZControl(int cmd, int address, int speed, int setPoint) {
  if (!Allowed(ConnOp::PTZControl)) return false;
  CmdPacket packet = PtzPacket{static_cast<uint32_t>(cmd), static_cast<uint32_t>(address),
                               static_cast<uint32_t>(speed), static_cast<uint32_t>(setPoint)}
                         .Build(session_);
  return SendPacket(packet);
}

// Reads only the cached VideoCfg, with no exchange. The four bytes at kColors are brightness,
// contrast, hue and saturation in that order. A null output skips its byte.
bool TKwConn::GetColors(int chl, uint8_t* brightness, uint8_t* contrast, uint8_t* hue,
                        uint8_t* saturation) const {
  if (!ValidChannel(chl)) return false;
  std::array<uint8_t, 4> colours{};
  if (!image_.Read(rec::ImageOffset(RecordId::VideoCfg, chl) + rec::VideoCfg::kColors, colours))
    return false;
  uint8_t* out[] = {brightness, contrast, hue, saturation};
  for (std::size_t i = 0; i < colours.size(); ++i)
    if (out[i] != nullptr) *out[i] = colours[i];
  return true;
}

bool TKwConn::SetColors(int chl, uint8_t brightness, uint8_t contrast, uint8_t hue,
                        uint8_t saturation) {
  // The packet is sent without a reply. The image is updated only after the send succeeds, so the
  // cached colours are the ones sent, not ones the device confirmed.
  if (!Allowed(ConnOp::SetColors) || !ValidChannel(chl)) return false;
  CmdPacket packet =
      ColourPacket{static_cast<uint32_t>(chl), brightness, contrast, hue, saturation}.Build(
          session_);
  if (!SendPacket(packet)) return false;
  const std::array<uint8_t, 4> colours{brightness, contrast, hue, saturation};
  image_.Write(rec::ImageOffset(RecordId::VideoCfg, chl) + rec::VideoCfg::kColors, colours);
  return true;
}

bool TKwConn::ClearAlarm(int chl) {
  if (const PlayError e = Blocked(ConnOp::ClearAlarm); e != PlayError::None)
    return RequestResult(e);
  // The packet carries the library clock's current seconds; chl goes out as given, with no range
  // check here.
  CmdPacket request = ClearAlarmPacket{static_cast<uint32_t>(LibNowSeconds()), chl}.Build(session_);
  CmdPacket reply;
  if (!Exchange(request, reply)) return RequestResult(ExchangeFailure());
  return RequestResult(reply.Result() != 0 ? PlayError::None : PlayError::Refused);
}

bool TKwConn::DelFile(const std::string& path) {
  if (const PlayError e = Blocked(ConnOp::DelFile); e != PlayError::None) return RequestResult(e);
  // If the path cannot be packed into a request, the result is BadArgument and nothing is sent.
  std::optional<CmdPacket> request = BuildDeleteFile(session_, path);
  if (!request) return RequestResult(PlayError::BadArgument);
  CmdPacket reply;
  if (!Exchange(*request, reply)) return RequestResult(ExchangeFailure());
  return RequestResult(reply.Result() != 0 ? PlayError::None : PlayError::Refused);
}

}  // namespace kw::fama
