/*
 * Describes the 376-byte TC2Net block with offset constants for its named fields and a field
 * table. The table fills the gaps between fields with carried ranges and is checked at compile
 * time to cover every byte exactly once.
 */
#pragma once
// TC2Net (376 bytes): the device's name, network settings, video standard, MAC address
// and versions.
#include <array>

#include "famb/block_layout.h"

namespace kw::famb {

struct TC2Net {
  static constexpr std::size_t kSize = 376;
  static constexpr std::size_t kName = 0;
  static constexpr std::size_t kNameWidth = 24;
  // The four address texts sit back to back, 16 bytes each, at 24, 40, 56 and 72. They end at 88,
  // where a 16-byte carried range starts.
  static constexpr std::size_t kIp = 24;
  static constexpr std::size_t kMask = 40;
  static constexpr std::size_t kGateway = 56;
  static constexpr std::size_t kDns = 72;
  static constexpr std::size_t kAddressWidth = 16;
  // The uint16 at 104 spans 104..105. Bytes 106..107 are carried, so the web port starts at 108.
  static constexpr std::size_t kDataPort = 104;  // uint16
  static constexpr std::size_t kWebPort = 108;   // uint16
  // Values of this byte are kPal and kNtsc. Carried byte 111 keeps the MAC aligned at 112..117.
  static constexpr std::size_t kStandard = 110;  // uint8: 1 PAL, 2 NTSC
  static constexpr std::size_t kMac = 112;       // 6 bytes
  static constexpr std::size_t kMacSize = 6;
  // The software version spans 226..275, bytes 276..325 are carried, and the file version spans
  // 326..375, ending exactly at kSize.
  static constexpr std::size_t kSoftwareVersion = 226;  // read only
  static constexpr std::size_t kFileVersion = 326;      // read only
  static constexpr std::size_t kVersionWidth = 50;
  static constexpr uint8_t kPal = 1;
  static constexpr uint8_t kNtsc = 2;
};

// Entries follow offset order; for example, carried118 is 108 wide because 118 + 108 = 226, the
// software version's offset.
inline constexpr std::array kTC2NetFields = {
    rec::fld::Text("name", TC2Net::kName, TC2Net::kNameWidth),
    rec::fld::Text("ip", TC2Net::kIp, TC2Net::kAddressWidth),
    rec::fld::Text("mask", TC2Net::kMask, TC2Net::kAddressWidth),
    rec::fld::Text("gateway", TC2Net::kGateway, TC2Net::kAddressWidth),
    rec::fld::Text("dns", TC2Net::kDns, TC2Net::kAddressWidth),
    Carried("carried88", 88, 16),
    U16("dataPort", TC2Net::kDataPort),
    Carried("carried106", 106, 2),
    U16("webPort", TC2Net::kWebPort),
    rec::fld::U8("standard", TC2Net::kStandard),
    Carried("carried111", 111, 1),
    rec::fld::Bytes("mac", TC2Net::kMac, TC2Net::kMacSize),
    Carried("carried118", 118, 108),
    rec::fld::Text("softwareVersion", TC2Net::kSoftwareVersion, TC2Net::kVersionWidth),
    Carried("carried276", 276, 50),
    rec::fld::Text("fileVersion", TC2Net::kFileVersion, TC2Net::kVersionWidth),
};
inline constexpr rec::Layout kTC2NetLayout{"TC2Net", TC2Net::kSize, kTC2NetFields};
// Editing an offset or width without adjusting a neighbouring carried range fails here: the widths
// must sum to 376 with no overlap.
static_assert(BlockLayoutIsSound(kTC2NetLayout));

}  // namespace kw::famb
