/*
 * Fixed byte offsets and widths inside the device-info, user, video, audio and network records
 * that the simulated device reads or fills itself; the static_asserts pin the record sizes these
 * offsets add up to.
 */
#pragma once
// Field offsets of the records the simulated device fills or reads itself. The rest of
// every record is carried as bytes.
#include <cstddef>
#include <cstdint>

namespace kw::sim {

struct DevInfoFields {
  // The model text takes 12 bytes and kDevType starts at 16, so bytes 12 to 15 lie between them.
  static constexpr std::size_t kModel = 0, kModelLen = 12;
  static constexpr std::size_t kDevType = 16;
  static constexpr std::size_t kSoftVersion = 20, kSoftVersionLen = 20;
  static constexpr std::size_t kFileVersion = 40, kFileVersionLen = 20;
  static constexpr std::size_t kName = 60, kNameLen = 20;
  static constexpr std::size_t kDescription = 80, kDescriptionLen = 40;
  // The description ends at 120, as asserted below, which leaves 4 bytes before the codec mask at
  // 124.
  static constexpr std::size_t kCodecMask = 124;
  static constexpr std::size_t kResolutionMask = 128;
  static constexpr std::size_t kChannels = 160;
  // Audio channels, alarm inputs and alarm outputs sit at 164, 165 and 166, so their spacing gives
  // each of them one byte.
  static constexpr std::size_t kAudioChannels = 164;
  static constexpr std::size_t kAlarmInputs = 165;
  static constexpr std::size_t kAlarmOutputs = 166;
  static constexpr std::size_t kLanguage = 168;
  // The four reboot bytes run from 172 to 175; the assert below leaves 4 more bytes to reach the
  // record size of 180.
  static constexpr std::size_t kReboot = 172, kRebootLen = 4;  // week, hour, minute, days
  static constexpr std::size_t kSize = 180;
};
static_assert(DevInfoFields::kDescription + DevInfoFields::kDescriptionLen == 120);
static_assert(DevInfoFields::kReboot + DevInfoFields::kRebootLen + 4 == DevInfoFields::kSize);

struct UserCfgFields {
  // The record opens with the user count, followed by up to kMaxUsers entries of kEntrySize bytes
  // each.
  static constexpr std::size_t kCount = 0;
  static constexpr std::size_t kFirstEntry = 4;
  static constexpr std::size_t kEntrySize = 52;
  static constexpr int kMaxUsers = 20;
  // Inside an entry.
  static constexpr std::size_t kGroup = 0;
  static constexpr std::size_t kLevel = 4;
  // Name and password are 20-byte fields at 8 to 27 and 28 to 47, leaving 4 bytes at the end of
  // the 52-byte entry.
  static constexpr std::size_t kName = 8, kNameLen = 20;
  static constexpr std::size_t kPassword = 28, kPasswordLen = 20;
  // 4 count bytes + 20 entries of 52 bytes + 4 trailing bytes = 1048, which the assert below
  // checks.
  static constexpr std::size_t kSize = 1048;
};
static_assert(UserCfgFields::kFirstEntry + UserCfgFields::kMaxUsers * UserCfgFields::kEntrySize +
                  4 ==
              UserCfgFields::kSize);

struct VideoCfgFields {
  static constexpr std::size_t kChannel = 0;
  static constexpr std::size_t kPal = 12;
  static constexpr std::size_t kWidth = 16;
  static constexpr std::size_t kHeight = 20;
  static constexpr std::size_t kCodec = 24;
  // Only 4 bytes lie between kColours and kFps, so each of the four colour values takes one byte.
  static constexpr std::size_t kColours = 28;  // brightness, contrast, hue, saturation
  static constexpr std::size_t kFps = 32;
  static constexpr std::size_t kKeyInterval = 36;
  static constexpr std::size_t kRateControl = 40;
  static constexpr std::size_t kBitRate = 44;
  // The 40-byte title ends exactly where kOsdTitle starts, as the assert below checks.
  static constexpr std::size_t kTitle = 56, kTitleLen = 40;
  static constexpr std::size_t kOsdTitle = 96;
  static constexpr std::size_t kOsdTime = 104;
  static constexpr std::size_t kOsdRate = 120;
  static constexpr std::size_t kSubCodec = 128;
  static constexpr std::size_t kSize = 148;
};
static_assert(VideoCfgFields::kTitle + VideoCfgFields::kTitleLen == VideoCfgFields::kOsdTitle);

struct AudioCfgFields {
  static constexpr std::size_t kChannel = 0;
  static constexpr std::size_t kActive = 4;
  static constexpr std::size_t kCodec = 8;  // 1 PCM
  static constexpr std::size_t kChannels = 12;
  static constexpr std::size_t kSampleRate = 16;
  static constexpr std::size_t kBytesPerSecond = 20;
  static constexpr std::size_t kBlockAlign = 24;
  static constexpr std::size_t kBitsPerSample = 28;
  static constexpr std::size_t kSize = 48;
};

// No size is given: only the ports and three 20-byte address texts are placed, each text ending
// where the next begins (16 to 35, 36 to 55, 56 to 75).
struct NetCfgFields {
  static constexpr std::size_t kDataPort = 0;
  static constexpr std::size_t kRtspPort = 4;
  static constexpr std::size_t kWebPort = 8;
  static constexpr std::size_t kIp = 16, kIpLen = 20;
  static constexpr std::size_t kMac = 36, kMacLen = 20;
  static constexpr std::size_t kMask = 56, kMaskLen = 20;
};

}  // namespace kw::sim
