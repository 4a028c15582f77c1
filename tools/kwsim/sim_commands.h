#pragma once
// Answers the client's units on one connection of the simulated device: logins, record
// gets and sets, time, device commands, uploads and serial data.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "device_state.h"
#include "fama/cmd_packet.h"
#include "fama/records/config_block.h"

namespace kw::sim {

// What the device as a whole does for a connection's command.
class DeviceServices {
 public:
  virtual ~DeviceServices() = default;
  // Closes every connection (reboot).
  virtual void DropConnections() = 0;
  // One entry per open connection: true when it is logged in.
  virtual std::vector<bool> ConnectionTable() const = 0;
};

// Per-connection login state, kept by the connection and changed by the handler.
struct ConnContext {
  bool loggedIn = false;
  uint32_t session = 0;
  int right = 0;
  int kind = -1;                      // 0 command, 1 stream
  std::optional<std::size_t> upload;  // index into the upload observations
};

struct CommandResult {
  std::vector<uint8_t> reply;           // bytes to send; empty: no answer
  bool close = false;                   // close the connection after sending
  std::optional<PlayObservation> play;  // start (or re-aim) the streams
};

struct CommandSettings {
  int channels = 1;
  rec::BlockLayout blockLayout = rec::BlockLayout::k5216;
};

class CommandHandler {
 public:
  CommandHandler(DeviceState& state, DeviceServices& services, CommandSettings settings)
      : state_(state), services_(services), settings_(settings) {}

  CommandResult OnCommand(const fama::CmdPacket& req, ConnContext& ctx);
  // A 0xEEEEEEEE data block of an upload (body only).
  void OnUploadBlock(std::span<const uint8_t> body, ConnContext& ctx);

 private:
  CommandResult Login(const fama::CmdPacket& req, ConnContext& ctx);
  CommandResult GetRecord(const fama::CmdPacket& req, std::size_t recordIndex,
                          const ConnContext& ctx);
  CommandResult SetRecord(const fama::CmdPacket& req, std::size_t recordIndex,
                          const ConnContext& ctx);
  CommandResult Device(const fama::CmdPacket& req, ConnContext& ctx);
  CommandResult ConfigBlock();
  fama::CmdPacket Reply(const fama::CmdPacket& req, uint32_t result, const ConnContext& ctx);
  void RefusedForRight();

  DeviceState& state_;
  DeviceServices& services_;
  CommandSettings settings_;
};

}  // namespace kw::sim
