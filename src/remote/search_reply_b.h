#pragma once
// The family-B search exchange. The request is a 48-byte TC2Head with command 1 and
// length 0 (the two magics, every other byte 0). The reply's first 112 bytes:
//   0 header (not read) | 48 name (text 24) | 72 MAC (6 bytes) | 78 (2)
//   | 80 IP, first byte first | 84 mask, last byte first (the text is 87.86.85.84)
//   | 88 gateway | 92 DNS (first byte first) | 96 (4) | 100 web port (u16)
//   | 102 data port (u16) | 104 (2) | 106 channels (u16) | 108 (4)
// The content is not checked (devices differ in their headers); a datagram shorter
// than 112 bytes is not a reply and is dropped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "famb/c2_head.h"
#include "famb/c2_text.h"
#include "remote/search_reply.h"
#include "stream/le_bytes.h"

namespace kw::remote {

struct SearchReplyBLayout {
  static constexpr uint16_t kCommand = 1;
  static constexpr int kDevType = 12;
  static constexpr std::size_t kSize = 112;
  static constexpr std::size_t kName = 48;
  static constexpr std::size_t kNameWidth = 24;
  static constexpr std::size_t kMac = 72;
  static constexpr std::size_t kMacSize = 6;
  static constexpr std::size_t kIp = 80;
  static constexpr std::size_t kMask = 84;  // stored last byte first
  static constexpr std::size_t kGateway = 88;
  static constexpr std::size_t kDns = 92;
  static constexpr std::size_t kWebPort = 100;
  static constexpr std::size_t kDataPort = 102;
  static constexpr std::size_t kChannels = 106;
};
using SRB = SearchReplyBLayout;
static_assert(SRB::kName == famb::C2HeadLayout::kSize);
static_assert(SRB::kName + SRB::kNameWidth == SRB::kMac);
static_assert(SRB::kMac + SRB::kMacSize + 2 == SRB::kIp);
static_assert(SRB::kIp + 4 == SRB::kMask && SRB::kMask + 4 == SRB::kGateway);
static_assert(SRB::kGateway + 4 == SRB::kDns && SRB::kDns + 8 == SRB::kWebPort);
static_assert(SRB::kWebPort + 2 == SRB::kDataPort && SRB::kDataPort + 4 == SRB::kChannels);
static_assert(SRB::kChannels + 6 == SRB::kSize);

// What a family-B device tells about itself; addresses as their four bytes in reading
// order (mask 255.255.255.0 is {255, 255, 255, 0}).
struct SearchDeviceB {
  std::string name;
  std::array<uint8_t, 6> mac{};
  std::array<uint8_t, 4> ip{};
  std::array<uint8_t, 4> mask{};
  std::array<uint8_t, 4> gateway{};
  std::array<uint8_t, 4> dns{};
  uint16_t webPort = 0;
  uint16_t dataPort = 0;
  uint16_t channels = 0;
};

inline std::array<uint8_t, famb::C2HeadLayout::kSize> BuildSearchRequestB() {
  famb::TC2Head h;
  h.command = SRB::kCommand;
  return h.Build();
}

inline std::array<uint8_t, SRB::kSize> BuildSearchReplyB(const SearchDeviceB& dev) {
  std::array<uint8_t, SRB::kSize> b{};
  famb::TC2Head h;
  h.command = SRB::kCommand;
  const auto head = h.Build();
  std::copy(head.begin(), head.end(), b.begin());
  famb::PutC2Text(b, SRB::kName, SRB::kNameWidth, dev.name);
  std::copy(dev.mac.begin(), dev.mac.end(), b.begin() + SRB::kMac);
  std::copy(dev.ip.begin(), dev.ip.end(), b.begin() + SRB::kIp);
  std::copy(dev.mask.rbegin(), dev.mask.rend(), b.begin() + SRB::kMask);
  std::copy(dev.gateway.begin(), dev.gateway.end(), b.begin() + SRB::kGateway);
  std::copy(dev.dns.begin(), dev.dns.end(), b.begin() + SRB::kDns);
  stream::StoreLE<uint16_t>(b, SRB::kWebPort, dev.webPort);
  stream::StoreLE<uint16_t>(b, SRB::kDataPort, dev.dataPort);
  stream::StoreLE<uint16_t>(b, SRB::kChannels, dev.channels);
  return b;
}

// True for a datagram that is a family-B search request: a TC2Head with both magics
// and command 1.
inline bool IsSearchRequestB(std::span<const uint8_t> d) {
  const auto h = famb::TC2Head::Parse(d);
  return h && famb::TC2Head::HasMagics(d) && h->command == SRB::kCommand;
}

inline std::optional<SearchReply> ParseSearchReplyB(std::span<const uint8_t> d) {
  if (d.size() < SRB::kSize) return std::nullopt;
  const auto dotted = [&](std::size_t off, bool reversed) {
    char t[16];
    const int i0 = reversed ? 3 : 0, step = reversed ? -1 : 1;
    std::snprintf(t, sizeof t, "%d.%d.%d.%d", d[off + i0], d[off + i0 + step],
                  d[off + i0 + 2 * step], d[off + i0 + 3 * step]);
    return std::string(t);
  };
  SearchReply r;
  r.devType = SRB::kDevType;
  r.channels = stream::LoadLE<uint16_t>(d, SRB::kChannels);
  r.dataPort = stream::LoadLE<uint16_t>(d, SRB::kDataPort);
  r.webPort = stream::LoadLE<uint16_t>(d, SRB::kWebPort);
  r.name = std::string(famb::C2Text(d, SRB::kName, SRB::kNameWidth));
  char mac[18];
  const uint8_t* m = d.data() + SRB::kMac;
  std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4],
                m[5]);
  r.mac = mac;
  r.ip = dotted(SRB::kIp, false);
  r.mask = dotted(SRB::kMask, true);
  r.gateway = dotted(SRB::kGateway, false);
  r.dns = dotted(SRB::kDns, false);
  return r;
}

}  // namespace kw::remote
