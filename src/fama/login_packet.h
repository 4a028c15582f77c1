#pragma once
// Login (command 1001) on either connection.
// Request: 24 user name (20) | 44 password (20) | 64 device address (24) | 88 kind.
// Reply:   16 session id | 20 result (0 refused) | 84 user right | 92 DevInfo (180)
//          | 272 four 128-byte video blocks | 784 four 32-byte audio blocks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "fama/cmd_packet.h"

namespace kw::fama {

struct LoginLayout {
  static constexpr uint32_t kCommand = 1001;
  // Request.
  static constexpr std::size_t kUser = 24;
  static constexpr std::size_t kUserSize = 20;
  static constexpr std::size_t kPassword = 44;
  static constexpr std::size_t kPasswordSize = 20;
  static constexpr std::size_t kDevIp = 64;
  static constexpr std::size_t kDevIpSize = 24;
  static constexpr std::size_t kKind = 88;
  // Reply.
  static constexpr std::size_t kRight = 84;
  static constexpr std::size_t kDevInfo = 92;
  static constexpr std::size_t kDevInfoSize = 180;
  static constexpr std::size_t kVideoBlocks = 272;
  static constexpr std::size_t kVideoBlockSize = 128;
  static constexpr std::size_t kAudioBlocks = 784;
  static constexpr std::size_t kAudioBlockSize = 32;
  static constexpr std::size_t kBlockChannels = 4;
  // The firmware date inside DevInfo that decides whether the blocks are taken.
  static constexpr std::size_t kDevInfoFirmwareDate = 40;
  static constexpr std::size_t kFirmwareDateSize = 20;
  static constexpr std::string_view kBlocksSinceDate = "2009.05.12.1007";
  // Where the blocks go: bytes 12..139 of VideoCfg and bytes 8..39 of AudioCfg.
  static constexpr std::size_t kVideoCfgTarget = 12;
  static constexpr std::size_t kAudioCfgTarget = 8;
};
static_assert(LoginLayout::kPassword == LoginLayout::kUser + LoginLayout::kUserSize);
static_assert(LoginLayout::kDevIp == LoginLayout::kPassword + LoginLayout::kPasswordSize);
static_assert(LoginLayout::kKind == LoginLayout::kDevIp + LoginLayout::kDevIpSize);
static_assert(LoginLayout::kVideoBlocks == LoginLayout::kDevInfo + LoginLayout::kDevInfoSize);
static_assert(LoginLayout::kAudioBlocks ==
              LoginLayout::kVideoBlocks + 4 * LoginLayout::kVideoBlockSize);
static_assert(LoginLayout::kAudioBlocks + 4 * LoginLayout::kAudioBlockSize <=
              CmdPacketLayout::kSize);
static_assert(LoginLayout::kDevInfoFirmwareDate + LoginLayout::kFirmwareDateSize <=
              LoginLayout::kDevInfoSize);

enum class ConnKind : uint32_t { Command = 0, Stream = 1 };

struct LoginRequest {
  std::string_view user;      // at most 19 bytes
  std::string_view password;  // at most 19 bytes
  std::string_view devIp;     // at most 23 bytes
  ConnKind kind = ConnKind::Command;
  uint32_t session = 0;  // the id still held from an earlier login, else 0

  // The request, or nothing when a text does not fit its field with its NUL (a cut
  // password or address would only log in wrongly, so it is refused instead).
  std::optional<CmdPacket> Build() const;
  // Reads a request (the device side); texts end at their first NUL.
  static std::optional<LoginRequest> Parse(const CmdPacket& p);
};

struct LoginReply {
  uint32_t session = 0;
  uint32_t result = 0;
  uint32_t right = 0;
  std::array<uint8_t, LoginLayout::kDevInfoSize> devInfo{};
  // Present only when the firmware date in devInfo is new enough.
  bool hasChannelBlocks = false;
  std::array<std::array<uint8_t, LoginLayout::kVideoBlockSize>, 4> video{};
  std::array<std::array<uint8_t, LoginLayout::kAudioBlockSize>, 4> audio{};

  // Accepted: code 1001, result non-zero and a session id other than 0.
  bool Accepted() const { return result != 0 && session != 0; }

  // Nothing when the packet is not a 1001 reply; a refusal parses with result 0.
  static std::optional<LoginReply> Parse(const CmdPacket& p);
  // The device side: a reply carrying these fields (blocks written when present).
  CmdPacket Build() const;
};

// True when the firmware date of a DevInfo record (20 bytes at 40, read up to its
// first NUL) compares byte-wise greater than or equal to "2009.05.12.1007".
bool FirmwareCarriesChannelBlocks(std::span<const uint8_t> devInfo);

}  // namespace kw::fama
