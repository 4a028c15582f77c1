// TC2Play: creation, closing, and family B's steps of the session: the three device
// connections, the stream information and start of transmission, the configuration
// read, the decoders, the keep-alive and the quiet-stream rule.
#include <cmath>
#include <cstdio>

#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "famb/c2_play.h"
#include "famb/device_port.h"
#include "media/avdecode_codecs.h"
#include "platform/lib_clock.h"
#include "platform/log.h"
#include "play/play_lifetime.h"

namespace kw::famb {
namespace {

static_assert(kAudioType == media::kAudioFamilyB);

PlayError ErrorOf(platform::ConnectResult r) {
  switch (r) {
    case platform::ConnectResult::Refused:
      return PlayError::NothingListening;
    case platform::ConnectResult::TimedOut:
      return PlayError::TimedOut;
    case platform::ConnectResult::BadAddress:
      return PlayError::Unreachable;
    default:
      return PlayError::Failed;
  }
}

const char* TextOf(platform::ConnectResult r) {
  switch (r) {
    case platform::ConnectResult::Refused:
      return "nothing listening";
    case platform::ConnectResult::TimedOut:
      return "timed out";
    case platform::ConnectResult::BadAddress:
      return "address cannot be reached";
    case platform::ConnectResult::Cancelled:
      return "interrupted";
    default:
      return "failed";
  }
}

}  // namespace

TC2Play::TC2Play(int decodeThread, fama::KwPlayTuning tuning)
    : LiveSession(kDevTypeB, decodeThread, 1, tuning, "family-B session") {}

std::shared_ptr<TC2Play> TC2Play::Create(int decodeThread, fama::KwPlayTuning tuning) {
  std::shared_ptr<TC2Play> play(new TC2Play(decodeThread, tuning), LibraryDeleter<TC2Play>{});
  play->StartServices();
  return play;
}

TC2Play::~TC2Play() {
  Close();
}

bool TC2Play::OpenDeviceConnection(TCSkt& sock, const ConnSettings& settings, std::string* why) {
  const auto r =
      sock.OpenWait(settings.devIp, static_cast<uint16_t>(settings.dataPort), kExchangeTimeoutMs);
  if (r == platform::ConnectResult::Connected) return true;
  LastError = static_cast<int>(ErrorOf(r));
  *why = std::string("device port: ") + TextOf(r);
  return false;
}

bool TC2Play::OpenLinks(const ConnSettings& settings, std::string* why) {
  LastError = static_cast<int>(PlayError::BadArgument);
  if (settings.devIp.empty() || settings.svrIp.empty()) {
    *why = "no device address";
    return false;
  }
  // The command connection and the login.
  std::unique_lock cmdLock(cmdSendMu_);
  if (!OpenDeviceConnection(cmd_, settings, why)) return false;
  LoginFailure failure{};
  const auto session = Login(cmd_, settings.user, settings.password, &failure);
  cmdLock.unlock();
  if (!session) {
    switch (failure) {
      case LoginFailure::Silent:
        LastError = static_cast<int>(PlayError::TimedOut);
        *why = "no answer to the login";
        break;
      case LoginFailure::Closed:
        LastError = static_cast<int>(PlayError::LoginRefused);
        *why = "the device closed the connection at the login (wrong user name or password)";
        break;
      case LoginFailure::Malformed:
        LastError = static_cast<int>(PlayError::NotADevice);
        *why = "the answer to the login is not a family-B login answer";
        break;
      case LoginFailure::SendFailed:
        LastError = static_cast<int>(PlayError::Failed);
        *why = "the login could not be sent";
        break;
    }
    return false;
  }
  sessionNumber_ = *session;
  UserRight = 3;
  // The video and audio connections.
  for (auto [sock, kind] : {std::pair{&video_, StreamKind::Video}, {&audio_, StreamKind::Audio}}) {
    if (!OpenDeviceConnection(*sock, settings, why)) return false;
    if (!OpenStream(*sock, sessionNumber_, kind)) {
      LastError = static_cast<int>(PlayError::NotADevice);
      *why = kind == StreamKind::Video ? "the video stream was not opened"
                                       : "the audio stream was not opened";
      return false;
    }
  }
  // The stream information and the start of transmission, then the configuration, each
  // on a parameter connection of its own.
  StreamInfo info;
  {
    ParamLink link(Target(), &abort_);
    if (link.Open()) info = link.StartStreams(sessionNumber_);
  }
  {
    ParamLink link(Target(), &abort_);
    if (!link.Open()) {
      LastError = static_cast<int>(PlayError::Failed);
      *why = "the parameter port does not accept a connection";
      return false;
    }
    if (!ReadConfiguration(link, why)) return false;
  }
  if (!PrepareMedia(info, why)) return false;
  // The device clock's offset from the local one, so that later clock questions need no
  // request.
  clockOffset_ = 0;
  clockOffset_ = GetDevTime() - LibNow();
  return true;
}

bool TC2Play::PrepareMedia(const StreamInfo& info, std::string* why) {
  int w = info.width;
  int h = info.height;
  // A full-size PAL or NTSC picture arrives as one field.
  if (w >= 704 && h >= 480) h /= 2;
  if (w <= 0 || h <= 0) {
    LastError = static_cast<int>(PlayError::Failed);
    *why = "the device did not tell its picture size";
    return false;
  }
  Width = w;
  Height = h;
  ChannelSetup setup;
  setup.videoType = kVideoTypeH264;
  setup.audioType = kAudioType;
  setup.width = w;
  setup.height = h;
  if (!media_.Channel(0).Prepare(setup)) {
    LastError = static_cast<int>(PlayError::Failed);
    *why = "a decoder could not be opened";
    return false;
  }
  media::PcmFormat format;
  format.tag = 1;
  format.channels = 1;
  format.samplesPerSec = 8000;
  format.avgBytesPerSec = 16000;
  format.blockAlign = 2;
  format.bitsPerSample = 16;
  format.extraSize = 18;
  SetSoundFormat(format);
  return true;
}

void TC2Play::CloseLinks() {
  // Shutting the sockets down wakes the receive threads; each is joined before its
  // socket closes.
  for (TCSkt* s : {&cmd_, &video_, &audio_}) s->Shutdown();
  for (std::thread* t : {&cmdThread_, &videoThread_, &audioThread_})
    if (t->joinable()) t->join();
  video_.Close();
  audio_.Close();
  const std::lock_guard lock(cmdSendMu_);  // a keep-alive or PTZ request may be sending
  cmd_.Close();
}

bool TC2Play::StartReceiving(uint64_t gen) {
  try {
    videoThread_ = std::thread([this, gen] { ReceiveStream(video_, StreamKind::Video, gen); });
    audioThread_ = std::thread([this, gen] { ReceiveStream(audio_, StreamKind::Audio, gen); });
    cmdThread_ = std::thread([this, gen] { ReceiveCommands(gen); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool TC2Play::PlayLocked() {
  // The streams flow from the connect on; playing only marks the session.
  IsPlay = true;
  return true;
}

void TC2Play::OnTick() {
  // A second with enough bytes proves the device alive.
  if (media_.Channel(0).BytesLastSecond() >= kQuietBytes) HeardFromDevice();
  if (++keepAliveTicks_ < kKeepAliveTicks) return;
  keepAliveTicks_ = 0;
  if (!IsConnect) return;
  // Sent by the worker: a send may wait, the event loop never does.
  worker_.Post([this] {
    const std::lock_guard lock(cmdSendMu_);
    if (cmd_.Connected()) SendKeepAlive(cmd_);
  });
}

std::string TC2Play::RateText(int frameRate, int kbps) const {
  char text[64];
  std::snprintf(text, sizeof text, "FrameRate: %2d fps, BitRate: %3d Kbps", frameRate, kbps);
  return text;
}

}  // namespace kw::famb
