#pragma once
// Play control of a started recording (command 1017, not answered):
//   16 session id | 24 control code (TxPlayCtrl: PS_Play 1 ... PS_DragPos 8) |
//   28 speed | 32 position (a byte offset in the server's file)
#include <cstddef>
#include <cstdint>

#include "fama/cmd_packet.h"
#include "remote/rec_commands.h"

namespace kw::remote {

struct RecPlayCtrlLayout {
  static constexpr std::size_t kCode = 24;
  static constexpr std::size_t kSpeed = 28;
  static constexpr std::size_t kPosition = 32;
};
static_assert(RecPlayCtrlLayout::kCode == fama::CmdPacketLayout::kPayload);
static_assert(RecPlayCtrlLayout::kSpeed + 4 == RecPlayCtrlLayout::kPosition);

struct RecPlayCtrl {
  uint32_t session = 0;
  int32_t code = 0;
  int32_t speed = 0;
  int32_t position = 0;

  fama::CmdPacket Build() const {
    fama::CmdPacket p = fama::CmdPacket::Request(rec::kPlayCtrl, session);
    p.PutU32(RecPlayCtrlLayout::kCode, static_cast<uint32_t>(code));
    p.PutU32(RecPlayCtrlLayout::kSpeed, static_cast<uint32_t>(speed));
    p.PutU32(RecPlayCtrlLayout::kPosition, static_cast<uint32_t>(position));
    return p;
  }
  static RecPlayCtrl Parse(const fama::CmdPacket& p) {
    return {p.Session(), static_cast<int32_t>(p.U32(RecPlayCtrlLayout::kCode)),
            static_cast<int32_t>(p.U32(RecPlayCtrlLayout::kSpeed)),
            static_cast<int32_t>(p.U32(RecPlayCtrlLayout::kPosition))};
  }
};

}  // namespace kw::remote
