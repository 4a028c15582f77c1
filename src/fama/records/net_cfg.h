/*
 * Describes the 372-byte NetCfg record as a field table in which each entry gives a field's name,
 * its byte offset, and either its accepted range or its fixed text width. The table is bundled
 * into kNetCfgLayout, and LayoutIsSound checks that layout when the code is built.
 */
#pragma once
// NetCfg (372 bytes): the wired network interface, dynamic DNS, PPPoE and uPnP.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct NetCfg {
  static constexpr std::size_t kSize = 372;
  static constexpr std::size_t kDataPort = 0;
  static constexpr std::size_t kRtspPort = 4;
  static constexpr std::size_t kWebPort = 8;
  static constexpr std::size_t kIp = 16;
  static constexpr std::size_t kMac = 36;
  static constexpr std::size_t kMask = 56;
  // ip, mac and mask share this one width, so a change here moves the offset arithmetic of all
  // three texts.
  static constexpr std::size_t kAddressWidth = 20;
};

// Bytes 116..139, 268..271, 356..359 and 364..371 belong to no field. A JSON write therefore
// leaves them as they were last read.
inline constexpr std::array kNetCfgFields = {
    fld::I32("dataPort", NetCfg::kDataPort, 0, 65535),
    fld::I32("rtspPort", NetCfg::kRtspPort, 0, 65535),
    fld::I32("webPort", NetCfg::kWebPort, 0, 65535),
    fld::I32("addressMode", 12, 0, 1),  // 0 static address, 1 DHCP
    fld::Text("ip", NetCfg::kIp, NetCfg::kAddressWidth),
    fld::Text("mac", NetCfg::kMac, NetCfg::kAddressWidth),
    fld::Text("mask", NetCfg::kMask, NetCfg::kAddressWidth),
    fld::Text("gateway", 76, 20),
    fld::Text("dns", 96, 20),
    fld::Flag32("ddnsActive", 140),
    fld::I32("ddnsProvider", 144, 0, 1),
    fld::Text("ddnsHost", 148, 40),
    fld::Text("ddnsAccount", 188, 40),
    fld::Text("ddnsPassword", 228, 40),
    fld::Flag32("pppoeActive", 272),
    fld::Text("pppoeAccount", 276, 40),
    fld::Text("pppoePassword", 316, 40),
    fld::Flag32("upnpActive", 360),
};
inline constexpr Layout kNetCfgLayout{"NetCfg", NetCfg::kSize, kNetCfgFields};
static_assert(LayoutIsSound(kNetCfgLayout));

}  // namespace kw::rec
