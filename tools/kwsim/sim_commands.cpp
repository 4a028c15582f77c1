/*
 * Answers command packets for one client connection of the simulated device and records what it
 * saw in the shared observations. OnCommand logs every request and hands logins to Login. It
 * refuses everything else until a login has succeeded and the session id matches. It then serves
 * record gets and sets from the device image through the catalogue, and passes any other code to
 * Device. Login fills the connection context (session, right, kind) that later checks read; right
 * 3 counts as admin and 2 or more as operator. Upload start and end bracket OnUploadBlock, which
 * appends body bytes to the upload the context points at.
 */
#include "sim_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "device_image.h"
#include "fama/alarm_packet.h"
#include "fama/colour_packet.h"
#include "fama/command_codes.h"
#include "fama/defaults_packet.h"
#include "fama/delete_file_packet.h"
#include "fama/login_packet.h"
#include "fama/play_packet.h"
#include "fama/ptz_packet.h"
#include "fama/records/catalogue.h"
#include "fama/records/config_block.h"
#include "fama/records/dev_info.h"
#include "fama/records/records.h"
#include "fama/records/user_cfg.h"
#include "fama/records/video_cfg.h"
#include "fama/serial_packet.h"
#include "fama/text_field.h"
#include "fama/time_packet.h"
#include "packet_fields.h"
#include "stream/le_bytes.h"

namespace kw::sim {
namespace {

using fama::CmdPacket;
using fama::CmdPacketLayout;
using rec::RecordId;
namespace cmd = fama::cmd;

// Largest upload size accepted at start: 64 << 20 = 67,108,864 bytes.
constexpr uint32_t kMaxUploadSize = 64u << 20;

// The text is copied into a std::string, so it stays valid after the packet is gone.
std::string TextAt(const CmdPacket& p, std::size_t off, std::size_t width) {
  return std::string(fama::TextField(p.Bytes(), off, width));
}

// Copies the whole packet as the reply bytes, with close cleared and no play request.
CommandResult Answer(const CmdPacket& p) {
  auto b = p.Bytes();
  return CommandResult{{b.begin(), b.end()}, false, {}};
}

// Index into the catalogue of the record whose get (or set) code this is.
std::optional<std::size_t> FindRecord(uint32_t code, bool set) {
  // Records with no place in the image are skipped, so their codes fall through to Device; the
  // first match in catalogue order wins.
  for (std::size_t i = 0; i < rec::kRecords.size(); ++i) {
    const auto& r = rec::kRecords[i];
    if (r.imageOffset == rec::kNotCached) continue;
    if ((set ? r.setCode : r.getCode) == code) return i;
  }
  return std::nullopt;
}

}  // namespace

CmdPacket CommandHandler::Reply(const CmdPacket& req, uint32_t result, const ConnContext& ctx) {
  // A fresh packet for the same command, carrying this connection's session and the result word;
  // unlike echo in Device, the request's payload is not copied.
  CmdPacket p = CmdPacket::Request(req.Command(), ctx.session);
  p.PutU32(CmdPacketLayout::kResult, result);
  return p;
}

void CommandHandler::RefusedForRight() {
  state_.Observe([](SimObservations& o) { ++o.refusedForRight; });
}

CommandResult CommandHandler::OnCommand(const CmdPacket& req, ConnContext& ctx) {
  // Logged before any check, so refused and unauthenticated requests appear in commands too.
  state_.Observe([&](SimObservations& o) {
    o.commands.push_back(req.Command());
    if (req.Command() == cmd::kLogin) o.loginSessions.push_back(req.Session());
  });
  // A login is served on any connection at any time, even on one that is already logged in.
  if (req.Command() == cmd::kLogin) return Login(req, ctx);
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
  const std::optional<fama::LoginRequest> login = fama::LoginRequest::Parse(req);
  std::vector<uint8_t> image = state_.Image();
  std::optional<int> right;
  if (login) right = LookUpUser(image, login->user, login->password);
  // A login kind above 1 is refused, and so is every login while the refuseLogin fault is set,
  // even one with a valid user.
  if (state_.Faults().refuseLogin || !login || static_cast<uint32_t>(login->kind) > 1)
    right.reset();

  if (!right) {
    // Resetting the context logs out a connection that had logged in before.
    ctx = ConnContext{};
    state_.Observe([](SimObservations& o) { ++o.loginsRefused; });
    CommandResult out = Answer(fama::LoginReply{}.Build());
    out.close = true;  // the device hangs up on a refused login
    return out;
  }
  ctx.loggedIn = true;
  // Each accepted login gets a new session id, even a repeated login on the same connection.
  ctx.session = state_.NewSessionId();
  ctx.right = *right;
  ctx.kind = static_cast<int>(login->kind);
  // The channel blocks are always sent; the client decides by the firmware date whether
  // it takes them.
  using L = fama::LoginLayout;
  fama::LoginReply reply;
  reply.session = ctx.session;
  reply.result = 1;
  reply.right = static_cast<uint32_t>(*right);
  reply.hasChannelBlocks = true;
  std::span<const uint8_t> img(image);
  auto fill = [](auto& dst, std::span<const uint8_t> src) {
    std::copy_n(src.begin(), dst.size(), dst.begin());
  };
  fill(reply.devInfo, img.subspan(rec::ImageOffset(RecordId::DevInfo), L::kDevInfoSize));
  // For each of the reply's kBlockChannels channels, the video and audio blocks start
  // kVideoCfgTarget and kAudioCfgTarget bytes into that channel's record.
  for (std::size_t c = 0; c < L::kBlockChannels; ++c) {
    const int chl = static_cast<int>(c);
    fill(reply.video[c], img.subspan(rec::ImageOffset(RecordId::VideoCfg, chl) + L::kVideoCfgTarget,
                                     L::kVideoBlockSize));
    fill(reply.audio[c], img.subspan(rec::ImageOffset(RecordId::AudioCfg, chl) + L::kAudioCfgTarget,
                                     L::kAudioBlockSize));
  }
  state_.Observe([](SimObservations& o) { ++o.loginsAccepted; });
  return Answer(reply.Build());
}

CommandResult CommandHandler::GetRecord(const CmdPacket& req, std::size_t recordIndex,
                                        const ConnContext& ctx) {
  const rec::RecordInfo& r = rec::kRecords[recordIndex];
  int chl = 0;
  bool ok = true;
  if (r.perChannel) {
    // Example with 4 channels: a request for channel 5 gets result 0 and a zero record whose first
    // word is 5.
    chl = static_cast<int>(req.U32(CmdPacketLayout::kPayload));
    ok = chl >= 0 && chl < settings_.channels;
  }
  CmdPacket p = Reply(req, ok ? 1 : 0, ctx);
  std::vector<uint8_t> record(r.size, 0);
  if (ok)
    state_.Read(rec::ImageOffset(r.id, chl), record);
  else
    stream::StoreU32(record, 0, static_cast<uint32_t>(chl));
  p.PutBytes(CmdPacketLayout::kPayload, record);
  return Answer(p);
}

CommandResult CommandHandler::SetRecord(const CmdPacket& req, std::size_t recordIndex,
                                        const ConnContext& ctx) {
  const rec::RecordInfo& r = rec::kRecords[recordIndex];
  std::vector<uint8_t> sent(r.size);
  // Exactly r.size bytes are taken from the payload, whatever follows them.
  std::copy_n(req.Slice(CmdPacketLayout::kPayload, r.size).begin(), r.size, sent.begin());
  // The channel comes from the record's own content, and is 0 when RecordChannel gives none.
  const int chl = rec::RecordChannel(r.id, sent).value_or(0);
  bool chlOk = !r.perChannel || (chl >= 0 && chl < settings_.channels);
  bool allowed = ctx.right == 3;
  bool valid = chlOk;
  // A user table must list from 1 to kMaxUsers users; any other count is answered with result 0
  // and nothing is stored.
  if (r.id == RecordId::UserCfg)
    valid = stream::LoadU32(sent, rec::UserCfg::kCount) >= 1 &&
            stream::LoadU32(sent, rec::UserCfg::kCount) <= rec::UserCfg::kMaxUsers;

  std::vector<uint8_t> held(r.size, 0);
  // held starts as the stored record, so a partial update keeps the rest of it; for a bad channel
  // it stays zero and is not echoed.
  if (chlOk) state_.Read(rec::ImageOffset(r.id, chl), held);
  const bool accepted = allowed && valid;
  if (accepted) {
    if (r.id == RecordId::DevInfo) {
      // Only the name, the description and the reboot timer are settings; the rest
      // describes the hardware and stays.
      using D = rec::DevInfo;
      static_assert(D::kName + D::kNameWidth == D::kDescription);
      // Name and description are adjacent (asserted above), so one copy of both widths replaces
      // both.
      std::copy_n(sent.begin() + D::kName, D::kNameWidth + D::kDescriptionWidth,
                  held.begin() + D::kName);
      std::copy_n(sent.begin() + D::kReboot, D::kRebootSize, held.begin() + D::kReboot);
    } else {
      held = sent;
    }
    state_.Write(rec::ImageOffset(r.id, chl), held);
  }
  // A refusal for right is counted even when the record was also invalid.
  if (!allowed) RefusedForRight();
  state_.Observe([&](SimObservations& o) {
    // The channel is logged as -1 for records that are not per channel.
    o.sets.push_back({r.setCode, r.perChannel ? chl : -1, accepted});
  });
  // The echo is the record as the device now holds it; for a channel it does not have,
  // the record as sent.
  CmdPacket p = Reply(req, accepted ? 1 : 0, ctx);
  p.PutBytes(CmdPacketLayout::kPayload, chlOk ? held : sent);
  return Answer(p);
}

CommandResult CommandHandler::ConfigBlock() {
  CommandResult out;
  // The whole configuration image is built in the configured layout and returned as raw bytes, not
  // as a command packet.
  out.reply = rec::BuildConfigBlock(settings_.blockLayout, state_.Image());
  // Truncation keeps the header and half of the body: a 1000-byte body after the header leaves
  // 500.
  if (state_.Faults().truncateConfigBlock)
    out.reply.resize(rec::kConfigBlockHeaderSize +
                     (out.reply.size() - rec::kConfigBlockHeaderSize) / 2);
  return out;
}

CommandResult CommandHandler::Device(const CmdPacket& req, ConnContext& ctx) {
  CommandResult out;
  // answer and echo write into out.reply; cases that call neither return an empty reply.
  auto answer = [&](const CmdPacket& p) {
    auto b = p.Bytes();
    out.reply.assign(b.begin(), b.end());
  };
  // Echo of the request with the result word set.
  auto echo = [&](uint32_t result) {
    // echo keeps the request's payload but sets this connection's session.
    CmdPacket p = req;
    p.PutU32(CmdPacketLayout::kSession, ctx.session);
    p.PutU32(CmdPacketLayout::kResult, result);
    answer(p);
  };
  const bool admin = ctx.right == 3;
  const bool operatorOrAdmin = ctx.right >= 2;

  switch (req.Command()) {
    case cmd::kPlay: {
      const auto request = fama::PlayRequest::Parse(req);
      // out.play carries the masks to the caller; no reply packet is built.
      if (ctx.kind != 1 || !request) break;  // streams go out on stream connections only
      PlayObservation play{request->videoMask, request->audioMask, request->subVideoMask};
      state_.Observe([&](SimObservations& o) { o.plays.push_back(play); });
      out.play = play;
      break;
    }
    case cmd::kReadCfgImage:
      return ConfigBlock();
    case cmd::kGetTime: {
      // The result word carries the device clock in seconds rather than a status.
      CmdPacket p = Reply(req, static_cast<uint32_t>(state_.NowSeconds()), ctx);
      answer(p);
      break;
    }
    case cmd::kSetTime: {
      if (!admin) RefusedForRight();
      auto seconds = static_cast<int32_t>(fama::TimeSeconds(req));
      if (admin) {
        state_.SetClock(seconds);
        state_.Observe([&](SimObservations& o) { o.timeSets.push_back(seconds); });
      }
      answer(Reply(req, admin ? 1 : 0, ctx));
      break;
    }
    case cmd::kReboot:
      if (!operatorOrAdmin) {
        RefusedForRight();
        break;
      }
      state_.Observe([](SimObservations& o) { ++o.reboots; });
      // Every connection is dropped and this one is closed as well; no reply is sent.
      services_.DropConnections();
      out.close = true;
      break;
    case cmd::kRestoreDefaults:
      if (!admin) {
        RefusedForRight();
        break;
      }
      // Only the kRestore value restores the defaults; any other value is ignored, and neither
      // case gets a reply.
      if (req.U32(fama::DefaultsLayout::kValue) == fama::DefaultsLayout::kRestore) {
        state_.RestoreDefaults();
        state_.Observe([](SimObservations& o) { ++o.defaultsRestored; });
      }
      break;
    case cmd::kSetColours: {
      const auto colours = fama::ColourPacket::Parse(req);
      if (!colours) break;
      ColourObservation c;
      c.channel = static_cast<int>(colours->channel);
      c.brightness = colours->brightness;
      c.contrast = colours->contrast;
      c.hue = colours->hue;
      c.saturation = colours->saturation;
      // The colours are refused when the right is below 2 or the channel is out of range; only the
      // first of these counts as a refusal for right.
      c.accepted = operatorOrAdmin && c.channel >= 0 && c.channel < settings_.channels;
      if (!operatorOrAdmin) RefusedForRight();
      static_assert(fama::ColourLayout::kSaturation - fama::ColourLayout::kBrightness == 3);
      // The assert makes brightness to saturation 4 consecutive bytes, which are copied as they
      // are into the colours of the channel's video record.
      if (c.accepted)
        state_.Write(rec::ImageOffset(RecordId::VideoCfg, c.channel) + rec::VideoCfg::kColors,
                     req.Slice(fama::ColourLayout::kBrightness, 4));
      state_.Observe([&](SimObservations& o) { o.colours.push_back(c); });
      break;
    }
    case cmd::kClearAlarm: {
      const auto clear = fama::ClearAlarmPacket::Parse(req);
      if (!clear) break;
      const int chl = clear->channel;
      if (!admin) RefusedForRight();
      if (admin) state_.Observe([&](SimObservations& o) { o.clearedAlarms.push_back(chl); });
      echo(admin ? 1 : 0);
      break;
    }
    case cmd::kDeleteFile: {
      std::string path(fama::DeleteFilePath(req));
      if (!admin) RefusedForRight();
      // An empty path is answered with 0 even for an admin, and it is not recorded.
      bool ok = admin && !path.empty();
      if (ok) state_.Observe([&](SimObservations& o) { o.deletedFiles.push_back(path); });
      echo(ok ? 1 : 0);
      break;
    }
    case cmd::kGetDevState: {
      std::vector<bool> table = services_.ConnectionTable();
      // At most kMaxEntries connections are reported; each entry is one flag byte at the start of
      // its kEntrySize slot.
      std::size_t n = std::min(table.size(), rec::DevStateConnections::kMaxEntries);
      std::vector<uint8_t> st(rec::Info(RecordId::DevState).size, 0);
      stream::StoreU32(st, rec::DevStateConnections::kCount, static_cast<uint32_t>(n));
      for (std::size_t i = 0; i < n; ++i)
        st[rec::DevStateConnections::kFirstEntry + rec::DevStateConnections::kEntrySize * i] =
            table[i] ? 1 : 0;
      CmdPacket p = Reply(req, 1, ctx);
      p.PutBytes(CmdPacketLayout::kPayload, st);
      answer(p);
      break;
    }
    case cmd::kSerial: {
      using L = fama::SerialPacketLayout;
      uint32_t len = req.U32(L::kDataLen);
      // A packet whose kZero word is 0 and whose length is 1 to kMaxData counts as serial data and
      // is recorded for any right; any other packet is read as PTZ, which needs operator right.
      bool serial = req.U32(L::kZero) == 0 && len >= 1 && len <= L::kMaxData;
      if (serial) {
        auto data = req.Slice(L::kData, len);
        state_.Observe([&](SimObservations& o) {
          o.lastSerial.assign(data.begin(), data.end());
          o.serialBytes.insert(o.serialBytes.end(), data.begin(), data.end());
          o.serialMessages.emplace_back(data.begin(), data.end());
        });
      } else if (!operatorOrAdmin) {
        RefusedForRight();
      } else {
        if (const auto ptz = fama::PtzPacket::Parse(req)) {
          PtzObservation z{ptz->command, ptz->address, ptz->speed, ptz->setPoint};
          state_.Observe([&](SimObservations& o) { o.ptz.push_back(z); });
        }
      }
      break;
    }
    case cmd::kUploadStart: {
      UploadObservation u;
      u.kind = req.U32(UploadFields::kKind);
      u.declaredSize = req.U32(UploadFields::kSize);
      u.localName = TextAt(req, UploadFields::kLocalName, UploadFields::kLocalNameLen);
      u.remotePath = TextAt(req, UploadFields::kRemotePath, UploadFields::kRemotePathLen);
      if (!admin) RefusedForRight();
      // Example: a declared size of 67,108,865 bytes is refused even for an admin.
      bool ok = admin && !u.remotePath.empty() && u.declaredSize <= kMaxUploadSize;
      if (ok) {
        state_.Observe([&](SimObservations& o) {
          // The index is taken inside Observe, so it names the entry pushed in the same step.
          ctx.upload = o.uploads.size();
          o.uploads.push_back(std::move(u));
        });
      }
      echo(ok ? 1 : 0);
      break;
    }
    case cmd::kUploadEnd:
      // An end without a started upload does nothing; after an end, blocks count as bad units
      // until a new start.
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
  // A block that arrives with no upload in progress is counted as a bad unit and dropped.
  if (!ctx.upload) {
    state_.Observe([](SimObservations& o) { ++o.badUnits; });
    return;
  }
  std::size_t i = *ctx.upload;
  state_.Observe([&](SimObservations& o) {
    UploadObservation& u = o.uploads[i];
    // Bytes beyond the announced size are counted as a block but not stored.
    std::size_t room = u.declaredSize > u.data.size() ? u.declaredSize - u.data.size() : 0;
    // Example: with 1000 declared and 900 already held, a 300-byte block stores 100 bytes and
    // records 300 in blockSizes.
    u.data.insert(u.data.end(), body.begin(), body.begin() + std::min(room, body.size()));
    u.blockSizes.push_back(static_cast<uint32_t>(body.size()));
  });
}

}  // namespace kw::sim
