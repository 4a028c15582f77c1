// What a record server answers a search with, from anywhere: the reply packets read by
// the record client's paged search over a real loopback connection, and the same bytes
// cut into packets for the reply and file entry parsers. No count from the wire may take
// the client past a packet, the list past the announced total or the packets past the
// cap, and every wait must end once the server has closed.
//
// Input: the bytes the server sends after the login reply, then closes.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <thread>

#include "fama/cmd_packet.h"
#include "fuzz_ops.h"
#include "loopback_peer.h"
#include "remote/rec_client.h"
#include "remote/rec_login.h"
#include "remote/rec_search.h"

namespace {

using kw::fama::CmdPacket;
using kw::fama::CmdPacketLayout;
using kw::remote::RecSearchLayout;
using kw::remote::RecSearchReply;

void ParsePackets(std::span<const uint8_t> in) {
  for (std::size_t at = 0; at + CmdPacketLayout::kSize <= in.size(); at += CmdPacketLayout::kSize) {
    CmdPacket p;
    kw::fuzz::Check(CmdPacket::FromBytes(in.subspan(at, CmdPacketLayout::kSize), p));
    (void)RecSearchReply::FirstTotal(p);
    kw::fuzz::Check(RecSearchReply::Entries(p).size() <= RecSearchLayout::kMaxEntries);
  }
  for (std::size_t at = 0; at < in.size(); at += 80) {
    const auto e = kw::remote::RecFileEntry::Read(in.subspan(at));
    kw::fuzz::Check(e.has_value() == (in.size() - at >= 80));
    if (e) kw::fuzz::Check(e->Name().size() <= 64);
  }
}

bool ReadExactly(int fd, std::span<uint8_t> dst) {
  for (std::size_t at = 0; at < dst.size();) {
    const ssize_t n = ::recv(fd, dst.data() + at, dst.size() - at, 0);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kw::fuzz::LoopbackListener listener;
  const std::span<const uint8_t> in(data, std::min<size_t>(size, 256 * 1024));
  ParsePackets(in);

  std::thread server([&] {
    const int fd = listener.Accept();
    if (fd < 0) return;
    std::array<uint8_t, CmdPacketLayout::kSize> request{};
    if (ReadExactly(fd, request)) {
      const CmdPacket reply = kw::remote::RecLoginReply{7, 1}.Build();
      ::send(fd, reply.Bytes().data(), reply.Bytes().size(), MSG_NOSIGNAL);
      if (ReadExactly(fd, request)) {
        for (std::size_t at = 0; at < in.size();) {
          const ssize_t n = ::send(fd, in.data() + at, in.size() - at, MSG_NOSIGNAL);
          if (n <= 0) break;
          at += static_cast<std::size_t>(n);
        }
      }
    }
    ::shutdown(fd, SHUT_WR);
    char drain[4096];
    while (::recv(fd, drain, sizeof drain, 0) > 0) {
    }
    kw::fuzz::ResetPeer(fd);
  });
  {
    kw::remote::RecTimeouts t;
    t.maxSearchPackets = 64;
    kw::remote::RecClient client(t);
    if (client.Connect({"127.0.0.1", listener.Port(), "admin", "admin", "127.0.0.1"}) ==
        kw::remote::RecStatus::kOk) {
      const auto r = client.Search({0, "127.0.0.1", 0, 1, 0, 100});
      kw::fuzz::Check(r.packets <= t.maxSearchPackets + 1);
      kw::fuzz::Check(r.entries.size() <=
                      static_cast<std::size_t>(r.packets) * RecSearchLayout::kMaxEntries);
      if (r.status == kw::remote::RecStatus::kOk && r.total >= 0)
        kw::fuzz::Check(r.entries.size() <= static_cast<std::size_t>(r.total));
      if (r.status != kw::remote::RecStatus::kOk) kw::fuzz::Check(r.entries.empty());
    }
    client.Close();
  }
  server.join();
  return 0;
}
