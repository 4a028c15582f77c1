// TKwPlay: configuration, time, control and file slots. Each forwards to the command
// connection and then takes the connection's whole configuration image as the
// object's copy, so readers of the copy see what the device last told.
#include <vector>

#include "fama/kw_play.h"
#include "fama/records/audio_cfg.h"
#include "fama/records/catalogue.h"
#include "fama/records/video_rules.h"
#include "fama/serial_packet.h"
#include "platform/log.h"
#include "platform/window_table.h"
#include "stream/le_bytes.h"

namespace kw::fama {
namespace {

using rec::RecordId;

// Upload progress message to the window the caller names.
constexpr unsigned kMsgUploadProgress = 1124;

}  // namespace

// The whole image is copied. If the connection's image cannot be read, the object's copy stays as
// it was.
void TKwPlay::RefreshImage() {
  std::vector<uint8_t> image(kCfgImageSize);
  if (skt_cmd_.CfgImage().Read(0, image)) CfgImage.Assign(image);
}

// StartRequest runs first, so the error read afterwards belongs to this operation. LastError is
// set on success too, to None. A Failed result while logged out is reported as NotConnected. The
// image is refreshed even on failure, because a refused set still stores the device's echo.
template <class Op>
bool TKwPlay::Forward(Op&& op) {
  skt_cmd_.StartRequest();
  const bool ok = op();
  PlayError error = ok ? PlayError::None : skt_cmd_.RequestError();
  if (error == PlayError::Failed && !skt_cmd_.IsLoggedIn()) error = PlayError::NotConnected;
  LastError = static_cast<int>(error);
  RefreshImage();
  return ok;
}

// Records shared by all channels always use slot 0; the Set flag is ignored.
#define KW_RECORD_SLOTS(Name)                                                              \
  bool TKwPlay::Get_##Name(RecordBuf buf, bool fromCache) {                                \
    return Forward([&] { return skt_cmd_.GetRecord(RecordId::Name, buf, 0, fromCache); }); \
  }                                                                                        \
  bool TKwPlay::Set_##Name(RecordBuf buf, bool) {                                          \
    return Forward([&] { return skt_cmd_.SetRecord(RecordId::Name, buf, 0); });            \
  }
// Only the Get half is generated for per-channel records; their Set slots are written below, and
// Set_AudioCfg does extra work.
#define KW_CHANNEL_RECORD_SLOTS(Name)                                                        \
  bool TKwPlay::Get_##Name(RecordBuf buf, int chl, bool fromCache) {                         \
    return Forward([&] { return skt_cmd_.GetRecord(RecordId::Name, buf, chl, fromCache); }); \
  }
KW_RECORD_SLOTS(NetCfg)
KW_RECORD_SLOTS(WifiCfg)
KW_RECORD_SLOTS(DevInfo)
KW_RECORD_SLOTS(UserCfg)
KW_RECORD_SLOTS(RS485Cfg)
KW_RECORD_SLOTS(AlmCfg)
KW_RECORD_SLOTS(DiDoCfg)
KW_RECORD_SLOTS(FTPCfg)
KW_RECORD_SLOTS(SMTPCfg)
KW_RECORD_SLOTS(DiskCfg)
KW_CHANNEL_RECORD_SLOTS(AudioCfg)
KW_CHANNEL_RECORD_SLOTS(VideoCfg)
KW_CHANNEL_RECORD_SLOTS(MDCfg)
KW_CHANNEL_RECORD_SLOTS(HideAreaCfg)
KW_CHANNEL_RECORD_SLOTS(RecCfg)
#undef KW_RECORD_SLOTS
#undef KW_CHANNEL_RECORD_SLOTS

bool TKwPlay::Set_VideoCfg(RecordBuf buf, int chl, bool) {
  return Forward([&] { return skt_cmd_.SetRecord(RecordId::VideoCfg, buf, chl); });
}
bool TKwPlay::Set_MDCfg(RecordBuf buf, int chl, bool) {
  return Forward([&] { return skt_cmd_.SetRecord(RecordId::MDCfg, buf, chl); });
}
bool TKwPlay::Set_HideAreaCfg(RecordBuf buf, int chl, bool) {
  return Forward([&] { return skt_cmd_.SetRecord(RecordId::HideAreaCfg, buf, chl); });
}
bool TKwPlay::Set_RecCfg(RecordBuf buf, int chl, bool) {
  return Forward([&] { return skt_cmd_.SetRecord(RecordId::RecCfg, buf, chl); });
}

// buf now holds the device's echo, which StoreRecord copied in, so the codec read below is the one
// the device keeps. An out-of-range channel or a short buffer still counts as success.
bool TKwPlay::Set_AudioCfg(RecordBuf buf, int chl, bool) {
  if (!Forward([&] { return skt_cmd_.SetRecord(RecordId::AudioCfg, buf, chl); })) return false;
  if (chl < 0 || chl >= channels_ || buf.size() < rec::AudioCfg::kSize) return true;
  // A channel whose sound changes codec gets the output reopened in the new format.
  const int codec = stream::LoadLE<int32_t>(buf, rec::AudioCfg::kCodec);
  ChannelPipeline& c = media_.Channel(chl);
  if (c.AudioType() == codec) return true;
  // The output is reopened only when the record is active and a PCM format can be derived from it.
  // It is deactivated, reformatted and then reactivated.
  if (stream::LoadLE<int32_t>(buf, rec::AudioCfg::kActive) == 1) {
    if (const auto f = rec::PcmFormatOf(buf)) {
      media::TWaveOut& wave = media_.Sound();
      wave.SetActive(false);
      wave.SetFormat(media::PcmFormat{1, f->channels, f->samplesPerSec, f->avgBytesPerSec,
                                      f->blockAlign, f->bitsPerSample, 18});
      wave.SetActive(true);
    }
  }
  // MP3 sound needs its decoder; PCM is passed through. The device took the record, so
  // the set succeeded; a decoder that will not open costs the sound, and says so.
  if (!c.SetAudioType(codec))
    Log(LogLevel::Warning, Context(), "no decoder for audio codec " + std::to_string(codec));
  return true;
}

// Device state is always fetched live; the cache flag is ignored.
bool TKwPlay::Get_DevState(RecordBuf buf, bool) {
  return Forward([&] { return skt_cmd_.GetDevState(buf); });
}

// A progressWnd of 0 means no progress messages. Otherwise each sent block posts the sent and
// total byte counts, narrowed to int.
bool TKwPlay::UploadFile(const std::string& fileName, int kind, int progressWnd) {
  UploadProgress progress;
  if (progressWnd != 0) {
    progress = [progressWnd](uint64_t sent, uint64_t total) {
      PostWindowMessage(progressWnd, kMsgUploadProgress, static_cast<int>(sent),
                        static_cast<int>(total));
    };
  }
  return Forward([&] { return skt_cmd_.UploadFile(fileName, kind, progress); });
}

bool TKwPlay::ClearAlarm(int chl) {
  const bool ok = Forward([&] { return skt_cmd_.ClearAlarm(chl); });
  // The local alarm flag is cleared only when the device accepted the request and chl indexes
  // alarms_, so -1 clears none.
  if (ok && chl >= 0 && chl < static_cast<int>(alarms_.size())) alarms_[chl] = 0;
  return ok;
}

bool TKwPlay::SetDevTime(double dateTime) {
  return Forward([&] { return skt_cmd_.SetDevTime(dateTime); });
}

// This bypasses Forward, so LastError keeps its earlier value.
double TKwPlay::GetDevTime() {
  const double t = skt_cmd_.GetDevTime();
  RefreshImage();
  return t;
}

bool TKwPlay::SetDevReboot() {
  return Forward([&] { return skt_cmd_.SetDevReboot(); });
}

bool TKwPlay::SetDevDefault() {
  return Forward([&] { return skt_cmd_.SetDevDefault(); });
}

bool TKwPlay::Get_Colors(int chl, uint8_t* brightness, uint8_t* contrast, uint8_t* hue,
                         uint8_t* saturation) {
  return Forward([&] { return skt_cmd_.GetColors(chl, brightness, contrast, hue, saturation); });
}

bool TKwPlay::Set_Colors(int chl, uint8_t brightness, uint8_t contrast, uint8_t hue,
                         uint8_t saturation) {
  return Forward([&] { return skt_cmd_.SetColors(chl, brightness, contrast, hue, saturation); });
}

bool TKwPlay::DelFile(const std::string& fileName) {
  return Forward([&] { return skt_cmd_.DelFile(fileName); });
}

// A packet whose head shows the command marker and the exact command length is rebuilt as a
// CmdPacket and sent that way; anything else goes out raw. LastError is not touched, and any
// exception turns into false.
bool TKwPlay::SendPacket(std::span<const uint8_t> packet) {
  if (packet.empty()) return false;
  try {
    if (packet.size() >= UnitHeadLayout::kSize) {
      const auto head = ReadUnitHead(packet);
      if (head->marker == kMarkerCmd && head->length == CmdPacketLayout::kLength) {
        CmdPacket p;
        if (!CmdPacket::FromBytes(packet, p)) return false;
        return skt_cmd_.SendPacket(p, kCommandTimeoutMs);
      }
    }
    return skt_cmd_.SendRaw(packet, kCommandTimeoutMs);
  } catch (...) {
    LogCaught(Context(), "SendPacket");
    return false;
  }
}

// If the data cannot be framed as a serial packet, the result is false and nothing is sent.
bool TKwPlay::SerialTranslate(std::span<const uint8_t> data) {
  const auto packet = BuildSerialPacket(data);
  if (!packet) return false;
  return SendPacket(packet->Bytes());
}

}  // namespace kw::fama
