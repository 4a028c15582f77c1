/*
 * Describes the 180-byte DevInfo record in three parts that must agree. The DevInfo constants give
 * byte offsets and widths. kDevInfoFields maps each named value to an offset, a type and the range
 * a writer accepts. kDevInfoLayout ties that table to the record size. The static assertions check
 * the table against the size at compile time, so a wrong offset stops the build instead of
 * misplacing a value. Bytes that no field names, such as 12..15, 136..139, 143..159 and 176..179,
 * are reserved and carried unchanged.
 */
#pragma once
// DevInfo (180 bytes): what the device is and what it offers. Only the name, the
// description and the timed-reboot bytes are changed before a set.
#include <array>

#include "fama/records/field_table.h"

namespace kw::rec {

struct DevInfo {
  static constexpr std::size_t kSize = 180;
  static constexpr std::size_t kModel = 0;
  static constexpr std::size_t kModelWidth = 12;
  static constexpr std::size_t kDevType = 16;
  static constexpr std::size_t kSoftwareVersion = 20;
  static constexpr std::size_t kFileVersion = 40;
  // Both version texts use this width: the software version fills bytes 20..39 and the file
  // version fills 40..59, which ends exactly where kName starts.
  static constexpr std::size_t kVersionWidth = 20;
  static constexpr std::size_t kName = 60;
  static constexpr std::size_t kNameWidth = 20;
  static constexpr std::size_t kDescription = 80;
  static constexpr std::size_t kDescriptionWidth = 40;
  static constexpr std::size_t kWireless = 120;
  static constexpr std::size_t kCodecMask = 124;
  static constexpr std::size_t kResolutionMask = 128;
  // This is an int32 over bytes 160..163, so the one-byte counts follow at 164, 165 and 166. The
  // table accepts 0..64 channels.
  static constexpr std::size_t kChannels = 160;
  static constexpr std::size_t kAlarmInputs = 165;
  static constexpr std::size_t kAudioChannels = 164;
  static constexpr std::size_t kAlarmOutputs = 166;
  static constexpr std::size_t kLanguage = 168;
  static constexpr std::size_t kHasSubStream = 171;  // uint8: the device has a sub-stream
  // Timed reboot: week code, hour, minute, interval in days.
  static constexpr std::size_t kReboot = 172;
  static constexpr std::size_t kRebootSize = 4;
};

inline constexpr std::array kDevInfoFields = {
    fld::Text("model", DevInfo::kModel, DevInfo::kModelWidth),
    fld::I32("devType", DevInfo::kDevType),  // 11, 12, 13 or 14
    fld::Text("softwareVersion", DevInfo::kSoftwareVersion, DevInfo::kVersionWidth),
    fld::Text("fileVersion", DevInfo::kFileVersion, DevInfo::kVersionWidth),
    fld::Text("name", DevInfo::kName, DevInfo::kNameWidth),
    fld::Text("description", DevInfo::kDescription, DevInfo::kDescriptionWidth),
    fld::Flag8("hasWireless", DevInfo::kWireless),
    fld::U8("storage1", 121),
    fld::U8("storage2", 122),
    fld::U8("storage3", 123),
    fld::U32("codecMask", DevInfo::kCodecMask),
    fld::U64("resolutionMask", DevInfo::kResolutionMask),
    fld::Flag8("noAudio", 140),
    fld::Flag8("noDigitalIo", 141),
    fld::Flag8("noSerial", 142),
    fld::I32("channels", DevInfo::kChannels, 0, 64),
    fld::U8("audioChannels", DevInfo::kAudioChannels),
    fld::U8("alarmInputs", DevInfo::kAlarmInputs, 0, 64),
    fld::U8("alarmOutputs", DevInfo::kAlarmOutputs, 0, 64),
    fld::U8("language", DevInfo::kLanguage, 0,
            2),  // 0 Simplified Chinese, 1 Traditional Chinese, 2 English
    fld::Flag8("hasSubStream", DevInfo::kHasSubStream),
    fld::U8("rebootWeekCode", DevInfo::kReboot, 0, 12),
    fld::U8("rebootHour", DevInfo::kReboot + 1, 0, 23),
    fld::U8("rebootMinute", DevInfo::kReboot + 2, 0, 59),
    fld::U8("rebootIntervalDays", DevInfo::kReboot + 3),  // 1..255 with week code 12, else 0
};
inline constexpr Layout kDevInfoLayout{"DevInfo", DevInfo::kSize, kDevInfoFields};
// The build fails if any field runs past the 180 bytes, if two fields share a byte, or if two
// fields share a name.
static_assert(LayoutIsSound(kDevInfoLayout));
static_assert(DevInfo::kDescription + DevInfo::kDescriptionWidth == DevInfo::kWireless);
// 172 + 4 + 4 = 180: the reboot bytes end four bytes before the end of the record, and those last
// four bytes are reserved.
static_assert(DevInfo::kReboot + DevInfo::kRebootSize + 4 == DevInfo::kSize);

}  // namespace kw::rec
