/*
 * Describes the 500-byte SMTPCfg record as a field table of flags, NUL-kept texts and the port.
 * The last field ends at 492, so bytes 492..499 are unnamed. LayoutIsSound checks the table at
 * build time.
 */
#pragma once
// SMTPCfg (500 bytes): e-mail notification. Its texts always keep a terminating NUL.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct SMTPCfg {
  static constexpr std::size_t kSize = 500;
};

inline constexpr std::array kSMTPCfgFields = {
    fld::Flag32("active", 0),          fld::TextZ("subject", 4, 100),
    fld::TextZ("recipient", 104, 100), fld::TextZ("sender", 204, 100),
    fld::TextZ("server", 304, 100),    fld::I32("port", 404, 0, 65535),
    fld::TextZ("account", 408, 40),    fld::TextZ("password", 448, 40),
    fld::Flag32("ssl", 488),
};
inline constexpr Layout kSMTPCfgLayout{"SMTPCfg", SMTPCfg::kSize, kSMTPCfgFields};
static_assert(LayoutIsSound(kSMTPCfgLayout));

}  // namespace kw::rec
