#pragma once
// FTPCfg (320 bytes): the FTP service that carries alarm pictures away.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct FTPCfg {
  static constexpr std::size_t kSize = 320;
};

inline constexpr std::array kFTPCfgFields = {
    fld::Flag32("active", 0),        fld::Text("server", 4, 100),
    fld::I32("port", 104, 0, 65535), fld::Text("account", 108, 40),
    fld::Text("password", 148, 40),  fld::Text("directory", 188, 40),
    fld::Flag32("passive", 228),     fld::I32("proxyType", 232, 0, 2),  // 0 off, 1 http, 2 socks
    fld::Text("proxyUser", 236, 40), fld::Text("proxyPassword", 276, 40),
};
inline constexpr Layout kFTPCfgLayout{"FTPCfg", FTPCfg::kSize, kFTPCfgFields};
static_assert(LayoutIsSound(kFTPCfgLayout));

}  // namespace kw::rec
