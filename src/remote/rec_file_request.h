#pragma once
// The two requests that name a file of the record server: open (command 1052, answered
// by the file's header, rec_open_reply.h) and start sending (command 1003, answered by
// the file's frames on the same connection).
//   16 session id | 56 the first 64 bytes of the file entry (its name)
#include <cstddef>
#include <cstdint>
#include <span>

#include "fama/cmd_packet.h"
#include "remote/rec_commands.h"
#include "remote/rec_file_entry.h"

namespace kw::remote {

struct RecFileRequestLayout {
  static constexpr std::size_t kName = 56;
  static constexpr std::size_t kNameSize = RecFileEntryLayout::kNameSize;
};
static_assert(RecFileRequestLayout::kName + RecFileRequestLayout::kNameSize <=
              fama::CmdPacketLayout::kSize);

struct RecFileRequest {
  uint32_t command = rec::kOpen;  // rec::kOpen or rec::kStart
  uint32_t session = 0;
  RecFileEntry::NameBytes name{};

  fama::CmdPacket Build() const {
    fama::CmdPacket p = fama::CmdPacket::Request(command, session);
    p.PutBytes(RecFileRequestLayout::kName, name);
    return p;
  }
  static RecFileRequest Parse(const fama::CmdPacket& p) {
    RecFileRequest r;
    r.command = p.Command();
    r.session = p.Session();
    const auto s = p.Slice(RecFileRequestLayout::kName, RecFileRequestLayout::kNameSize);
    for (std::size_t i = 0; i < s.size() && i < r.name.size(); ++i) r.name[i] = s[i];
    return r;
  }
};

}  // namespace kw::remote
