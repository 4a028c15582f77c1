/*
 * Builds the restore-defaults request: a command packet for the session with the value 1 in the
 * word that replies use for their result.
 */
#pragma once
// Restore defaults (command 1048, no reply): 1 at offset 20.
#include <cstddef>
#include <cstdint>

#include "fama/cmd_packet.h"

namespace kw::fama {

struct DefaultsLayout {
  static constexpr uint32_t kCommand = 1048;
  static constexpr std::size_t kValue = CmdPacketLayout::kResult;
  static constexpr uint32_t kRestore = 1;
};

inline CmdPacket BuildRestoreDefaults(uint32_t session) {
  CmdPacket p = CmdPacket::Request(DefaultsLayout::kCommand, session);
  p.PutU32(DefaultsLayout::kValue, DefaultsLayout::kRestore);
  return p;
}

}  // namespace kw::fama
