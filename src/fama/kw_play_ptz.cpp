// TKwPlay: PTZ control. Devices of type 11 with firmware below the PTZ upload version
// take the head's own serial bytes: the PTZ builder makes them from the channel's PTZ
// decoder entry (protocol, address, speed) and they go out through the serial
// pass-through, a split command as two messages with its pause between them. Every
// other device builds the bytes itself from the PTZ form of command 1018.
#include <array>

#include "fama/kw_play.h"
#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "fama/records/ptz_decoder.h"
#include "fama/records/versions.h"
#include "ptz/ptz_message.h"
#include "stream/le_bytes.h"

namespace kw::fama {

bool TKwPlay::PTZControl(int cmd, int address, int speed, int setPoint, int protocol, int chl) {
  std::array<uint8_t, rec::DevInfo::kSize> devInfo{};
  CfgImage.Read(rec::ImageOffset(rec::RecordId::DevInfo), devInfo);
  if (!rec::BuildsPtzLocally(stream::LoadLE<int32_t>(devInfo, rec::DevInfo::kDevType),
                             rec::SoftwareVersion(devInfo)))
    return skt_cmd_.PTZControl(cmd, address, speed, setPoint);

  // The head runs at the speed its decoder entry is configured for.
  const auto decoder = rec::PtzDecoderOf(CfgImage, chl);
  if (!decoder) return false;
  std::lock_guard lock(ptzMu_);
  SelectPtzLocked(protocol);
  // A protocol the library does not store (one uploaded to the device) gets nothing,
  // never the bytes of the protocol loaded before.
  if (!ptzReady_) return false;
  const auto message = ptz_.Build(cmd, address, decoder->speed, setPoint);
  if (!message) return false;
  return ptz::SendPtzMessage(
      *message, [this](std::span<const uint8_t> part) { return SerialTranslate(part); });
}

void TKwPlay::SetPTZProtocol(int index) {
  std::lock_guard lock(ptzMu_);
  SelectPtzLocked(index);
}

void TKwPlay::SelectPtzLocked(int index) {
  if (index == PTZProtocol) return;
  PTZProtocol = index;
  ptzReady_ = ptz_.SelectProtocol(index);
}

}  // namespace kw::fama
