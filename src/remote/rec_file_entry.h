#pragma once
// The 80-byte entry of a record server's file list (search replies):
//   0 file name on the server (text 64, a path) | 64 four bytes not interpreted |
//   68 start time | 72 end time (0: still recording) | 76 file size in bytes
// Times are seconds since 1970, local time; a start time of 0 is unknown. The name's 64
// bytes are kept as they came: opening and starting a file send them back unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fama/text_field.h"
#include "stream/le_bytes.h"

namespace kw::remote {

struct RecFileEntryLayout {
  static constexpr std::size_t kSize = 80;
  static constexpr std::size_t kName = 0;
  static constexpr std::size_t kNameSize = 64;
  static constexpr std::size_t kOpaque = 64;
  static constexpr std::size_t kOpaqueSize = 4;
  static constexpr std::size_t kStartTime = 68;
  static constexpr std::size_t kEndTime = 72;
  static constexpr std::size_t kFileSize = 76;
};
static_assert(RecFileEntryLayout::kName + RecFileEntryLayout::kNameSize ==
              RecFileEntryLayout::kOpaque);
static_assert(RecFileEntryLayout::kOpaque + RecFileEntryLayout::kOpaqueSize ==
              RecFileEntryLayout::kStartTime);
static_assert(RecFileEntryLayout::kFileSize + 4 == RecFileEntryLayout::kSize);

struct RecFileEntry {
  using L = RecFileEntryLayout;
  using NameBytes = std::array<uint8_t, L::kNameSize>;

  NameBytes name{};  // as on the wire, NUL-padded
  std::array<uint8_t, L::kOpaqueSize> opaque{};
  int32_t startTime = 0;
  int32_t endTime = 0;  // 0: still recording
  uint32_t size = 0;

  // The name up to its first NUL (all 64 bytes when it has none).
  std::string Name() const { return std::string(fama::TextField(name, 0, L::kNameSize)); }
  bool Recording() const { return endTime == 0; }

  // An entry named text; nothing when the name with its NUL does not fit 64 bytes or
  // holds a NUL.
  static std::optional<RecFileEntry> Named(std::string_view text) {
    RecFileEntry e;
    if (!fama::PutTextField(e.name, 0, L::kNameSize, text)) return std::nullopt;
    return e;
  }

  // Reads the entry at the start of b; nothing when b is shorter than 80 bytes.
  static std::optional<RecFileEntry> Read(std::span<const uint8_t> b) {
    if (b.size() < L::kSize) return std::nullopt;
    RecFileEntry e;
    for (std::size_t i = 0; i < L::kNameSize; ++i) e.name[i] = b[L::kName + i];
    for (std::size_t i = 0; i < L::kOpaqueSize; ++i) e.opaque[i] = b[L::kOpaque + i];
    e.startTime = stream::LoadLE<int32_t>(b, L::kStartTime);
    e.endTime = stream::LoadLE<int32_t>(b, L::kEndTime);
    e.size = stream::LoadU32(b, L::kFileSize);
    return e;
  }

  // Writes the 80 bytes; false (nothing written) when b is shorter.
  bool Write(std::span<uint8_t> b) const {
    if (b.size() < L::kSize) return false;
    for (std::size_t i = 0; i < L::kNameSize; ++i) b[L::kName + i] = name[i];
    for (std::size_t i = 0; i < L::kOpaqueSize; ++i) b[L::kOpaque + i] = opaque[i];
    stream::StoreLE<int32_t>(b, L::kStartTime, startTime);
    stream::StoreLE<int32_t>(b, L::kEndTime, endTime);
    stream::StoreU32(b, L::kFileSize, size);
    return true;
  }
};

}  // namespace kw::remote
