#pragma once
// Searching the record server's files (command 1009).
// Request: 16 session id | 24 device address (text 20) | 44 channel (uint8) |
//          45 record type (uint8: 1 normal, 2 alarm) | 48 from-time | 52 to-time
//          (int32 seconds since 1970, local time).
// Reply, as many packets as the list needs: the first carries 1009 at 12 and status 1
// at 20, the total number of entries at 24; every packet its entry count at 28 and the
// 80-byte entries from 32. At most 17 entries fit one packet; a count from the wire is
// never taken beyond that.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fama/cmd_packet.h"
#include "fama/text_field.h"
#include "remote/rec_commands.h"
#include "remote/rec_file_entry.h"

namespace kw::remote {

struct RecSearchLayout {
  // Request.
  static constexpr std::size_t kDevAddress = 24;
  static constexpr std::size_t kDevAddressSize = 20;
  static constexpr std::size_t kChannel = 44;
  static constexpr std::size_t kType = 45;
  static constexpr std::size_t kFrom = 48;
  static constexpr std::size_t kTo = 52;
  // Reply.
  static constexpr std::size_t kStatus = fama::CmdPacketLayout::kResult;
  static constexpr uint32_t kStatusOk = 1;
  static constexpr std::size_t kTotal = 24;
  static constexpr std::size_t kCount = 28;
  static constexpr std::size_t kEntries = 32;
  static constexpr std::size_t kMaxEntries =
      (fama::CmdPacketLayout::kSize - kEntries) / RecFileEntryLayout::kSize;
};
static_assert(RecSearchLayout::kDevAddress + RecSearchLayout::kDevAddressSize ==
              RecSearchLayout::kChannel);
static_assert(RecSearchLayout::kType + 3 == RecSearchLayout::kFrom);
static_assert(RecSearchLayout::kMaxEntries == 17);

// Record types of a search.
inline constexpr uint8_t kRecTypeNormal = 1;
inline constexpr uint8_t kRecTypeAlarm = 2;

struct RecSearchRequest {
  uint32_t session = 0;
  std::string devAddress;
  uint8_t channel = 0;
  uint8_t type = kRecTypeNormal;
  int32_t from = 0;
  int32_t to = 0;

  // Nothing when the device address does not fit its field with its NUL.
  std::optional<fama::CmdPacket> Build() const {
    using L = RecSearchLayout;
    fama::CmdPacket p = fama::CmdPacket::Request(rec::kSearch, session);
    if (!fama::PutTextField(p.MutableBytes(), L::kDevAddress, L::kDevAddressSize, devAddress))
      return std::nullopt;
    p.PutU8(L::kChannel, channel);
    p.PutU8(L::kType, type);
    p.PutU32(L::kFrom, static_cast<uint32_t>(from));
    p.PutU32(L::kTo, static_cast<uint32_t>(to));
    return p;
  }
  static RecSearchRequest Parse(const fama::CmdPacket& p) {
    using L = RecSearchLayout;
    RecSearchRequest r;
    r.session = p.Session();
    r.devAddress = std::string(fama::TextField(p.Bytes(), L::kDevAddress, L::kDevAddressSize));
    r.channel = p.U8(L::kChannel);
    r.type = p.U8(L::kType);
    r.from = static_cast<int32_t>(p.U32(L::kFrom));
    r.to = static_cast<int32_t>(p.U32(L::kTo));
    return r;
  }
};

struct RecSearchReply {
  using L = RecSearchLayout;

  // The first packet of a reply: 1009 and status 1; nothing for another command or
  // status (such a packet is ignored).
  static std::optional<int32_t> FirstTotal(const fama::CmdPacket& p) {
    if (p.Command() != rec::kSearch || p.U32(L::kStatus) != L::kStatusOk) return std::nullopt;
    return static_cast<int32_t>(p.U32(L::kTotal));
  }
  // The entries of any packet of the reply: its count, taken between 0 and the 17 that
  // fit the packet.
  static std::vector<RecFileEntry> Entries(const fama::CmdPacket& p) {
    const auto count = static_cast<int32_t>(p.U32(L::kCount));
    const std::size_t n =
        std::min<std::size_t>(count < 0 ? 0 : static_cast<std::size_t>(count), L::kMaxEntries);
    std::vector<RecFileEntry> out;
    out.reserve(n);
    const auto b = p.Bytes();
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(*RecFileEntry::Read(b.subspan(L::kEntries + i * RecFileEntryLayout::kSize)));
    return out;
  }
  // The server side: one packet with up to 17 of entries (the rest is left out); total
  // is written in every packet (the client reads it from the first only).
  static fama::CmdPacket Build(int32_t total, int32_t count, std::span<const RecFileEntry> entries,
                               uint32_t session = 0) {
    fama::CmdPacket p = fama::CmdPacket::Request(rec::kSearch, session);
    p.PutU32(L::kStatus, L::kStatusOk);
    p.PutU32(L::kTotal, static_cast<uint32_t>(total));
    p.PutU32(L::kCount, static_cast<uint32_t>(count));
    auto b = p.MutableBytes();
    for (std::size_t i = 0; i < entries.size() && i < L::kMaxEntries; ++i)
      entries[i].Write(b.subspan(L::kEntries + i * RecFileEntryLayout::kSize));
    return p;
  }
};

}  // namespace kw::remote
