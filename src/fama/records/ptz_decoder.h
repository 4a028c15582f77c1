#pragma once
// The PTZ decoder of a channel as the RS485Cfg copy in a configuration image holds it:
// head address, protocol index and speed from the channel's 4-byte entry.
#include <optional>

#include "play/cfg_image_copy.h"

namespace kw::rec {

struct PtzDecoder {
  int address;
  int protocol;
  int speed;
};

// Nothing for a channel outside the 32-entry table.
std::optional<PtzDecoder> PtzDecoderOf(const CfgImageCopy& image, int chl);

}  // namespace kw::rec
