#include "sim_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "device_image.h"
#include "fama/records/catalogue.h"
#include "fama/serial_packet.h"
#include "packet_fields.h"
#include "record_fields.h"
#include "wire_units.h"

namespace kw::sim {
namespace {

using fama::CmdPacket;
using fama::CmdPacketLayout;
using rec::RecordId;

constexpr uint32_t kMaxUploadSize = 64u << 20;

std::string TextAt(const CmdPacket& p, std::size_t off, std::size_t width) {
  auto s = p.Slice(off, width);
  auto end = std::find(s.begin(), s.end(), uint8_t{0});
  return std::string(s.begin(), end);
}

// Index into the catalogue of the record whose get (or set) code this is.
std::optional<std::size_t> FindRecord(uint32_t code, bool set) {
  for (std::size_t i = 0; i < rec::kRecords.size(); ++i) {
    const auto& r = rec::kRecords[i];
    if (r.imageOffset == rec::kNotCached) continue;
    if ((set ? r.setCode : r.getCode) == code) return i;
  }
  return std::nullopt;
}

}  // namespace

CmdPacket CommandHandler::Reply(const CmdPacket& req, uint32_t result, const ConnContext& ctx) {
  CmdPacket p = CmdPacket::Request(req.Command(), ctx.session);
  p.PutU32(CmdPacketLayout::kResult, result);
  return p;
}

void CommandHandler::RefusedForRight() {
  state_.Observe([](SimObservations& o) { ++o.refusedForRight; });
}

CommandResult CommandHandler::OnCommand(const CmdPacket& req, ConnContext& ctx) {
  state_.Observe([&](SimObservations& o) {
    o.commands.push_back(req.Command());
    if (req.Command() == kLogin) o.loginSessions.push_back(req.Session());
  });
  if (req.Command() == kLogin) return Login(req, ctx);
  // Nothing but a login is served before one succeeded, and every later request must
  // carry the session id this connection was given.
  if (!ctx.loggedIn) return CommandResult{{}, true, {}};
  if (req.Session() != ctx.session) {
    state_.Observe([](SimObservations& o) { ++o.badSessions; });
    return CommandResult{{}, true, {}};
  }
  if (auto i = FindRecord(req.Command(), false)) return GetRecord(req, *i, ctx);
  if (auto i = FindRecord(req.Command(), true)) return SetRecord(req, *i, ctx);
  return Device(req, ctx);
}

CommandResult CommandHandler::Login(const CmdPacket& req, ConnContext& ctx) {
  const std::string user = TextAt(req, LoginFields::kUser, LoginFields::kUserLen);
  const std::string password = TextAt(req, LoginFields::kPassword, LoginFields::kPasswordLen);
  const uint32_t kind = req.U32(LoginFields::kKind);
  std::vector<uint8_t> image = state_.Image();
  std::optional<int> right = LookUpUser(image, user, password);
  if (state_.Faults().refuseLogin || kind > 1) right.reset();

  CommandResult out;
  if (!right) {
    ctx = ConnContext{};
    CmdPacket p = CmdPacket::Request(kLogin, 0);
    state_.Observe([](SimObservations& o) { ++o.loginsRefused; });
    auto b = p.Bytes();
    out.reply.assign(b.begin(), b.end());
    out.close = true;  // the device hangs up on a refused login
    return out;
  }
  ctx.loggedIn = true;
  ctx.session = state_.NewSessionId();
  ctx.right = *right;
  ctx.kind = static_cast<int>(kind);
  CmdPacket p = CmdPacket::Request(kLogin, ctx.session);
  p.PutU32(CmdPacketLayout::kResult, 1);
  p.PutU32(LoginFields::kRight, static_cast<uint32_t>(*right));
  std::span<const uint8_t> img(image);
  p.PutBytes(LoginFields::kDevInfo, img.subspan(rec::ImageOffset(RecordId::DevInfo), 180));
  for (int c = 0; c < LoginFields::kChannelBlocks; ++c) {
    p.PutBytes(LoginFields::kVideo + LoginFields::kVideoLen * c,
               img.subspan(rec::ImageOffset(RecordId::VideoCfg, c) + LoginFields::kVideoFrom,
                           LoginFields::kVideoLen));
    p.PutBytes(LoginFields::kAudio + LoginFields::kAudioLen * c,
               img.subspan(rec::ImageOffset(RecordId::AudioCfg, c) + LoginFields::kAudioFrom,
                           LoginFields::kAudioLen));
  }
  state_.Observe([](SimObservations& o) { ++o.loginsAccepted; });
  auto b = p.Bytes();
  out.reply.assign(b.begin(), b.end());
  return out;
}

CommandResult CommandHandler::GetRecord(const CmdPacket& req, std::size_t recordIndex,
                                        const ConnContext& ctx) {
  const rec::RecordInfo& r = rec::kRecords[recordIndex];
  int chl = 0;
  bool ok = true;
  if (r.perChannel) {
    chl = static_cast<int>(req.U32(CmdPacketLayout::kPayload));
    ok = chl >= 0 && chl < settings_.channels;
  }
  CmdPacket p = Reply(req, ok ? 1 : 0, ctx);
  std::vector<uint8_t> record(r.size, 0);
  if (ok)
    state_.Read(rec::ImageOffset(r.id, chl), record);
  else
    PutLe32(record, 0, static_cast<uint32_t>(chl));
  p.PutBytes(CmdPacketLayout::kPayload, record);
  auto b = p.Bytes();
  return CommandResult{{b.begin(), b.end()}, false, {}};
}

CommandResult CommandHandler::SetRecord(const CmdPacket& req, std::size_t recordIndex,
                                        const ConnContext& ctx) {
  const rec::RecordInfo& r = rec::kRecords[recordIndex];
  std::vector<uint8_t> sent(r.size);
  std::copy_n(req.Slice(CmdPacketLayout::kPayload, r.size).begin(), r.size, sent.begin());
  int chl = r.perChannel ? static_cast<int>(GetLe32(sent, 0)) : 0;
  bool chlOk = !r.perChannel || (chl >= 0 && chl < settings_.channels);
  bool allowed = ctx.right == 3;
  bool valid = chlOk;
  if (r.id == RecordId::UserCfg)
    valid = GetLe32(sent, UserCfgFields::kCount) >= 1 &&
            GetLe32(sent, UserCfgFields::kCount) <= UserCfgFields::kMaxUsers;

  std::vector<uint8_t> held(r.size, 0);
  if (chlOk) state_.Read(rec::ImageOffset(r.id, chl), held);
  const bool accepted = allowed && valid;
  if (accepted) {
    if (r.id == RecordId::DevInfo) {
      // Only the name, the description and the reboot timer are settings; the rest
      // describes the hardware and stays.
      std::copy_n(sent.begin() + DevInfoFields::kName,
                  DevInfoFields::kNameLen + DevInfoFields::kDescriptionLen,
                  held.begin() + DevInfoFields::kName);
      std::copy_n(sent.begin() + DevInfoFields::kReboot, DevInfoFields::kRebootLen,
                  held.begin() + DevInfoFields::kReboot);
    } else {
      held = sent;
    }
    state_.Write(rec::ImageOffset(r.id, chl), held);
  }
  if (!allowed) RefusedForRight();
  state_.Observe([&](SimObservations& o) {
    o.sets.push_back({r.setCode, r.perChannel ? chl : -1, accepted});
  });
  // The echo is the record as the device now holds it; for a channel it does not have,
  // the record as sent.
  CmdPacket p = Reply(req, accepted ? 1 : 0, ctx);
  p.PutBytes(CmdPacketLayout::kPayload, chlOk ? held : sent);
  auto b = p.Bytes();
  return CommandResult{{b.begin(), b.end()}, false, {}};
}

CommandResult CommandHandler::ConfigBlock() {
  std::vector<uint8_t> block = settings_.builder->Build(state_.Image(), settings_.blockLength);
  CommandResult out;
  out.reply.resize(kUnitHeaderSize);
  PutLe32(out.reply, 0, kMarkerCfgBlock);
  PutLe32(out.reply, 4, static_cast<uint32_t>(block.size()));
  if (state_.Faults().truncateConfigBlock) block.resize(block.size() / 2);
  out.reply.insert(out.reply.end(), block.begin(), block.end());
  return out;
}

CommandResult CommandHandler::Device(const CmdPacket& req, ConnContext& ctx) {
  CommandResult out;
  auto answer = [&](const CmdPacket& p) {
    auto b = p.Bytes();
    out.reply.assign(b.begin(), b.end());
  };
  // Echo of the request with the result word set.
  auto echo = [&](uint32_t result) {
    CmdPacket p = req;
    p.PutU32(CmdPacketLayout::kSession, ctx.session);
    p.PutU32(CmdPacketLayout::kResult, result);
    answer(p);
  };
  const bool admin = ctx.right == 3;
  const bool operatorOrAdmin = ctx.right >= 2;

  switch (req.Command()) {
    case kPlay: {
      if (ctx.kind != 1) break;  // streams go out on stream connections only
      PlayObservation play{req.U32(PlayFields::kVideoMask), req.U32(PlayFields::kAudioMask),
                           req.U32(PlayFields::kSubVideoMask)};
      state_.Observe([&](SimObservations& o) { o.plays.push_back(play); });
      out.play = play;
      break;
    }
    case kConfigBlock:
      return ConfigBlock();
    case kGetTime: {
      CmdPacket p = Reply(req, static_cast<uint32_t>(state_.NowSeconds()), ctx);
      answer(p);
      break;
    }
    case kSetTime: {
      if (!admin) RefusedForRight();
      auto seconds = static_cast<int32_t>(req.U32(CmdPacketLayout::kResult));
      if (admin) {
        state_.SetClock(seconds);
        state_.Observe([&](SimObservations& o) { o.timeSets.push_back(seconds); });
      }
      answer(Reply(req, admin ? 1 : 0, ctx));
      break;
    }
    case kReboot:
      if (!operatorOrAdmin) {
        RefusedForRight();
        break;
      }
      state_.Observe([](SimObservations& o) { ++o.reboots; });
      services_.DropConnections();
      out.close = true;
      break;
    case kDefaults:
      if (!admin) {
        RefusedForRight();
        break;
      }
      if (req.U32(CmdPacketLayout::kResult) == 1) {
        state_.RestoreDefaults();
        state_.Observe([](SimObservations& o) { ++o.defaultsRestored; });
      }
      break;
    case kColours: {
      ColourObservation c;
      c.channel = static_cast<int>(req.U32(ColourFields::kChannel));
      c.brightness = req.U8(ColourFields::kValues);
      c.contrast = req.U8(ColourFields::kValues + 1);
      c.hue = req.U8(ColourFields::kValues + 2);
      c.saturation = req.U8(ColourFields::kValues + 3);
      c.accepted = operatorOrAdmin && c.channel >= 0 && c.channel < settings_.channels;
      if (!operatorOrAdmin) RefusedForRight();
      if (c.accepted)
        state_.Write(rec::ImageOffset(RecordId::VideoCfg, c.channel) + VideoCfgFields::kColours,
                     req.Slice(ColourFields::kValues, 4));
      state_.Observe([&](SimObservations& o) { o.colours.push_back(c); });
      break;
    }
    case kAlarmClear: {
      int chl = static_cast<int>(req.U32(AlarmFields::kChannel));
      if (!admin) RefusedForRight();
      if (admin) state_.Observe([&](SimObservations& o) { o.clearedAlarms.push_back(chl); });
      echo(admin ? 1 : 0);
      break;
    }
    case kDeleteFile: {
      std::string path =
          TextAt(req, DeleteFields::kPath, CmdPacketLayout::kSize - DeleteFields::kPath);
      if (!admin) RefusedForRight();
      bool ok = admin && !path.empty();
      if (ok) state_.Observe([&](SimObservations& o) { o.deletedFiles.push_back(path); });
      echo(ok ? 1 : 0);
      break;
    }
    case kDevState: {
      std::vector<bool> table = services_.ConnectionTable();
      std::size_t n = std::min(table.size(), rec::DevStateConnections::kMaxEntries);
      std::vector<uint8_t> st(kDevStateSize, 0);
      PutLe32(st, rec::DevStateConnections::kCount, static_cast<uint32_t>(n));
      for (std::size_t i = 0; i < n; ++i)
        st[rec::DevStateConnections::kFirstEntry + rec::DevStateConnections::kEntrySize * i] =
            table[i] ? 1 : 0;
      CmdPacket p = Reply(req, 1, ctx);
      p.PutBytes(CmdPacketLayout::kPayload, st);
      answer(p);
      break;
    }
    case kSerial: {
      using L = fama::SerialPacketLayout;
      uint32_t len = req.U32(L::kDataLen);
      bool serial = req.U32(L::kZero) == 0 && len >= 1 && len <= L::kMaxData;
      if (serial) {
        auto data = req.Slice(L::kData, len);
        state_.Observe([&](SimObservations& o) {
          o.lastSerial.assign(data.begin(), data.end());
          o.serialBytes.insert(o.serialBytes.end(), data.begin(), data.end());
        });
      } else if (!operatorOrAdmin) {
        RefusedForRight();
      } else {
        PtzObservation z{req.U32(PtzFields::kCommand), req.U32(PtzFields::kAddress),
                         req.U32(PtzFields::kSpeed), req.U32(PtzFields::kPreset)};
        state_.Observe([&](SimObservations& o) { o.ptz.push_back(z); });
      }
      break;
    }
    case kUploadStart: {
      UploadObservation u;
      u.kind = req.U32(UploadFields::kKind);
      u.declaredSize = req.U32(UploadFields::kSize);
      u.localName = TextAt(req, UploadFields::kLocalName, UploadFields::kLocalNameLen);
      u.remotePath = TextAt(req, UploadFields::kRemotePath,
                            CmdPacketLayout::kSize - UploadFields::kRemotePath);
      if (!admin) RefusedForRight();
      bool ok = admin && !u.remotePath.empty() && u.declaredSize <= kMaxUploadSize;
      if (ok) {
        state_.Observe([&](SimObservations& o) {
          ctx.upload = o.uploads.size();
          o.uploads.push_back(std::move(u));
        });
      }
      echo(ok ? 1 : 0);
      break;
    }
    case kUploadEnd:
      if (ctx.upload) {
        std::size_t i = *ctx.upload;
        state_.Observe([&](SimObservations& o) { o.uploads[i].ended = true; });
        ctx.upload.reset();
      }
      break;
    default:
      state_.Observe([](SimObservations& o) { ++o.unknownCommands; });
      break;
  }
  return out;
}

void CommandHandler::OnUploadBlock(std::span<const uint8_t> body, ConnContext& ctx) {
  if (!ctx.upload) {
    state_.Observe([](SimObservations& o) { ++o.badUnits; });
    return;
  }
  std::size_t i = *ctx.upload;
  state_.Observe([&](SimObservations& o) {
    UploadObservation& u = o.uploads[i];
    // Bytes beyond the announced size are counted as a block but not stored.
    std::size_t room = u.declaredSize > u.data.size() ? u.declaredSize - u.data.size() : 0;
    u.data.insert(u.data.end(), body.begin(), body.begin() + std::min(room, body.size()));
    u.blockSizes.push_back(static_cast<uint32_t>(body.size()));
  });
}

}  // namespace kw::sim
