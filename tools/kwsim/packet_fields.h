#pragma once
// Packet offsets of the commands the simulated device serves (offsets in the 1460-byte
// command packet).
#include <cstddef>
#include <cstdint>

#include "fama/cmd_packet.h"

namespace kw::sim {

enum Command : uint32_t {
  kLogin = 1001,
  kPlay = 1002,
  kUploadStart = 1013,
  kUploadEnd = 1014,
  kSerial = 1018,
  kAlarm = 1020,
  kAlarmClear = 1021,
  kGetTime = 1026,
  kSetTime = 1027,
  kDeleteFile = 1044,
  kReboot = 1047,
  kDefaults = 1048,
  kKeepAlive = 1051,
  kDevState = 1053,
  kConfigBlock = 1081,
  kColours = 1102,
  kKeepAlive2 = 2010,
};

struct LoginFields {
  static constexpr std::size_t kUser = 24, kUserLen = 20;
  static constexpr std::size_t kPassword = 44, kPasswordLen = 20;
  static constexpr std::size_t kDevIp = 64, kDevIpLen = 24;
  static constexpr std::size_t kKind = 88;
  // Reply.
  static constexpr std::size_t kRight = 84;
  static constexpr std::size_t kDevInfo = 92;
  static constexpr std::size_t kVideo = 272, kVideoFrom = 12, kVideoLen = 128;
  static constexpr std::size_t kAudio = 784, kAudioFrom = 8, kAudioLen = 32;
  static constexpr int kChannelBlocks = 4;
};
static_assert(LoginFields::kDevInfo + 180 == LoginFields::kVideo);
static_assert(LoginFields::kVideo + 4 * LoginFields::kVideoLen == LoginFields::kAudio);
static_assert(LoginFields::kAudio + 4 * LoginFields::kAudioLen <= fama::CmdPacketLayout::kSize);

struct PlayFields {
  static constexpr std::size_t kVideoMask = 24, kAudioMask = 28, kSubVideoMask = 36;
};

struct AlarmFields {
  static constexpr std::size_t kType = 24, kTime = 28, kChannel = 32, kFlag = 56;
};

struct ColourFields {
  static constexpr std::size_t kChannel = 24, kValues = 28;  // four bytes
};

struct PtzFields {
  static constexpr std::size_t kCommand = 24, kZero = 28, kAddress = 32, kSpeed = 36, kPreset = 40;
};

struct UploadFields {
  static constexpr std::size_t kKind = 24, kSize = 28, kLocalName = 32, kLocalNameLen = 256;
  static constexpr std::size_t kZero = 288, kRemotePath = 296;
};
static_assert(UploadFields::kLocalName + UploadFields::kLocalNameLen == UploadFields::kZero);

struct DeleteFields {
  static constexpr std::size_t kPath = 296;
};

// Device state record: connection count and 12-byte entries whose state byte is 1 for
// an active user connection (same offsets as rec::DevStateConnections).
inline constexpr std::size_t kDevStateSize = 1020;

}  // namespace kw::sim
