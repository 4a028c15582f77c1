#pragma once
// WifiCfg (200 bytes): the wireless interface.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct WifiCfg {
  static constexpr std::size_t kSize = 200;
};

inline constexpr std::array kWifiCfgFields = {
    fld::Flag32("active", 0),
    fld::Text("ip", 4, 20),
    fld::Text("mask", 24, 20),
    fld::Text("gateway", 44, 20),
    fld::Text("ssid", 64, 32),
    fld::I32("radioChannel", 96, 0, 15),  // 1 automatic, n + 1 channel n
    fld::I32("encryption", 100, 0, 1),    // 0 off, 1 WEP
    fld::Text("wepKey", 104, 64),
    fld::I32("wepKeyLength", 168, 0, 1),  // 0 64-bit, 1 128-bit
    fld::I32("wepKeyIndex", 172, 0, 3),
};
inline constexpr Layout kWifiCfgLayout{"WifiCfg", WifiCfg::kSize, kWifiCfgFields};
static_assert(LayoutIsSound(kWifiCfgLayout));

}  // namespace kw::rec
