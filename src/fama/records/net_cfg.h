#pragma once
// NetCfg (372 bytes): the wired network interface, dynamic DNS, PPPoE and uPnP.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct NetCfg {
  static constexpr std::size_t kSize = 372;
};

inline constexpr std::array kNetCfgFields = {
    fld::I32("dataPort", 0, 0, 65535),
    fld::I32("rtspPort", 4, 0, 65535),
    fld::I32("webPort", 8, 0, 65535),
    fld::I32("addressMode", 12, 0, 1),  // 0 static address, 1 DHCP
    fld::Text("ip", 16, 20),
    fld::Text("mac", 36, 20),
    fld::Text("mask", 56, 20),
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
