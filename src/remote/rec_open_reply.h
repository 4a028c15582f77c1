#pragma once
// The reply to opening a recording (command 1052): the file's 256-byte record header at
// offset 24. Nothing else of the reply is read.
#include <cstddef>
#include <cstdint>

#include "fama/cmd_packet.h"
#include "recfile/record_header.h"
#include "remote/rec_commands.h"

namespace kw::remote {

struct RecOpenReplyLayout {
  static constexpr std::size_t kHeader = fama::CmdPacketLayout::kPayload;
  static constexpr std::size_t kHeaderSize = recfile::RecordHeaderLayout::kSize;
};
static_assert(RecOpenReplyLayout::kHeader + RecOpenReplyLayout::kHeaderSize <=
              fama::CmdPacketLayout::kSize);

struct RecOpenReply {
  static recfile::RecordHeader Header(const fama::CmdPacket& p) {
    return recfile::RecordHeader(
        p.Slice(RecOpenReplyLayout::kHeader, RecOpenReplyLayout::kHeaderSize));
  }
  static fama::CmdPacket Build(const recfile::RecordHeader& header, uint32_t session = 0) {
    fama::CmdPacket p = fama::CmdPacket::Request(rec::kOpen, session);
    p.PutBytes(RecOpenReplyLayout::kHeader, header.bytes());
    return p;
  }
};

}  // namespace kw::remote
