// TC2Play: the configuration records, the clock, the colours, reboot, factory
// settings and PTZ. The records live in the session's configuration image, filled from
// the device's twelve blocks at connect; every Set_ writes all twelve blocks back. Each
// parameter operation opens a parameter connection of its own.
#include <algorithm>
#include <vector>

#include "fama/records/catalogue.h"
#include "fama/records/dev_info.h"
#include "fama/records/video_cfg.h"
#include "famb/c2_param_head.h"
#include "famb/c2_payloads.h"
#include "famb/c2_play.h"
#include "famb/c2_ptz_codes.h"
#include "famb/cfg_convert.h"
#include "famb/device_port.h"
#include "platform/lib_clock.h"
#include "platform/log.h"

namespace kw::famb {
namespace {

using rec::RecordId;

// The channel arguments this one-channel family takes: 0, and -1 for "all".
bool IsOwnChannel(int chl) {
  return chl == 0 || chl == -1;
}

std::string BlockText(const BlockInfo& b, std::string_view what) {
  return std::string(what) + " " + std::string(b.name);
}

}  // namespace

ParamTarget TC2Play::Target() const {
  const ConnSettings s = Settings();
  ParamTarget t;
  t.host = s.devIp;
  t.devicePort = s.dataPort > 0 && s.dataPort < 0xFFFF ? static_cast<uint16_t>(s.dataPort) : 0;
  t.user = s.user;
  t.password = s.password;
  return t;
}

DeviceBlocks TC2Play::Blocks() const {
  std::lock_guard lock(blocksMu_);
  return blocks_;
}

bool TC2Play::ReadConfiguration(ParamLink& link, std::string* why) {
  std::lock_guard lock(blocksMu_);
  DeviceBlocks blocks;
  bool corrected = false;
  for (const BlockInfo& b : kBlockTable) {
    const auto block = blocks.Block(b.id);
    // A block cut short would be converted half empty and written back so at the next
    // set: the connect fails instead, and the device keeps what it has.
    const auto r = link.Read(static_cast<ParamCommand>(b.command), block, b.parameter);
    if (!r) {
      LastError = static_cast<int>(PlayError::Failed);
      *why = BlockText(b, "the device did not send its configuration block");
      return false;
    }
    // A device reporting too large a value at TC2Encode 24 gets it corrected at once.
    if (b.id == BlockId::Encode && CorrectEncode(blocks)) {
      corrected = true;
      if (!link.Write(static_cast<ParamCommand>(b.command), block, block, b.parameter)) {
        LastError = static_cast<int>(PlayError::Failed);
        *why = BlockText(b, "the device did not take back its corrected block");
        return false;
      }
    }
  }
  std::vector<uint8_t> image(kCfgImageSize);
  CfgImage.Read(0, image);
  corrected = BlocksToRecords(blocks, image) || corrected;
  if (CorrectMotionArea(blocks, image)) {
    corrected = true;
    const BlockInfo& m = Info(BlockId::Motion);
    const auto block = blocks.Block(BlockId::Motion);
    if (!link.Write(static_cast<ParamCommand>(m.command), block, block, m.parameter)) {
      LastError = static_cast<int>(PlayError::Failed);
      *why = BlockText(m, "the device did not take back its corrected block");
      return false;
    }
  }
  if (corrected) {
    Log(LogLevel::Info, Context(), "the device's configuration was corrected and stored");
    (void)link.Command(ParamCommand::Store, ParamDirection::Read);
  }
  blocks_ = blocks;
  CfgImage.Assign(image);
  std::array<uint8_t, rec::DevInfo::kSize> devInfo{};
  CfgImage.Read(rec::ImageOffset(RecordId::DevInfo), devInfo);
  DevModel.Set(std::string(C2Text(devInfo, rec::DevInfo::kModel, rec::DevInfo::kModelWidth)));
  DevType = kDevTypeB;
  configRead_ = true;
  return true;
}

bool TC2Play::WriteConfiguration() {
  // blocksMu_ is held by the caller, with the caller's record already in the image.
  std::vector<uint8_t> image(kCfgImageSize);
  CfgImage.Read(0, image);
  const BlocksWritten written = RecordsToBlocks(image, blocks_);
  CfgImage.Assign(image);
  if (written.usersLeftOut > 0)
    Log(LogLevel::Warning, Context(),
        LogText({"users left out (ten system users and ten guests at most): ",
                 LogNumber(written.usersLeftOut)}));
  ParamLink link(Target(), nullptr);
  if (!link.Open()) {
    LastError = static_cast<int>(PlayError::Failed);
    return false;
  }
  bool refused = false;
  for (const BlockInfo& b : kBlockTable) {
    const auto block = blocks_.Block(b.id);
    // The device sends the block back as it keeps it; that copy replaces ours.
    const auto r = link.Write(static_cast<ParamCommand>(b.command), block, block, b.parameter);
    if (!r) {
      LastError = static_cast<int>(PlayError::Failed);
      return false;
    }
    refused = refused || !r->Succeeded();
  }
  const auto stored = link.Command(ParamCommand::Store, ParamDirection::Write);
  if (!stored) {
    LastError = static_cast<int>(PlayError::Failed);
    return false;
  }
  refused = refused || !stored->Succeeded();
  LastError = static_cast<int>(refused ? PlayError::Refused : PlayError::None);
  return !refused;
}

bool TC2Play::GetRecord(RecordId id, RecordBuf buf) {
  const auto& info = rec::Info(id);
  if (buf.empty()) {
    LastError = static_cast<int>(PlayError::BadArgument);
    return false;
  }
  const std::size_t n = std::min(buf.size(), info.size);
  LastError = static_cast<int>(PlayError::None);
  return CfgImage.Read(info.imageOffset, buf.first(n));
}

bool TC2Play::SetRecord(RecordId id, RecordBuf buf, int chl) {
  const auto& info = rec::Info(id);
  if (buf.empty() || buf.size() < info.size) {
    LastError = static_cast<int>(PlayError::BadArgument);
    return false;
  }
  if (!IsOwnChannel(chl)) {
    LastError = static_cast<int>(PlayError::NoSuchChannel);
    return false;
  }
  std::lock_guard lock(blocksMu_);
  // Before the blocks were read once there is nothing to write the record into: the
  // write would replace the device's settings with empty blocks.
  if (!configRead_) {
    LastError = static_cast<int>(PlayError::NotConnected);
    return false;
  }
  CfgImage.Write(info.imageOffset, buf.first(info.size));
  return WriteConfiguration();
}

#define KW_B_RECORD_SLOTS(Name)                   \
  bool TC2Play::Get_##Name(RecordBuf buf, bool) { \
    return GetRecord(RecordId::Name, buf);        \
  }                                               \
  bool TC2Play::Set_##Name(RecordBuf buf, bool) { \
    return SetRecord(RecordId::Name, buf, 0);     \
  }
#define KW_B_CHANNEL_RECORD_SLOTS(Name)                       \
  bool TC2Play::Get_##Name(RecordBuf buf, int chl, bool) {    \
    if (!IsOwnChannel(chl)) {                                 \
      LastError = static_cast<int>(PlayError::NoSuchChannel); \
      return false;                                           \
    }                                                         \
    return GetRecord(RecordId::Name, buf);                    \
  }                                                           \
  bool TC2Play::Set_##Name(RecordBuf buf, int chl, bool) {    \
    return SetRecord(RecordId::Name, buf, chl);               \
  }
KW_B_RECORD_SLOTS(NetCfg)
KW_B_RECORD_SLOTS(DevInfo)
KW_B_RECORD_SLOTS(UserCfg)
KW_B_RECORD_SLOTS(RS485Cfg)
KW_B_RECORD_SLOTS(AlmCfg)
KW_B_RECORD_SLOTS(DiDoCfg)
KW_B_CHANNEL_RECORD_SLOTS(AudioCfg)
KW_B_CHANNEL_RECORD_SLOTS(VideoCfg)
KW_B_CHANNEL_RECORD_SLOTS(MDCfg)
KW_B_CHANNEL_RECORD_SLOTS(HideAreaCfg)
#undef KW_B_RECORD_SLOTS
#undef KW_B_CHANNEL_RECORD_SLOTS

bool TC2Play::SetDevTime(double dateTime) {
  const auto clock = TC2Time::Build(dateTime);
  if (!clock) {
    LastError = static_cast<int>(PlayError::BadArgument);
    return false;
  }
  ParamLink link(Target(), nullptr);
  const auto r = link.Open() ? link.Write(ParamCommand::Clock, *clock, {}) : std::nullopt;
  LastError = static_cast<int>(!r               ? PlayError::Failed
                               : r->Succeeded() ? PlayError::None
                                                : PlayError::Refused);
  if (r && r->Succeeded()) clockOffset_ = dateTime - LibNow();
  return r && r->Succeeded();
}

double TC2Play::GetDevTime() {
  if (const double offset = clockOffset_; offset != 0) return LibNow() + offset;
  ParamLink link(Target(), nullptr);
  std::array<uint8_t, TC2Time::kSize> clock{};
  const auto r = link.Open() ? link.Read(ParamCommand::Clock, clock) : std::nullopt;
  // A device that cannot tell its clock, or tells a time that is none (month 0, hour 25),
  // counts as having the local time.
  if (!r || r->filled != clock.size()) return LibNow();
  return TC2Time::Parse(clock).value_or(LibNow());
}

bool TC2Play::SetDevReboot() {
  ParamLink link(Target(), nullptr);
  if (!link.Open()) {
    LastError = static_cast<int>(PlayError::Failed);
    return false;
  }
  // A device that restarts at once may not answer.
  (void)link.Command(ParamCommand::Reboot, ParamDirection::Read);
  LastError = static_cast<int>(PlayError::None);
  return true;
}

bool TC2Play::SetDevDefault() {
  ParamLink link(Target(), nullptr);
  if (!link.Open()) {
    LastError = static_cast<int>(PlayError::Failed);
    return false;
  }
  (void)link.Command(ParamCommand::FactoryDefaults, ParamDirection::Read);
  LastError = static_cast<int>(PlayError::None);
  return true;
}

bool TC2Play::PTZControl(int cmd, int, int, int, int, int chl) {
  if (!IsOwnChannel(chl)) {
    LastError = static_cast<int>(PlayError::NoSuchChannel);
    return false;
  }
  const auto action = PtzAction(cmd);
  if (!action) {
    LastError = static_cast<int>(PlayError::BadArgument);
    return false;
  }
  const std::lock_guard lock(cmdSendMu_);
  const bool sent = IsConnect && cmd_.Connected() && SendPtzAction(cmd_, *action);
  LastError = static_cast<int>(sent ? PlayError::None : PlayError::NotConnected);
  return sent;
}

bool TC2Play::Get_Colors(int chl, uint8_t* brightness, uint8_t* contrast, uint8_t* hue,
                         uint8_t* saturation) {
  if (!IsOwnChannel(chl) || !brightness || !contrast || !hue || !saturation) {
    LastError = static_cast<int>(PlayError::BadArgument);
    return false;
  }
  ParamLink link(Target(), nullptr);
  std::array<uint8_t, TC2Color::kSize> c{};
  const auto r = link.Open() ? link.Read(ParamCommand::Colour, c, kColourParameter) : std::nullopt;
  if (!r || !r->Succeeded()) {
    LastError = static_cast<int>(!r ? PlayError::Failed : PlayError::Refused);
    return false;
  }
  // The device's order: brightness, contrast, saturation, hue.
  *brightness = c[TC2Color::kBrightness];
  *contrast = c[TC2Color::kContrast];
  *saturation = c[TC2Color::kSaturation];
  *hue = c[TC2Color::kHue];
  LastError = static_cast<int>(PlayError::None);
  return true;
}

bool TC2Play::Set_Colors(int chl, uint8_t brightness, uint8_t contrast, uint8_t hue,
                         uint8_t saturation) {
  if (!IsOwnChannel(chl)) {
    LastError = static_cast<int>(PlayError::NoSuchChannel);
    return false;
  }
  std::array<uint8_t, TC2Color::kSize> c{};
  c[TC2Color::kBrightness] = brightness;
  c[TC2Color::kContrast] = contrast;
  c[TC2Color::kSaturation] = saturation;
  c[TC2Color::kHue] = hue;
  ParamLink link(Target(), nullptr);
  const auto r =
      link.Open() ? link.Write(ParamCommand::Colour, c, {}, kColourParameter) : std::nullopt;
  if (!r || !r->Succeeded()) {
    LastError = static_cast<int>(!r ? PlayError::Failed : PlayError::Refused);
    return false;
  }
  // The colours the device now has are also the ones the next configuration write sends,
  // so that write does not put the old ones back.
  {
    std::lock_guard lock(blocksMu_);
    std::copy(c.begin(), c.end(), blocks_.Block(BlockId::Color).begin());
    const std::array<uint8_t, 4> record = {brightness, contrast, hue, saturation};
    CfgImage.Write(rec::ImageOffset(RecordId::VideoCfg) + rec::VideoCfg::kColors, record);
  }
  LastError = static_cast<int>(PlayError::None);
  return true;
}

}  // namespace kw::famb
