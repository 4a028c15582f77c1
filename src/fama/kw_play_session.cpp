// TKwPlay: connect, play, stop, disconnect, reconnect and the loss of a connection.
#include <algorithm>
#include <vector>

#include "fama/kw_play.h"
#include "fama/records/audio_cfg.h"
#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "fama/records/video_cfg.h"
#include "fama/records/video_rules.h"
#include "platform/event_loop.h"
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

std::string TextField(std::span<const uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

}  // namespace

ConnParams TKwPlay::ParamsFromFields() const {
  ConnParams p;
  p.host = SvrIP.Get();
  p.port = static_cast<uint16_t>(DataPort.load());
  p.devIp = DevIP.Get();
  p.user = UserName.Get();
  p.password = Password.Get();
  p.connTimeOutMs = ConnTimeOut;
  return p;
}

bool TKwPlay::Connect() {
  std::lock_guard lock(sessionMu_);
  return ConnectLocked();
}

bool TKwPlay::ConnectLocked() {
  PostToAppWindow(kNoticeConnecting, PlayHandle(), 0);
  silentTicks_ = 0;
  IsConnect = false;
  if (DataPort <= 0 || DataPort > 0xFFFF) return false;
  // A connect always starts afresh: connections still logged in from before are
  // closed, so the configuration is read before any receive thread runs.
  if (skt_cmd_.IsLoggedIn() || skt_av_.IsLoggedIn()) {
    ++generation_;
    skt_cmd_.DisConnect();
    skt_av_.DisConnect();
  }

  const ConnParams params = ParamsFromFields();
  skt_cmd_.SetParams(params);
  if (!skt_cmd_.Connect()) return false;
  UserRight = skt_cmd_.UserRight();
  skt_av_.SetParams(params);
  if (!skt_av_.Connect()) {
    skt_cmd_.DisConnect();
    return false;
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
  if (!skt_cmd_.LoadCfgImage(CfgImage) || !PrepareMedia()) {
    skt_cmd_.DisConnect();
    skt_av_.DisConnect();
    return false;
  }

  const int n = DevInfoChannels();
  for (int i = 0; i < n; ++i) {
    chans_[i].cache.Clear();
    chans_[i].cache.SetSeconds(Rec_AlmPrevTimeLen);
  }
  if (!StartReceiving()) {
    skt_cmd_.DisConnect();
    skt_av_.DisConnect();
    return false;
  }
  IsConnect = true;
  PostToAppWindow(kNoticeConnected, PlayHandle(), 0);
  return true;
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
  const int videoType = stream::LoadLE<int32_t>(video, rec::VideoCfg::kCodec);
  const int audioType = stream::LoadLE<int32_t>(audio, rec::AudioCfg::kCodec);
  const double cut = CutScaleOf(DevType, devInfo);

  for (int i = 0; i < channels_; ++i) {
    Channel& c = chans_[i];
    std::lock_guard lock(c.mediaMu);
    c.render->SetDspCutScale(cut);
    c.render->SetSize(Width, Height);
    c.decoder.CloseVideo();
    c.decoder.SetVideoType(videoType);
    c.decoder.SetWidth(Width);
    c.decoder.SetHeight(Height);
    if (!c.decoder.OpenVideo()) {
      c.decoder.CloseVideo();
      return false;
    }
    if (c.decoder.AudioType() != audioType) {
      c.decoder.CloseAudio();
      c.decoder.SetAudioType(audioType);
      // PCM is passed through and needs no decoder.
      if (rec::IsMp3Codec(audioType) && !c.decoder.OpenAudio()) {
        c.decoder.CloseAudio();
        return false;
      }
    }
  }

  wave_.SetActive(false);
  if (const auto f = rec::PcmFormatOf(audio)) {
    media::PcmFormat format;
    format.tag = 1;
    format.channels = f->channels;
    format.samplesPerSec = f->samplesPerSec;
    format.avgBytesPerSec = f->avgBytesPerSec;
    format.blockAlign = f->blockAlign;
    format.bitsPerSample = f->bitsPerSample;
    format.extraSize = 18;
    wave_.SetFormat(format);
  }
  wave_.SetActive(true);
  return true;
}

bool TKwPlay::StartReceiving() {
  const uint64_t gen = ++generation_;
  std::weak_ptr<TKwPlay> weak = weak_from_this();
  auto handlers = [this, weak, gen] {
    UnitHandlers h;
    h.onUnit = [this](std::span<const uint8_t> unit) { OnUnit(unit); };
    // Never handled on the receive thread that lost its connection: disconnecting joins
    // that very thread.
    h.onLost = [weak, gen] {
      EventLoop::Instance().Post([weak, gen] {
        if (auto self = weak.lock()) self->OnConnectionLost(gen);
      });
    };
    return h;
  };
  return skt_cmd_.StartReceive(kCommandConnMarkers, handlers()) &&
         skt_av_.StartReceive(kStreamConnMarkers, handlers());
}

void TKwPlay::OnConnectionLost(uint64_t generation) {
  std::lock_guard lock(sessionMu_);
  // A loss reported by a session that has since been replaced is old news.
  if (generation != generation_) return;
  DisConnLocked();
  const int n = DevInfoChannels();
  for (int i = 0; i < n; ++i) {
    chans_[i].bytesNow = 0;
    chans_[i].bytesLast = 0;
  }
}

bool TKwPlay::Play() {
  std::lock_guard lock(sessionMu_);
  return PlayLocked();
}

bool TKwPlay::PlayLocked() {
  IsPlay = skt_av_.Play(VideoChlMask, AudioChlMask, SubVideoChlMask);
  return IsPlay;
}

bool TKwPlay::Stop() {
  std::lock_guard lock(sessionMu_);
  return StopLocked();
}

bool TKwPlay::StopLocked() {
  // The device keeps sending; only recording ends and the flag drops.
  StopNmlRec(-1);
  StopAlmRec(-1);
  IsPlay = false;
  return true;
}

bool TKwPlay::DisConn() {
  std::lock_guard lock(sessionMu_);
  return DisConnLocked();
}

bool TKwPlay::DisConnLocked() {
  StopLocked();
  ++generation_;
  skt_cmd_.DisConnect();
  skt_av_.DisConnect();
  IsConnect = false;
  IsPlay = false;
  return true;
}

void TKwPlay::ReConnect() {
  std::lock_guard lock(sessionMu_);
  ConnectLocked();
  if (IsConnect) PlayLocked();
}

}  // namespace kw::fama
