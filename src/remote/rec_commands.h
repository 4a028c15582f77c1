#pragma once
// The command codes a record server serves, in one table. Every request and reply is a
// 1460-byte command packet; the session id of the login travels at offset 16 of every
// request after it.
#include <array>
#include <cstdint>
#include <string_view>

namespace kw::remote::rec {

inline constexpr uint32_t kLogin = 1001;
inline constexpr uint32_t kSearch = 1009;
inline constexpr uint32_t kStart = 1003;
inline constexpr uint32_t kPlayCtrl = 1017;
inline constexpr uint32_t kOpen = 1052;

struct CommandInfo {
  uint32_t code;
  std::string_view name;
  bool replied;  // whether the client waits for a reply
};

inline constexpr std::array<CommandInfo, 5> kCommands = {{
    {kLogin, "login", true},
    {kSearch, "search records", true},
    {kStart, "start sending", false},
    {kPlayCtrl, "play control", false},
    {kOpen, "open a recording", true},
}};

constexpr const CommandInfo* FindCommand(uint32_t code) {
  for (const CommandInfo& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

}  // namespace kw::remote::rec
