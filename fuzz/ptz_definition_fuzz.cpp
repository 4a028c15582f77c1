// PTZ definition files from anywhere: loading and building every command for a few
// addresses, speeds and presets must never fail other than by refusing.
#include <cstdint>
#include <span>

#include "ptz/ptz_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::ptz::TPTZ ptz;
  ptz.LoadFromMemory(std::span<const uint8_t>(data, size));
  for (int command = -1; command <= 49; ++command)
    for (const int address : {0, 1, 16, 255})
      for (const int preset : {0, 128, 129}) ptz.Build(command, address, 0x20, preset);
  return 0;
}
