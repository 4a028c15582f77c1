#pragma once
// The PTZ protocol definitions stored in the library, by protocol index: 0 Pelco P,
// 1 Pelco D (the indices of a channel's PTZ decoder entry).
#include <span>
#include <string_view>

namespace kw::ptz {

struct StoredProtocol {
  std::string_view name;  // the name the protocol is listed under
  std::string_view ini;   // the definition file's text
};

std::span<const StoredProtocol> StoredProtocols();

}  // namespace kw::ptz
