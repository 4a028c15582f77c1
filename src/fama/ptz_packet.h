/*
 * Builds and reads the PTZ form of command 1018. It uses the same command code as the serial form,
 * so Parse accepts any 1018 command packet, serial ones included, and reads four words from it.
 */
#pragma once
// PTZ form of command 1018 (no reply); the serial form is in serial_packet.h.
//   24 PTZ command | 28 0 | 32 PTZ address | 36 speed | 40 set-point (preset number)
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fama/cmd_packet.h"
#include "fama/serial_packet.h"

namespace kw::fama {

struct PtzLayout {
  static constexpr uint32_t kCommand = SerialPacketLayout::kCommand;
  static constexpr std::size_t kPtzCommand = 24;
  static constexpr std::size_t kZero = 28;
  static constexpr std::size_t kAddress = 32;
  static constexpr std::size_t kSpeed = 36;
  static constexpr std::size_t kSetPoint = 40;
};
// Offset 28 is where the serial form's data begins; Build never writes it in this form.
static_assert(PtzLayout::kZero == SerialPacketLayout::kData);

struct PtzPacket {
  uint32_t command = 0;
  uint32_t address = 0;
  uint32_t speed = 0;
  uint32_t setPoint = 0;

  CmdPacket Build(uint32_t session) const {
    CmdPacket p = CmdPacket::Request(PtzLayout::kCommand, session);
    p.PutU32(PtzLayout::kPtzCommand, command);
    p.PutU32(PtzLayout::kAddress, address);
    p.PutU32(PtzLayout::kSpeed, speed);
    p.PutU32(PtzLayout::kSetPoint, setPoint);
    return p;
  }
  // The four fields are read from 24, 32, 36 and 40 in declaration order, and offset 28 is
  // skipped.
  static std::optional<PtzPacket> Parse(const CmdPacket& p) {
    if (!p.IsCommandPacket() || p.Command() != PtzLayout::kCommand) return std::nullopt;
    return PtzPacket{p.U32(PtzLayout::kPtzCommand), p.U32(PtzLayout::kAddress),
                     p.U32(PtzLayout::kSpeed), p.U32(PtzLayout::kSetPoint)};
  }
};

}  // namespace kw::fama
