#pragma once
// TC2Users (840 bytes): the administrator, then ten system users and ten guest users;
// each entry is a name and a password of 20 bytes. An entry with an empty name is empty.
#include <array>

#include "famb/block_layout.h"

namespace kw::famb {

struct TC2Users {
  static constexpr std::size_t kSize = 840;
  static constexpr std::size_t kEntrySize = 40;
  static constexpr std::size_t kName = 0;  // in an entry
  static constexpr std::size_t kPassword = 20;
  static constexpr std::size_t kTextWidth = 20;
  static constexpr std::size_t kAdmin = 0;
  static constexpr std::size_t kSystemUsers = 40;
  static constexpr std::size_t kGuests = 440;
  static constexpr std::size_t kListLength = 10;  // entries of each of the two lists
};

inline constexpr std::array kTC2UserEntryFields = {
    rec::fld::Text("name", TC2Users::kName, TC2Users::kTextWidth),
    rec::fld::Text("password", TC2Users::kPassword, TC2Users::kTextWidth),
};
inline constexpr rec::Layout kTC2UserEntryLayout{"TC2UserEntry", TC2Users::kEntrySize,
                                                 kTC2UserEntryFields};

inline constexpr std::array kTC2UsersFields = {
    rec::fld::Group("admin", TC2Users::kAdmin, kTC2UserEntryLayout),
    rec::fld::Repeat(rec::fld::Group("systemUsers", TC2Users::kSystemUsers, kTC2UserEntryLayout),
                     TC2Users::kListLength, TC2Users::kEntrySize),
    rec::fld::Repeat(rec::fld::Group("guests", TC2Users::kGuests, kTC2UserEntryLayout),
                     TC2Users::kListLength, TC2Users::kEntrySize),
};
inline constexpr rec::Layout kTC2UsersLayout{"TC2Users", TC2Users::kSize, kTC2UsersFields};
static_assert(BlockLayoutIsSound(kTC2UsersLayout));
static_assert(TC2Users::kSystemUsers + TC2Users::kListLength * TC2Users::kEntrySize ==
              TC2Users::kGuests);

}  // namespace kw::famb
