#pragma once
// Offsets of the upload start request (command 1013) as the simulated device reads it.
// The other packets it serves are read and built with the library's packet units.
#include <cstddef>
#include <cstdint>

#include "fama/cmd_packet.h"

namespace kw::sim {

struct UploadFields {
  static constexpr std::size_t kKind = 24, kSize = 28, kLocalName = 32, kLocalNameLen = 256;
  static constexpr std::size_t kZero = 288, kRemotePath = 296;
  static constexpr std::size_t kRemotePathLen = fama::CmdPacketLayout::kSize - kRemotePath;
};
static_assert(UploadFields::kLocalName + UploadFields::kLocalNameLen == UploadFields::kZero);

// Largest data block a client may send during an upload.
inline constexpr uint32_t kMaxUploadBlock = 8192;

}  // namespace kw::sim
