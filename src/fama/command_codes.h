/*
 * A compile-time table of family A's command codes, giving each code its name, the connection it
 * uses and the kind of reply the client waits for. The cmd constants name the codes that code
 * outside the table refers to, and other codes appear in the table as plain numbers. FindCommand
 * scans the table by code. A static assert keeps the entries in strictly rising order.
 */
#pragma once
// Every command code of family A: its name, the connection it travels on and what the
// client waits for after sending it.
#include <array>
#include <cstdint>
#include <string_view>

namespace kw::fama {

namespace cmd {
inline constexpr uint32_t kLogin = 1001;
inline constexpr uint32_t kPlay = 1002;
inline constexpr uint32_t kUploadStart = 1013;
inline constexpr uint32_t kUploadEnd = 1014;
inline constexpr uint32_t kSerial = 1018;  // serial data or PTZ
inline constexpr uint32_t kAlarm = 1020;
inline constexpr uint32_t kClearAlarm = 1021;  // also "alarm cleared" from the device
inline constexpr uint32_t kGetTime = 1026;
inline constexpr uint32_t kSetTime = 1027;
inline constexpr uint32_t kDeleteFile = 1044;
inline constexpr uint32_t kReboot = 1047;
inline constexpr uint32_t kRestoreDefaults = 1048;
inline constexpr uint32_t kKeepAlive = 1051;
inline constexpr uint32_t kGetDevState = 1053;
inline constexpr uint32_t kReadCfgImage = 1081;
inline constexpr uint32_t kSetColours = 1102;
inline constexpr uint32_t kKeepAlive2 = 2010;
}  // namespace cmd

// Either means the command may be sent on the command connection or on the stream connection.
enum class CmdConn { Command, Stream, Either };

enum class CmdReply {
  None,        // the client does not wait for a reply
  Packet,      // a 1460-byte command packet with the same code
  CfgImage,    // a 0x99999999 unit carrying the configuration block
  FromDevice,  // the device sends it on its own; the client never sends it
};

// One entry per code, and lookups go by code, not by name. Two codes, 1051 and 2010, both carry
// the name "keep-alive".
struct CommandInfo {
  uint32_t code;
  std::string_view name;
  CmdConn conn;
  CmdReply reply;
};

// The size 47 must match the entries exactly. Too many fails to compile, and too few pads the
// array with zero-code entries, which then break the sorted check below.
inline constexpr std::array<CommandInfo, 47> kCommands = {{
    {cmd::kLogin, "login", CmdConn::Either, CmdReply::Packet},
    {cmd::kPlay, "play", CmdConn::Stream, CmdReply::None},
    {cmd::kUploadStart, "upload start", CmdConn::Command, CmdReply::Packet},
    {cmd::kUploadEnd, "upload end", CmdConn::Command, CmdReply::None},
    {cmd::kSerial, "serial data / PTZ", CmdConn::Command, CmdReply::None},
    {cmd::kAlarm, "alarm", CmdConn::Either, CmdReply::FromDevice},
    {cmd::kClearAlarm, "clear alarm", CmdConn::Either, CmdReply::Packet},
    {cmd::kGetTime, "get device time", CmdConn::Command, CmdReply::Packet},
    {cmd::kSetTime, "set device time", CmdConn::Command, CmdReply::Packet},
    {1028, "get DevInfo", CmdConn::Command, CmdReply::Packet},
    {1029, "set DevInfo", CmdConn::Command, CmdReply::Packet},
    {1030, "get NetCfg", CmdConn::Command, CmdReply::Packet},
    {1031, "set NetCfg", CmdConn::Command, CmdReply::Packet},
    {1032, "get AlmCfg", CmdConn::Command, CmdReply::Packet},
    {1033, "set AlmCfg", CmdConn::Command, CmdReply::Packet},
    {1034, "get RecCfg", CmdConn::Command, CmdReply::Packet},
    {1035, "set RecCfg", CmdConn::Command, CmdReply::Packet},
    {1036, "get VideoCfg", CmdConn::Command, CmdReply::Packet},
    {1037, "set VideoCfg", CmdConn::Command, CmdReply::Packet},
    {1038, "get AudioCfg", CmdConn::Command, CmdReply::Packet},
    {1039, "set AudioCfg", CmdConn::Command, CmdReply::Packet},
    {1040, "get MDCfg", CmdConn::Command, CmdReply::Packet},
    {1041, "set MDCfg", CmdConn::Command, CmdReply::Packet},
    {1042, "get HideAreaCfg", CmdConn::Command, CmdReply::Packet},
    {1043, "set HideAreaCfg", CmdConn::Command, CmdReply::Packet},
    {cmd::kDeleteFile, "delete file", CmdConn::Command, CmdReply::Packet},
    {cmd::kReboot, "reboot", CmdConn::Command, CmdReply::None},
    {cmd::kRestoreDefaults, "restore defaults", CmdConn::Command, CmdReply::None},
    {cmd::kKeepAlive, "keep-alive", CmdConn::Either, CmdReply::FromDevice},
    {cmd::kGetDevState, "get DevState", CmdConn::Command, CmdReply::Packet},
    {1054, "get UserCfg", CmdConn::Command, CmdReply::Packet},
    {1055, "set UserCfg", CmdConn::Command, CmdReply::Packet},
    {1065, "get RS485Cfg", CmdConn::Command, CmdReply::Packet},
    {1066, "set RS485Cfg", CmdConn::Command, CmdReply::Packet},
    {1067, "get DiDoCfg", CmdConn::Command, CmdReply::Packet},
    {1068, "set DiDoCfg", CmdConn::Command, CmdReply::Packet},
    {1069, "get FTPCfg", CmdConn::Command, CmdReply::Packet},
    {1070, "set FTPCfg", CmdConn::Command, CmdReply::Packet},
    {1072, "get SMTPCfg", CmdConn::Command, CmdReply::Packet},
    {1073, "set SMTPCfg", CmdConn::Command, CmdReply::Packet},
    {cmd::kReadCfgImage, "read configuration image", CmdConn::Command, CmdReply::CfgImage},
    {1082, "get WifiCfg", CmdConn::Command, CmdReply::Packet},
    {1083, "set WifiCfg", CmdConn::Command, CmdReply::Packet},
    {1084, "get DiskCfg", CmdConn::Command, CmdReply::Packet},
    {1085, "set DiskCfg", CmdConn::Command, CmdReply::Packet},
    {cmd::kSetColours, "set colours", CmdConn::Command, CmdReply::None},
    {cmd::kKeepAlive2, "keep-alive", CmdConn::Either, CmdReply::FromDevice},
}};

// The scan is linear and usable at compile time. FindCommand(1102) gives "set colours", while
// FindCommand(1071) gives null because 1071 is not in the table.
constexpr const CommandInfo* FindCommand(uint32_t code) {
  for (const CommandInfo& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

// The comparison is >=, so a repeated code fails as well as one out of order. Adding a second 1051
// entry, or putting 1031 before 1030, stops the build at the assert.
constexpr bool CommandsAreSortedAndUnique() {
  for (std::size_t i = 1; i < kCommands.size(); ++i)
    if (kCommands[i - 1].code >= kCommands[i].code) return false;
  return true;
}
static_assert(CommandsAreSortedAndUnique());

}  // namespace kw::fama
