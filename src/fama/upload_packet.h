#pragma once
// File upload on the command connection.
// Start (command 1013): 24 kind | 28 file size | 32 local file name (256) | 288 0
//                       | 296 remote path (NUL-terminated); the reply's result at 20
//                       is 1 when the device takes the file.
// Data block (no command packet): 0 marker 0xEEEEEEEE | 4 n (1..8192) | 8 n file bytes.
// End: the start reply as received, its command code set to 1014.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fama/cmd_packet.h"
#include "fama/framing.h"
#include "fama/text_field.h"

namespace kw::fama {

struct UploadLayout {
  static constexpr uint32_t kStart = 1013;
  static constexpr uint32_t kEnd = 1014;
  static constexpr std::size_t kKind = 24;
  static constexpr std::size_t kSize = 28;
  static constexpr std::size_t kLocalName = 32;
  static constexpr std::size_t kLocalNameSize = 256;
  static constexpr std::size_t kZero = 288;
  static constexpr std::size_t kRemotePath = 296;
  static constexpr std::size_t kRemotePathSize = CmdPacketLayout::kSize - kRemotePath;
  static constexpr uint32_t kGoOn = 1;  // start reply result: send the data
  static constexpr std::size_t kMaxBlock = 8192;
};
static_assert(UploadLayout::kLocalName + UploadLayout::kLocalNameSize == UploadLayout::kZero);
static_assert(UploadLayout::kZero + 8 == UploadLayout::kRemotePath);

inline constexpr int kUploadKindFirmware = 2;

// The start request, or nothing when a name or path with its NUL does not fit its field.
inline std::optional<CmdPacket> BuildUploadStart(uint32_t session, uint32_t kind, uint32_t size,
                                                 std::string_view localName,
                                                 std::string_view remotePath) {
  CmdPacket p = CmdPacket::Request(UploadLayout::kStart, session);
  p.PutU32(UploadLayout::kKind, kind);
  p.PutU32(UploadLayout::kSize, size);
  if (!PutTextField(p.MutableBytes(), UploadLayout::kLocalName, UploadLayout::kLocalNameSize,
                    localName) ||
      !PutTextField(p.MutableBytes(), UploadLayout::kRemotePath, UploadLayout::kRemotePathSize,
                    remotePath))
    return std::nullopt;
  return p;
}

// One data block, framing and bytes together (so it goes out in one send and no other
// packet can land between its header and its bytes); empty for 0 or more than 8192 bytes.
inline std::vector<uint8_t> BuildUploadBlock(std::span<const uint8_t> data) {
  if (data.empty() || data.size() > UploadLayout::kMaxBlock) return {};
  std::vector<uint8_t> unit(UnitHeadLayout::kSize + data.size());
  WriteUnitHead(unit, UnitHead{kMarkerUpload, static_cast<uint32_t>(data.size())});
  std::copy(data.begin(), data.end(), unit.begin() + UnitHeadLayout::kSize);
  return unit;
}

}  // namespace kw::fama
