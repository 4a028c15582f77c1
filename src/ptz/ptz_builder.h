#pragma once
// TPTZ: builds the serial bytes of a PTZ head from a protocol definition: a command
// number (TPTZCmd 0..48), a head address, a speed and a preset number in, the bytes,
// the split between two messages and the pause between them out.
//
// A definition is an INI file (section and key names in any case, blanks around names
// and values ignored):
//   [PTZNAME]  ptzname            the protocol's name; the address text of address 0
//   [Address]  Address01..Address256   the text that replaces "^" for address n
//                                      (a missing key reads "0")
//   [CtrlCode], [CmdCode]         the command strings (ptz_commands.h, ptz_language.h);
//                                 an empty one means the command is not available
// The library stores two definitions (ptz_stored.h); SelectProtocol loads one of them.
//
// Threads and ownership: no threads and no lock of its own. It is a value owned by one
// play object, which serialises every use.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ptz/ptz_commands.h"
#include "ptz/ptz_message.h"

namespace kw::ptz {

// The texts of one loaded protocol.
struct TPTZPkt {
  std::string name;
  std::array<std::string, 256> address;                // Address01 .. Address256
  std::array<std::string, kPtzCommandCount> commands;  // by command number
};

class TPTZ {
 public:
  static constexpr int kMaxAddress = 255;
  static constexpr int kMaxSpeed = 255;
  static constexpr int kMaxPreset = 128;
  // The most bytes a command may give (a serial message holds 100).
  static constexpr std::size_t kMaxBytes = 99;

  // Starts with empty texts: every Build fails until a definition is loaded.
  TPTZ();

  // The names of the stored protocols, by index: "PELCO-P", "PELCO-D".
  const std::vector<std::string>& ProtocolNames() const { return names_; }

  // Loads stored protocol index; false (and the loaded definition kept) for an index
  // outside the stored ones.
  bool SelectProtocol(int index);
  // Replaces every text with those of the file; false (nothing changed) when it cannot
  // be read.
  bool LoadFromFile(const std::string& path);
  // The same from the file's bytes.
  void LoadFromMemory(std::span<const uint8_t> ini);

  // The message of command for the head at address; nothing when an argument is out of
  // range (command 0..48, address 0..255, speed 0..255, preset 0..128), the command
  // string is empty or malformed, or it gives more than kMaxBytes bytes.
  std::optional<PtzMessage> Build(int command, int address, int speed, int preset) const;

  const TPTZPkt& Definition() const { return pkt_; }

 private:
  std::vector<std::string> names_;
  TPTZPkt pkt_;
};

}  // namespace kw::ptz
