/*
 * Turns login requests and replies to and from the fixed-offset command packet of code 1001, for
 * both the client and the device side. Build writes each field at its LoginLayout offset. Parse
 * first checks for a command packet carrying 1001, then reads the same offsets back. A reply's
 * video and audio blocks are read or written only when the firmware date in its DevInfo passes
 * FirmwareCarriesChannelBlocks.
 */
#include "fama/login_packet.h"

#include <cstring>

#include "fama/text_field.h"

namespace kw::fama {

using L = LoginLayout;

std::optional<CmdPacket> LoginRequest::Build() const {
  CmdPacket p = CmdPacket::Request(L::kCommand, session);
  // Any text too long for its field with its NUL stops the build, so no partly filled request is
  // returned.
  if (!PutTextField(p.MutableBytes(), L::kUser, L::kUserSize, user) ||
      !PutTextField(p.MutableBytes(), L::kPassword, L::kPasswordSize, password) ||
      !PutTextField(p.MutableBytes(), L::kDevIp, L::kDevIpSize, devIp))
    return std::nullopt;
  p.PutU32(L::kKind, static_cast<uint32_t>(kind));
  return p;
}

std::optional<LoginRequest> LoginRequest::Parse(const CmdPacket& p) {
  if (!p.IsCommandPacket() || p.Command() != L::kCommand) return std::nullopt;
  LoginRequest r;
  r.user = TextField(p.Bytes(), L::kUser, L::kUserSize);
  r.password = TextField(p.Bytes(), L::kPassword, L::kPasswordSize);
  r.devIp = TextField(p.Bytes(), L::kDevIp, L::kDevIpSize);
  r.kind = static_cast<ConnKind>(p.U32(L::kKind));
  r.session = p.Session();
  return r;
}

bool FirmwareCarriesChannelBlocks(std::span<const uint8_t> devInfo) {
  const std::string_view date = TextField(devInfo, L::kDevInfoFirmwareDate, L::kFirmwareDateSize);
  // A byte-wise comparison works because the date is fixed-width digits and dots:
  // "2010.01.01.0000" counts as newer. A shorter text such as "2009.05.12", or an empty field,
  // compares less and means no blocks.
  return date.compare(L::kBlocksSinceDate) >= 0;
}

std::optional<LoginReply> LoginReply::Parse(const CmdPacket& p) {
  if (!p.IsCommandPacket() || p.Command() != L::kCommand) return std::nullopt;
  LoginReply r;
  r.session = p.Session();
  r.result = p.Result();
  r.right = p.U32(L::kRight);
  std::memcpy(r.devInfo.data(), p.Slice(L::kDevInfo, L::kDevInfoSize).data(), L::kDevInfoSize);
  r.hasChannelBlocks = FirmwareCarriesChannelBlocks(r.devInfo);
  if (r.hasChannelBlocks) {
    // Channel ch's blocks lie at fixed strides: for ch 3, video starts at 272 + 3 * 128 = 656 and
    // audio at 784 + 3 * 32 = 880.
    for (std::size_t ch = 0; ch < L::kBlockChannels; ++ch) {
      std::memcpy(r.video[ch].data(),
                  p.Slice(L::kVideoBlocks + ch * L::kVideoBlockSize, L::kVideoBlockSize).data(),
                  L::kVideoBlockSize);
      std::memcpy(r.audio[ch].data(),
                  p.Slice(L::kAudioBlocks + ch * L::kAudioBlockSize, L::kAudioBlockSize).data(),
                  L::kAudioBlockSize);
    }
  }
  return r;
}

CmdPacket LoginReply::Build() const {
  CmdPacket p = CmdPacket::Request(L::kCommand, session);
  p.PutU32(CmdPacketLayout::kResult, result);
  p.PutU32(L::kRight, right);
  p.PutBytes(L::kDevInfo, devInfo);
  if (hasChannelBlocks) {
    for (std::size_t ch = 0; ch < L::kBlockChannels; ++ch) {
      p.PutBytes(L::kVideoBlocks + ch * L::kVideoBlockSize, video[ch]);
      p.PutBytes(L::kAudioBlocks + ch * L::kAudioBlockSize, audio[ch]);
    }
  }
  return p;
}

}  // namespace kw::fama
