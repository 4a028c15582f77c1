#pragma once
// Delete a file on the device (command 1044): the NUL-terminated path at 296; the
// reply carries the result at 20.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fama/cmd_packet.h"
#include "fama/text_field.h"

namespace kw::fama {

struct DeleteFileLayout {
  static constexpr uint32_t kCommand = 1044;
  static constexpr std::size_t kPath = 296;
  static constexpr std::size_t kPathSize = CmdPacketLayout::kSize - kPath;
};
static_assert(DeleteFileLayout::kPathSize == 1164);

// The request, or nothing when the path with its NUL does not fit (a cut path could
// name a different file on the device).
inline std::optional<CmdPacket> BuildDeleteFile(uint32_t session, std::string_view path) {
  CmdPacket p = CmdPacket::Request(DeleteFileLayout::kCommand, session);
  if (path.empty() ||
      !PutTextField(p.MutableBytes(), DeleteFileLayout::kPath, DeleteFileLayout::kPathSize, path))
    return std::nullopt;
  return p;
}

// The path of a request (the device side); a view into p.
inline std::string_view DeleteFilePath(const CmdPacket& p) {
  return TextField(p.Bytes(), DeleteFileLayout::kPath, DeleteFileLayout::kPathSize);
}

}  // namespace kw::fama
