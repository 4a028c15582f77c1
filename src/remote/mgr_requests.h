#pragma once
// The management server's requests and login reply: 1460-byte command packets
// (marker 0xAAAAAAAA, length 1452, marker again at 8, command at 12), zero elsewhere.
//   login (1):         16 client id | 24 user name (20) | 44 password (20)
//                      | 64 the client's IPv4 addresses, dotted, one space apart
//   configuration (2): 16 client id
// The login succeeded when the reply's command is 1 and its uint32 at 20 is not 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fama/cmd_packet.h"

namespace kw::remote {

struct MgrRequestLayout {
  static constexpr std::size_t kClientId = fama::CmdPacketLayout::kSession;
  static constexpr std::size_t kUser = 24;
  static constexpr std::size_t kPassword = 44;
  static constexpr std::size_t kTextWidth = 20;
  static constexpr std::size_t kAddresses = 64;
  static constexpr std::size_t kLoginResult = fama::CmdPacketLayout::kResult;
};
static_assert(MgrRequestLayout::kClientId == 16 && MgrRequestLayout::kLoginResult == 20);
static_assert(MgrRequestLayout::kUser + MgrRequestLayout::kTextWidth ==
              MgrRequestLayout::kPassword);
static_assert(MgrRequestLayout::kPassword + MgrRequestLayout::kTextWidth ==
              MgrRequestLayout::kAddresses);

enum class MgrCommand : uint32_t { Login = 1, GetCfg = 2 };

// Copies text into a fixed-width field, cut at the width (a text of the full width has
// no NUL).
inline void PutMgrText(fama::CmdPacket& p, std::size_t off, std::string_view text) {
  p.PutBytes(off, std::span(reinterpret_cast<const uint8_t*>(text.data()),
                            std::min(text.size(), MgrRequestLayout::kTextWidth)));
}

// The addresses joined by one space.
inline std::string JoinMgrAddresses(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

inline fama::CmdPacket MgrLoginRequest(int clientId, std::string_view user,
                                       std::string_view password,
                                       const std::vector<std::string>& addresses) {
  using L = MgrRequestLayout;
  fama::CmdPacket p = fama::CmdPacket::Request(static_cast<uint32_t>(MgrCommand::Login),
                                               static_cast<uint32_t>(clientId));
  PutMgrText(p, L::kUser, user);
  PutMgrText(p, L::kPassword, password);
  const std::string joined = JoinMgrAddresses(addresses);
  // Cut one byte short of the packet's end, so the text always ends in a NUL.
  p.PutBytes(L::kAddresses,
             std::span(reinterpret_cast<const uint8_t*>(joined.data()),
                       std::min(joined.size(), fama::CmdPacketLayout::kSize - L::kAddresses - 1)));
  return p;
}

inline fama::CmdPacket MgrCfgRequest(int clientId) {
  return fama::CmdPacket::Request(static_cast<uint32_t>(MgrCommand::GetCfg),
                                  static_cast<uint32_t>(clientId));
}

inline bool MgrLoginAccepted(const fama::CmdPacket& reply) {
  return reply.Command() == static_cast<uint32_t>(MgrCommand::Login) &&
         reply.U32(MgrRequestLayout::kLoginResult) != 0;
}

}  // namespace kw::remote
