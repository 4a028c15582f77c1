#pragma once
// DiskCfg (888 bytes): the overwrite flag and 24 disk slots. Only the flags are changed
// by the library; sizes are reported by the device.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct DiskCfg {
  static constexpr std::size_t kSize = 888;
  static constexpr std::size_t kDisks = 24;
  static constexpr std::size_t kDiskSize = 36;
  static constexpr std::size_t kDiskCount = 24;
};

inline constexpr std::array kDiskEntryFields = {
    fld::Text("name", 0, 20),  // empty: no disk in the slot
    fld::Flag32("enabled", 20), fld::U32("capacityMb", 24),
    fld::U32("freeMb", 28),     fld::U32("minFreeMb", 32),
};
inline constexpr Layout kDiskEntryLayout{"DiskEntry", DiskCfg::kDiskSize, kDiskEntryFields};

inline constexpr std::array kDiskCfgFields = {
    fld::Flag32("overwrite", 0),
    fld::Repeat(fld::Group("disks", DiskCfg::kDisks, kDiskEntryLayout), DiskCfg::kDiskCount,
                DiskCfg::kDiskSize),
};
inline constexpr Layout kDiskCfgLayout{"DiskCfg", DiskCfg::kSize, kDiskCfgFields};
static_assert(LayoutIsSound(kDiskCfgLayout));

}  // namespace kw::rec
