#pragma once
// DevState (1020 bytes, read only): only the connection table is interpreted; the rest
// is passed on unread.
#include <array>

#include "fama/records/catalogue.h"
#include "fama/records/field_table.h"

namespace kw::rec {

struct DevState {
  static constexpr std::size_t kSize = 1020;
};

inline constexpr std::array kDevStateFields = {
    fld::I32("connectionCount", DevStateConnections::kCount),
    fld::Repeat(fld::U8("connectionStates", DevStateConnections::kFirstEntry),
                DevStateConnections::kMaxEntries, DevStateConnections::kEntrySize),
};
inline constexpr Layout kDevStateLayout{"DevState", DevState::kSize, kDevStateFields};
static_assert(LayoutIsSound(kDevStateLayout));

}  // namespace kw::rec
