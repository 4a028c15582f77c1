#pragma once
// The record server's login (command 1001).
// Request: 24 user name (text 20) | 44 password (text 20) | 64 device address (text 20).
// Reply:   16 session id | 20 result (not 0: logged in).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fama/cmd_packet.h"
#include "fama/text_field.h"
#include "remote/rec_commands.h"

namespace kw::remote {

struct RecLoginLayout {
  static constexpr std::size_t kUser = 24;
  static constexpr std::size_t kUserSize = 20;
  static constexpr std::size_t kPassword = 44;
  static constexpr std::size_t kPasswordSize = 20;
  static constexpr std::size_t kDevAddress = 64;
  static constexpr std::size_t kDevAddressSize = 20;
  static constexpr std::size_t kResult = fama::CmdPacketLayout::kResult;
};
static_assert(RecLoginLayout::kUser == fama::CmdPacketLayout::kPayload);
static_assert(RecLoginLayout::kUser + RecLoginLayout::kUserSize == RecLoginLayout::kPassword);
static_assert(RecLoginLayout::kPassword + RecLoginLayout::kPasswordSize ==
              RecLoginLayout::kDevAddress);

struct RecLoginRequest {
  std::string user;
  std::string password;
  std::string devAddress;

  // The request; nothing when a text does not fit its field with its NUL (a cut password
  // would only log in wrongly).
  std::optional<fama::CmdPacket> Build() const {
    using L = RecLoginLayout;
    fama::CmdPacket p = fama::CmdPacket::Request(rec::kLogin, 0);
    auto b = p.MutableBytes();
    if (!fama::PutTextField(b, L::kUser, L::kUserSize, user) ||
        !fama::PutTextField(b, L::kPassword, L::kPasswordSize, password) ||
        !fama::PutTextField(b, L::kDevAddress, L::kDevAddressSize, devAddress))
      return std::nullopt;
    return p;
  }
  // The server side; texts end at their first NUL.
  static RecLoginRequest Parse(const fama::CmdPacket& p) {
    using L = RecLoginLayout;
    const auto b = p.Bytes();
    return {std::string(fama::TextField(b, L::kUser, L::kUserSize)),
            std::string(fama::TextField(b, L::kPassword, L::kPasswordSize)),
            std::string(fama::TextField(b, L::kDevAddress, L::kDevAddressSize))};
  }
};

struct RecLoginReply {
  uint32_t session = 0;
  uint32_t result = 0;

  bool Accepted() const { return result != 0; }
  static RecLoginReply Parse(const fama::CmdPacket& p) { return {p.Session(), p.Result()}; }
  fama::CmdPacket Build() const {
    fama::CmdPacket p = fama::CmdPacket::Request(rec::kLogin, session);
    p.PutU32(RecLoginLayout::kResult, result);
    return p;
  }
};

}  // namespace kw::remote
