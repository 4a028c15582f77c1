#include "remote/mgr_packet_reader.h"

#include <algorithm>
#include <cstring>

#include "stream/le_bytes.h"

namespace kw::remote {

MgrPacketReader::MgrPacketReader() : buf_(kHeadSize + kMaxLength) {}

void MgrPacketReader::Feed(std::span<const uint8_t> bytes, const Sink& sink) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // What the current field still needs: the marker (to 4), the length (to 8), or the
    // payload (to total_).
    const std::size_t want = fill_ < 4 ? 4 : fill_ < kHeadSize ? kHeadSize : total_;
    const std::size_t n = std::min(want - fill_, bytes.size() - at);
    std::memcpy(buf_.data() + fill_, bytes.data() + at, n);
    fill_ += n;
    at += n;
    if (fill_ != want) break;  // the rest comes with the next Feed
    if (want == 4) {
      if (!Accepted(stream::LoadU32(buf_, 0))) fill_ = 0;
    } else if (want == kHeadSize) {
      const uint32_t length = stream::LoadU32(buf_, 4);
      if (length == 0 || length > kMaxLength)
        fill_ = 0;
      else
        total_ = kHeadSize + length;
    } else {
      fill_ = 0;  // ready for the next packet before the sink runs
      sink(std::span<const uint8_t>(buf_.data(), total_));
    }
  }
}

}  // namespace kw::remote
