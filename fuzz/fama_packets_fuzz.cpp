// Command packets from a device: every reader the client applies to them must stay
// inside the packet, and what a reader takes out must survive being written back.
//
// Input: byte 0 chooses the packet kind (low 3 bits) and, for record replies, the
// record (the bits above); the rest is the packet (cut or zero-filled to 1460 bytes).
// Kind 6 is a whole conversation instead: the rest is everything a device sends on a
// command connection (login reply, then units), read by a real connection on loopback
// that logs in, loads the configuration block and asks for time, state and records.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <thread>
#include <vector>

#include "api/session_tables.h"
#include "fama/alarm_packet.h"
#include "fama/cmd_packet.h"
#include "fama/colour_packet.h"
#include "fama/delete_file_packet.h"
#include "fama/kw_conn.h"
#include "fama/login_packet.h"
#include "fama/play_packet.h"
#include "fama/ptz_packet.h"
#include "fama/records/catalogue.h"
#include "fama/records/records.h"
#include "fama/records/versions.h"
#include "fama/time_packet.h"
#include "loopback_peer.h"
#include "platform/datetime.h"

namespace {

using namespace kw::fama;
using kw::rec::RecordId;
using L = CmdPacketLayout;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The packet the bytes make: taken as they are when they are 1460 long.
CmdPacket PacketOf(std::span<const uint8_t> bytes) {
  CmdPacket p;
  if (!CmdPacket::FromBytes(bytes, p)) p.PutBytes(0, bytes);
  return p;
}

// Login reply: the fields the connection keeps, the DevInfo record it caches and the
// versions read from it.
void LoginReplyPacket(const CmdPacket& p) {
  const auto reply = LoginReply::Parse(p);
  if (!reply) return;
  const auto again = LoginReply::Parse(reply->Build());
  Check(again && again->session == reply->session && again->result == reply->result &&
        again->right == reply->right && again->devInfo == reply->devInfo &&
        again->hasChannelBlocks == reply->hasChannelBlocks && again->video == reply->video &&
        again->audio == reply->audio);
  kw::rec::ToJson(RecordId::DevInfo, reply->devInfo);
  kw::rec::LoginCarriesSettings(kw::rec::FileVersion(reply->devInfo));
  kw::rec::OffersPtzUpload(kw::rec::SoftwareVersion(reply->devInfo));
}

// Alarm and alarm cleared: the receive path turns the time into a date-time value.
void AlarmPackets(const CmdPacket& p) {
  if (const auto alarm = AlarmPacket::Parse(p)) {
    kw::DateTimeToCalendar(kw::SecondsToDateTime(alarm->time));
    const auto again = AlarmPacket::Parse(alarm->Build(p.Session()));
    Check(again && again->type == alarm->type && again->time == alarm->time &&
          again->channel == alarm->channel && again->flag == alarm->flag);
  }
  if (const auto cleared = ClearAlarmPacket::Parse(p)) {
    const auto again = ClearAlarmPacket::Parse(cleared->Build(p.Session()));
    Check(again && again->channel == cleared->channel && again->time == cleared->time);
  }
}

// Device time: seconds → date-time value (as GetDevTime returns it) → the same seconds.
void TimePacket(const CmdPacket& p) {
  const auto seconds = static_cast<int32_t>(TimeSeconds(p));
  const double value = kw::SecondsToDateTime(seconds);
  Check(kw::DateTimeToSeconds(value) == seconds);
  kw::DateTimeToCalendar(value);
}

// DevState reply: the record and the count of user connections in it.
void DevStatePacket(const CmdPacket& p) {
  const auto state = p.Slice(L::kPayload, kw::rec::Info(RecordId::DevState).size);
  kw::api::CountUserConnections(state);
  kw::rec::ToJson(RecordId::DevState, state);
}

// A record get or set reply: the record as the connection stores it, and its JSON form.
void RecordPacket(const CmdPacket& p, unsigned which) {
  const auto id = static_cast<RecordId>(which % kw::rec::kRecords.size());
  const auto record = p.Slice(L::kPayload, kw::rec::Info(id).size);
  Check(record.size() == kw::rec::Info(id).size);
  kw::rec::ToJson(id, record);
  kw::rec::RecordChannel(id, record);
}

// The remaining packet readers (requests a simulated device reads, kept in step).
void OtherPackets(const CmdPacket& p) {
  LoginRequest::Parse(p);
  PlayRequest::Parse(p);
  PtzPacket::Parse(p);
  ColourPacket::Parse(p);
  DeleteFilePath(p);
  p.IsCommandPacket();
}

// A device that sends these bytes at once and then ends its side, so that every read
// past them fails at once instead of waiting for its time-out.
void Conversation(std::span<const uint8_t> device) {
  static const kw::fuzz::LoopbackListener listener;
  std::thread peer([&] {
    const int fd = listener.Accept();
    if (fd < 0) return;
    ::send(fd, device.data(), device.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    uint8_t sink[4096];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    kw::fuzz::ResetPeer(fd);
  });
  {
    TKwConn conn(ConnKind::Command);
    conn.SetParams({"127.0.0.1", listener.Port(), "127.0.0.1", "admin", "admin", 2000});
    if (conn.Connect()) {
      kw::CfgImageCopy image;
      conn.LoadCfgImage(image);
      conn.GetDevTime();
      std::vector<uint8_t> record(kw::rec::Info(RecordId::DevState).size);
      conn.GetDevState(record);
      conn.GetRecord(RecordId::VideoCfg, record, 0, false);
      conn.SetRecord(RecordId::NetCfg, record, 0);
    }
  }  // the connection closes: the peer's reading ends
  peer.join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const CmdPacket p = PacketOf({data + 1, size - 1});
  switch (data[0] & 7u) {
    case 0:
      LoginReplyPacket(p);
      break;
    case 1:
      AlarmPackets(p);
      break;
    case 2:
      TimePacket(p);
      break;
    case 3:
      DevStatePacket(p);
      break;
    case 4:
      RecordPacket(p, data[0] >> 3);
      break;
    case 6:
      Conversation({data + 1, size - 1});
      break;
    default:
      OtherPackets(p);
      break;
  }
  return 0;
}
