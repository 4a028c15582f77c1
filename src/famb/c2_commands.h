#pragma once
// The command codes of family B: on the device port (TC2Head offset 28) and on the
// parameter connection (TC2ParamHead offset 68).
#include <cstdint>

namespace kw::famb {

// Device port.
enum class DevCommand : uint16_t {
  Login = 1,       // command connection: 40 bytes of credentials; 56-byte answer
  OpenStream = 2,  // video or audio connection: session number, stream kind; 48-byte answer
  KeepAlive = 5,   // command connection, no answer
  Ptz = 6,         // command connection, sub-code = action code, no answer
  Alarm = 12,      // device to client on the command connection, sub-code = alarm kind
};

// Parameter connection.
enum class ParamCommand : uint16_t {
  StreamInfo = 102,  // read at connect: 28 bytes, width at 8, height at 10
  Reboot = 106,
  Net = 108,
  Encode = 109,
  AlarmIn = 110,
  Motion = 111,
  Mask = 114,
  Osd = 115,
  FactoryDefaults = 116,
  Colour = 117,
  Serial = 118,
  Clock = 119,
  StartTransmission = 120,  // written at connect: 16 bytes
  Users = 123,
  Store = 125,  // after a configuration write
  Extra = 134,
  Pppoe = 146,
  AudioIn = 272,
};

constexpr uint16_t Code(DevCommand c) {
  return static_cast<uint16_t>(c);
}
constexpr uint16_t Code(ParamCommand c) {
  return static_cast<uint16_t>(c);
}

}  // namespace kw::famb
