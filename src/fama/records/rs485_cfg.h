#pragma once
// RS485Cfg (280 bytes): the serial port, the PTZ decoder of each of 32 channels and the
// protocol names the device lists. Offset 0 is written 0 before every set.
#include <array>

#include "fama/records/catalogue.h"
#include "fama/records/field_table.h"

namespace kw::rec {

struct RS485Cfg {
  static constexpr std::size_t kSize = 280;
  static constexpr std::size_t kZeroBeforeSet = 0;
  static constexpr std::size_t kProtocolCount = 148;
  static constexpr std::size_t kProtocolNames = 152;
  static constexpr std::size_t kProtocolNameWidth = 20;
  static constexpr std::size_t kMaxProtocolNames = 6;
};

inline constexpr std::array kPtzEntryFields = {
    fld::U8("address", Rs485PtzEntry::kAddress, 0, 128),
    fld::U8("protocol", Rs485PtzEntry::kProtocol),
    fld::U8("speed", Rs485PtzEntry::kSpeed, 0, 63),
};
inline constexpr Layout kPtzEntryLayout{"PtzEntry", Rs485PtzEntry::kEntrySize, kPtzEntryFields};

inline constexpr std::array kRS485CfgFields = {
    fld::I32("baudRate", 4, 0, 115200),  // 1200 .. 38400
    fld::I32("dataBits", 8, 0, 8),
    fld::I32("parity", 12, 0, 2),    // 0 none, 1 odd, 2 even
    fld::I32("stopBits", 16, 0, 2),  // 0 one, 1 one and a half, 2 two
    fld::Repeat(fld::Group("ptz", Rs485PtzEntry::kTable, kPtzEntryLayout), Rs485PtzEntry::kEntries,
                Rs485PtzEntry::kEntrySize),
    fld::I32("protocolCount", RS485Cfg::kProtocolCount, 0, RS485Cfg::kMaxProtocolNames),
    fld::Repeat(fld::Text("protocols", RS485Cfg::kProtocolNames, RS485Cfg::kProtocolNameWidth),
                RS485Cfg::kMaxProtocolNames, RS485Cfg::kProtocolNameWidth),
};
inline constexpr Layout kRS485CfgLayout{"RS485Cfg", RS485Cfg::kSize, kRS485CfgFields};
static_assert(LayoutIsSound(kRS485CfgLayout));
// The PTZ table ends where the protocol count begins.
static_assert(Rs485PtzEntry::kTable + Rs485PtzEntry::kEntries * Rs485PtzEntry::kEntrySize ==
              RS485Cfg::kProtocolCount);

}  // namespace kw::rec
