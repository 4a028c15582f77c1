// TKwPlay: what the receive threads hand over. Every unit proves the device alive; the
// command packets the device sends on its own carry alarms and keep-alives.
#include "fama/alarm_packet.h"
#include "fama/command_codes.h"
#include "fama/kw_play.h"
#include "platform/datetime.h"
#include "platform/log.h"

namespace kw::fama {
namespace {

// Alarm flags are kept for the channels a device of this family can have.
constexpr int kAlarmChannels = 4;

bool IsAlarmChannel(int32_t chl) {
  return chl >= 0 && chl < kAlarmChannels;
}

}  // namespace

void TKwPlay::OnUnit(std::span<const uint8_t> unit) {
  const bool both = skt_cmd_.IsLoggedIn() && skt_av_.IsLoggedIn();
  IsConnect = both;
  IsPlay = both;
  const auto head = ReadUnitHead(unit);
  if (!head) return;
  switch (head->marker) {
    case kMarkerHeartbeat:
      HeardFromDevice();
      break;
    case kMarkerCmd:
      HeardFromDevice();
      OnCommand(unit);
      break;
    case stream::kMarkerVideo:
      HeardFromDevice();
      if (const auto frame = stream::TFrameHead::Read(unit); frame && frame->Channel < channels_)
        media_.Channel(frame->Channel).CountBytes(static_cast<int>(frame->PayloadSize()));
      media_.Dispatch(unit);
      break;
    case stream::kMarkerAudio:
      HeardFromDevice();
      media_.Dispatch(unit);
      break;
    default:
      break;
  }
}

void TKwPlay::OnCommand(std::span<const uint8_t> bytes) {
  CmdPacket packet;
  if (!CmdPacket::FromBytes(bytes, packet)) return;
  switch (packet.Command()) {
    case cmd::kAlarm: {
      const auto alarm = AlarmPacket::Parse(packet);
      if (!alarm || !IsAlarmChannel(alarm->channel)) break;
      alarms_[alarm->channel] = 1;
      RaiseAlarm(static_cast<int>(alarm->type), SecondsToDateTime(alarm->time), alarm->channel,
                 static_cast<int>(alarm->flag));
      break;
    }
    case cmd::kClearAlarm: {
      const auto cleared = ClearAlarmPacket::Parse(packet);
      if (cleared && IsAlarmChannel(cleared->channel)) alarms_[cleared->channel] = 0;
      break;
    }
    case cmd::kKeepAlive:
    case cmd::kKeepAlive2:
      HeardFromDevice();
      break;
    default:
      break;
  }
}

}  // namespace kw::fama
