#pragma once
// UserCfg (1048 bytes): the device's accounts. Entries 0..count-1 are in use and packed
// at the front; entry 0 is the built-in account.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct UserCfg {
  static constexpr std::size_t kSize = 1048;
  static constexpr std::size_t kCount = 0;
  static constexpr std::size_t kEntries = 4;
  static constexpr std::size_t kEntrySize = 52;
  static constexpr int kMaxUsers = 20;
};

// One account (52 bytes).
struct UserEntry {
  static constexpr std::size_t kGroup = 0;
  static constexpr std::size_t kLevel = 4;
  static constexpr std::size_t kName = 8;
  static constexpr std::size_t kPassword = 28;
  static constexpr std::size_t kTextWidth = 20;
};

inline constexpr std::array kUserEntryFields = {
    fld::I32("group", UserEntry::kGroup, 0, 3),  // 1 Guests, 2 Systems, 3 Administrators; 0 unused
    fld::I32("level", UserEntry::kLevel, 0, 3),  // written equal to the group
    fld::Text("name", UserEntry::kName, UserEntry::kTextWidth),
    fld::Text("password", UserEntry::kPassword, UserEntry::kTextWidth),
};
inline constexpr Layout kUserEntryLayout{"UserEntry", UserCfg::kEntrySize, kUserEntryFields};

inline constexpr std::array kUserCfgFields = {
    fld::I32("count", UserCfg::kCount, 0, UserCfg::kMaxUsers),
    fld::Repeat(fld::Group("users", UserCfg::kEntries, kUserEntryLayout), UserCfg::kMaxUsers,
                UserCfg::kEntrySize),
};
inline constexpr Layout kUserCfgLayout{"UserCfg", UserCfg::kSize, kUserCfgFields};
static_assert(LayoutIsSound(kUserCfgLayout));
static_assert(UserCfg::kEntries + UserCfg::kMaxUsers * UserCfg::kEntrySize == 1044);

}  // namespace kw::rec
