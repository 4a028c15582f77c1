#pragma once
// The 1460-byte command packet of family A, both directions:
//   0 marker 0xAAAAAAAA | 4 length 1452 | 8 marker again (0 in a play request)
//   12 command code | 16 session id | 20 result or a command's own value | 24 payload
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fama/framing.h"
#include "fama/markers.h"
#include "stream/le_bytes.h"

namespace kw::fama {

struct CmdPacketLayout {
  static constexpr std::size_t kSize = 1460;
  static constexpr uint32_t kLength = 1452;
  static constexpr std::size_t kMarker = 0;
  static constexpr std::size_t kLen = 4;
  static constexpr std::size_t kMarker2 = 8;
  static constexpr std::size_t kCommand = 12;
  static constexpr std::size_t kSession = 16;
  static constexpr std::size_t kResult = 20;
  static constexpr std::size_t kPayload = 24;
  static constexpr std::size_t kPayloadSize = kSize - kPayload;
};
static_assert(CmdPacketLayout::kLength + 8 == CmdPacketLayout::kSize);
static_assert(CmdPacketLayout::kPayloadSize == 1436);
static_assert(CmdPacketLayout::kMarker == UnitHeadLayout::kMarker &&
              CmdPacketLayout::kLen == UnitHeadLayout::kLength);

// A command packet's bytes with typed access at packet offsets. Readers and writers
// check bounds; an access outside the packet reads 0 or writes nothing.
class CmdPacket {
 public:
  // A zero-filled request with the framing, code and session written.
  static CmdPacket Request(uint32_t command, uint32_t session, bool secondMarker = true) {
    CmdPacket p;
    p.PutU32(CmdPacketLayout::kMarker, kMarkerCmd);
    p.PutU32(CmdPacketLayout::kLen, CmdPacketLayout::kLength);
    p.PutU32(CmdPacketLayout::kMarker2, secondMarker ? kMarkerCmd : 0);
    p.PutU32(CmdPacketLayout::kCommand, command);
    p.PutU32(CmdPacketLayout::kSession, session);
    return p;
  }
  // A packet read off the wire; false when the size is not 1460.
  static bool FromBytes(std::span<const uint8_t> bytes, CmdPacket& out) {
    if (bytes.size() != CmdPacketLayout::kSize) return false;
    std::memcpy(out.bytes_.data(), bytes.data(), bytes.size());
    return true;
  }

  uint32_t U32(std::size_t off) const { return stream::LoadU32(bytes_, off); }
  void PutU32(std::size_t off, uint32_t v) { stream::StoreU32(bytes_, off, v); }
  uint8_t U8(std::size_t off) const { return off < bytes_.size() ? bytes_[off] : 0; }
  void PutU8(std::size_t off, uint8_t v) {
    if (off < bytes_.size()) bytes_[off] = v;
  }
  // Copies src to off, cut at the packet's end; returns the bytes copied.
  std::size_t PutBytes(std::size_t off, std::span<const uint8_t> src) {
    if (off >= bytes_.size()) return 0;
    std::size_t n = std::min(src.size(), bytes_.size() - off);
    if (n == 0) return 0;  // an empty span may have no address
    std::memcpy(bytes_.data() + off, src.data(), n);
    return n;
  }
  std::span<const uint8_t> Slice(std::size_t off, std::size_t len) const {
    if (off > bytes_.size()) return {};
    return std::span<const uint8_t>(bytes_).subspan(off, std::min(len, bytes_.size() - off));
  }

  uint32_t Command() const { return U32(CmdPacketLayout::kCommand); }
  uint32_t Session() const { return U32(CmdPacketLayout::kSession); }
  uint32_t Result() const { return U32(CmdPacketLayout::kResult); }
  bool IsCommandPacket() const {
    return U32(CmdPacketLayout::kMarker) == kMarkerCmd &&
           U32(CmdPacketLayout::kLen) == CmdPacketLayout::kLength;
  }

  std::span<const uint8_t> Bytes() const { return bytes_; }
  std::span<uint8_t> MutableBytes() { return bytes_; }

 private:
  std::array<uint8_t, CmdPacketLayout::kSize> bytes_{};
};

}  // namespace kw::fama
