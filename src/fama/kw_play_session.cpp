// TKwPlay: family A's steps of the session: its two connections, the configuration
// read at connect, the decoders and the play request.
#include <algorithm>
#include <string_view>
#include <vector>

#include "fama/kw_play.h"
#include "fama/records/audio_cfg.h"
#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "fama/records/video_cfg.h"
#include "fama/records/video_rules.h"
#include "platform/event_loop.h"
#include "platform/library_thread.h"
#include "platform/log.h"
#include "platform/window_table.h"
#include "stream/le_bytes.h"

namespace kw::fama {
namespace {

// Frame scale the renderer cuts off the picture's border, by device.
double CutScaleOf(int devType, std::span<const uint8_t> devInfo) {
  if (devType != 14) return 0.03;
  const std::string_view model(reinterpret_cast<const char*>(devInfo.data()),
                               rec::DevInfo::kModelWidth);
  return model == std::string_view("Ibis\0\0\0\0\0\0\0\0", 12) ? 0.04 : 0.01;
}

PlayError ErrorOf(ConnectFailure failure) {
  switch (failure) {
    case ConnectFailure::None:
      return PlayError::None;
    case ConnectFailure::NothingListening:
      return PlayError::NothingListening;
    case ConnectFailure::TimedOut:
      return PlayError::TimedOut;
    case ConnectFailure::Unreachable:
      return PlayError::Unreachable;
    case ConnectFailure::LoginTooLong:
      return PlayError::BadArgument;
    case ConnectFailure::NotADevice:
      return PlayError::NotADevice;
    case ConnectFailure::NoLoginReply:
      return PlayError::NoLoginReply;
    case ConnectFailure::LoginRefused:
      return PlayError::LoginRefused;
  }
  return PlayError::Failed;
}

std::string TextField(std::span<const uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

}  // namespace

bool TKwPlay::OpenLinks(const ConnSettings& settings, std::string* why) {
  auto fail = [&](std::string_view text, std::string_view detail = {}) {
    *why = LogText({text, detail});
    return false;
  };
  ConnParams params;
  params.host = settings.svrIp;
  params.port = static_cast<uint16_t>(settings.dataPort);
  params.devIp = settings.devIp;
  params.user = settings.user;
  params.password = settings.password;
  params.connTimeOutMs = settings.connTimeOut;
  skt_cmd_.SetParams(params);
  if (!skt_cmd_.Connect()) {
    LastError = static_cast<int>(ErrorOf(skt_cmd_.LastFailure()));
    return fail("command connection: ", ConnectFailureText(skt_cmd_.LastFailure()));
  }
  UserRight = skt_cmd_.UserRight();
  skt_av_.SetParams(params);
  if (!skt_av_.Connect()) {
    LastError = static_cast<int>(ErrorOf(skt_av_.LastFailure()));
    return fail("stream connection: ", ConnectFailureText(skt_av_.LastFailure()));
  }

  // What the login told about the device.
  std::array<uint8_t, rec::DevInfo::kSize> devInfo{};
  skt_cmd_.CfgImage().Read(rec::ImageOffset(rec::RecordId::DevInfo), devInfo);
  CfgImage.Write(rec::ImageOffset(rec::RecordId::DevInfo), devInfo);
  DevType = stream::LoadLE<int32_t>(devInfo, rec::DevInfo::kDevType);
  DevModel.Set(TextField(std::span(devInfo).first(rec::DevInfo::kModelWidth)));

  // A connect that cannot read the configuration or prepare the decoders has no
  // session to offer: both connections close and the connect fails, rather than
  // reporting success with nothing receiving.
  if (!skt_cmd_.LoadCfgImage(CfgImage))
    return fail("the configuration block could not be read (cut short, malformed or not sent)");
  if (!PrepareMedia()) return fail("a decoder could not be opened");
  return true;
}

void TKwPlay::CloseLinks() {
  skt_cmd_.DisConnect();
  skt_av_.DisConnect();
}

bool TKwPlay::PrepareMedia() {
  std::array<uint8_t, rec::VideoCfg::kSize> video{};
  std::array<uint8_t, rec::AudioCfg::kSize> audio{};
  std::array<uint8_t, rec::DevInfo::kSize> devInfo{};
  CfgImage.Read(rec::ImageOffset(rec::RecordId::VideoCfg, 0), video);
  CfgImage.Read(rec::ImageOffset(rec::RecordId::AudioCfg, 0), audio);
  CfgImage.Read(rec::ImageOffset(rec::RecordId::DevInfo), devInfo);
  const int w = stream::LoadLE<int32_t>(video, rec::VideoCfg::kWidth);
  const int h = stream::LoadLE<int32_t>(video, rec::VideoCfg::kHeight);
  // Without a configured size the decoders still open: they learn the size from the
  // stream and the first picture reports it as a size change.
  Width = std::max(w, 0);
  Height = std::max(h, 0);
  ChannelSetup setup;
  setup.videoType = stream::LoadLE<int32_t>(video, rec::VideoCfg::kCodec);
  setup.audioType = stream::LoadLE<int32_t>(audio, rec::AudioCfg::kCodec);
  setup.width = Width;
  setup.height = Height;
  setup.cutScale = CutScaleOf(DevType, devInfo);
  for (int i = 0; i < channels_; ++i)
    if (!media_.Channel(i).Prepare(setup)) return false;

  std::optional<media::PcmFormat> format;
  if (const auto f = rec::PcmFormatOf(audio)) {
    format.emplace();
    format->tag = 1;
    format->channels = f->channels;
    format->samplesPerSec = f->samplesPerSec;
    format->avgBytesPerSec = f->avgBytesPerSec;
    format->blockAlign = f->blockAlign;
    format->bitsPerSample = f->bitsPerSample;
    format->extraSize = 18;
  }
  SetSoundFormat(format);
  return true;
}

bool TKwPlay::StartReceiving(uint64_t gen) {
  auto handlers = [this, gen] {
    UnitHandlers h;
    // Units of a session that has since been disconnected are not handed on, so no
    // callback follows a disconnect, wherever it was asked for.
    h.onUnit = [this, gen](std::span<const uint8_t> unit) {
      const OwnerScope own(OwnerKey());
      if (Current(gen)) OnUnit(unit);
    };
    h.onLost = [this, gen] { ReportLoss(gen); };
    return h;
  };
  return skt_cmd_.StartReceive(kCommandConnMarkers, handlers()) &&
         skt_av_.StartReceive(kStreamConnMarkers, handlers());
}

bool TKwPlay::PlayLocked() {
  // The decoders switch first: the frames of the streams asked for follow the request.
  if (IsConnect && !MatchDecodersToStreams())
    Log(LogLevel::Warning, Context(), "play: a channel's decoder cannot be opened for its stream");
  IsPlay = skt_av_.Play(VideoChlMask, AudioChlMask, SubVideoChlMask);
  return IsPlay;
}

bool TKwPlay::MatchDecodersToStreams() {
  // Every channel is set up from channel 0's record, as at the connect.
  std::array<uint8_t, rec::VideoCfg::kSize> video{};
  std::array<uint8_t, rec::DevInfo::kSize> devInfo{};
  CfgImage.Read(rec::ImageOffset(rec::RecordId::VideoCfg, 0), video);
  CfgImage.Read(rec::ImageOffset(rec::RecordId::DevInfo), devInfo);
  const uint32_t sub = SubVideoChlMask;
  bool ok = true;
  for (int i = 0; i < channels_; ++i) {
    const bool wantsSub = i < 32 && (sub >> i & 1u) != 0;
    ok = media_.Channel(i).SetVideoType(rec::PlayedVideoCodec(video, devInfo, wantsSub)) && ok;
  }
  return ok;
}

}  // namespace kw::fama
