#pragma once
// The family-A search exchange. Request and reply are 1460-byte command packets with
// the code 2001: the request is zero apart from the framing (marker, length) and the
// code (the second marker stays 0); the reply carries the device's DevInfo at 24 and its
// NetCfg at 204. A reply is taken only when it is exactly 1460 bytes with the marker,
// the length and the code.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fama/cmd_packet.h"
#include "fama/markers.h"
#include "fama/records/dev_info.h"
#include "fama/records/net_cfg.h"
#include "fama/text_field.h"
#include "remote/search_reply.h"
#include "stream/le_bytes.h"

namespace kw::remote {

struct SearchReplyALayout {
  static constexpr uint32_t kCommand = 2001;
  static constexpr std::size_t kSize = fama::CmdPacketLayout::kSize;
  static constexpr std::size_t kDevInfo = 24;
  static constexpr std::size_t kNetCfg = 204;
  // Packet offsets of the fields reported.
  static constexpr std::size_t kDevType = kDevInfo + kw::rec::DevInfo::kDevType;
  static constexpr std::size_t kChannels = kDevInfo + kw::rec::DevInfo::kChannels;
  static constexpr std::size_t kName = kDevInfo + kw::rec::DevInfo::kName;
  static constexpr std::size_t kNameWidth = kw::rec::DevInfo::kNameWidth;
  static constexpr std::size_t kDataPort = kNetCfg + kw::rec::NetCfg::kDataPort;
  static constexpr std::size_t kWebPort = kNetCfg + kw::rec::NetCfg::kWebPort;
  static constexpr std::size_t kIp = kNetCfg + kw::rec::NetCfg::kIp;
  static constexpr std::size_t kMac = kNetCfg + kw::rec::NetCfg::kMac;
  static constexpr std::size_t kMask = kNetCfg + kw::rec::NetCfg::kMask;
  static constexpr std::size_t kGateway = kNetCfg + 76;
  static constexpr std::size_t kDns = kNetCfg + 96;
  static constexpr std::size_t kAddressWidth = kw::rec::NetCfg::kAddressWidth;
};
using SRA = SearchReplyALayout;
static_assert(SRA::kDevInfo == fama::CmdPacketLayout::kPayload);
static_assert(SRA::kDevInfo + kw::rec::DevInfo::kSize == SRA::kNetCfg);
static_assert(SRA::kNetCfg + kw::rec::NetCfg::kSize <= SRA::kSize);
static_assert(SRA::kDevType == 40 && SRA::kChannels == 184 && SRA::kName == 84);
static_assert(SRA::kDataPort == 204 && SRA::kWebPort == 212 && SRA::kIp == 220);
static_assert(SRA::kMac == 240 && SRA::kMask == 260 && SRA::kGateway == 280 && SRA::kDns == 300);

inline fama::CmdPacket BuildSearchRequestA() {
  return fama::CmdPacket::Request(SRA::kCommand, 0, false);
}

// A device's reply: its DevInfo and NetCfg images (each cut at its record's size).
inline fama::CmdPacket BuildSearchReplyA(std::span<const uint8_t> devInfo,
                                         std::span<const uint8_t> netCfg) {
  auto p = fama::CmdPacket::Request(SRA::kCommand, 0, false);
  p.PutBytes(SRA::kDevInfo, devInfo.first(std::min(devInfo.size(), kw::rec::DevInfo::kSize)));
  p.PutBytes(SRA::kNetCfg, netCfg.first(std::min(netCfg.size(), kw::rec::NetCfg::kSize)));
  return p;
}

// True for a datagram that is a family-A search request or reply (same framing).
inline bool IsSearchPacketA(std::span<const uint8_t> d) {
  return d.size() == SRA::kSize &&
         stream::LoadU32(d, fama::CmdPacketLayout::kMarker) == fama::kMarkerCmd &&
         stream::LoadU32(d, fama::CmdPacketLayout::kLen) == fama::CmdPacketLayout::kLength &&
         stream::LoadU32(d, fama::CmdPacketLayout::kCommand) == SRA::kCommand;
}

inline std::optional<SearchReply> ParseSearchReplyA(std::span<const uint8_t> d) {
  if (!IsSearchPacketA(d)) return std::nullopt;
  const auto text = [&](std::size_t off, std::size_t width) {
    return std::string(fama::TextField(d, off, width));
  };
  SearchReply r;
  r.devType = static_cast<int32_t>(stream::LoadU32(d, SRA::kDevType));
  r.channels = static_cast<int32_t>(stream::LoadU32(d, SRA::kChannels));
  r.dataPort = static_cast<int32_t>(stream::LoadU32(d, SRA::kDataPort));
  r.webPort = static_cast<int32_t>(stream::LoadU32(d, SRA::kWebPort));
  r.name = text(SRA::kName, SRA::kNameWidth);
  r.ip = text(SRA::kIp, SRA::kAddressWidth);
  r.mac = text(SRA::kMac, SRA::kAddressWidth);
  r.mask = text(SRA::kMask, SRA::kAddressWidth);
  r.gateway = text(SRA::kGateway, SRA::kAddressWidth);
  r.dns = text(SRA::kDns, SRA::kAddressWidth);
  return r;
}

}  // namespace kw::remote
