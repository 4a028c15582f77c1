// A stream of talk packets from anywhere (what a device reads on a talk connection),
// cut the way the simulated device cuts it: each packet's size comes from its first
// eight bytes, and a head that cannot open a talk packet ends the stream. Every packet
// read must hold n bytes of sound, an address text inside its 20 bytes, and be built
// again byte for byte (but for the address field's bytes after its NUL) from what was
// read. A whole datagram is read the same way.
//
// Input: the stream.
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz_ops.h"
#include "remote/talk_packet.h"

namespace {

using kw::remote::TalkPacketLayout;

void CheckPacket(std::span<const uint8_t> bytes) {
  const auto view = kw::remote::ReadTalkPacket(bytes);
  if (!view) return;
  kw::fuzz::Check(view->sound.size() + TalkPacketLayout::kHeadSize == bytes.size());
  kw::fuzz::Check(view->sound.size() <= TalkPacketLayout::kMaxSound);
  kw::fuzz::Check(view->devIp.size() <= TalkPacketLayout::kDevIpSize);
  kw::remote::TalkPacketBuffer buf{};
  if (!kw::remote::WriteTalkHead(buf, view->devIp, view->dataPort)) {
    // Only an address that fills its whole field without a NUL does not fit.
    kw::fuzz::Check(view->devIp.size() == TalkPacketLayout::kDevIpSize);
    return;
  }
  const auto again = kw::remote::WriteTalkSound(buf, view->sound);
  kw::fuzz::Check(again.size() == bytes.size());
  const std::size_t ipEnd = TalkPacketLayout::kDevIp + view->devIp.size();
  kw::fuzz::Check(std::memcmp(again.data(), bytes.data(), ipEnd) == 0);
  kw::fuzz::Check(std::memcmp(again.data() + TalkPacketLayout::kDataPort,
                              bytes.data() + TalkPacketLayout::kDataPort,
                              bytes.size() - TalkPacketLayout::kDataPort) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> all(data, size);
  CheckPacket(all);
  std::span<const uint8_t> rest = all;
  while (const auto n = kw::remote::TalkPacketSize(rest)) {
    kw::fuzz::Check(*n >= TalkPacketLayout::kHeadSize && *n <= TalkPacketLayout::kMaxSize);
    if (rest.size() < *n) break;
    const auto packet = rest.first(*n);
    kw::fuzz::Check(kw::remote::ReadTalkPacket(packet).has_value());
    CheckPacket(packet);
    rest = rest.subspan(*n);
  }
  return 0;
}
