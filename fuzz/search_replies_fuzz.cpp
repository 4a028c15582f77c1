// Datagrams on the LAN search sockets, from anyone on the network: both reply parsers
// and the report-once list take any bytes. A parser reads only within the datagram it
// was given (each one is copied into a buffer of exactly its size), its texts stay
// within their fields, and the list reports a key only once per search, never key 0,
// and at most 512 keys.
//
// Input: records of a 2-byte little-endian length and that many bytes (cut at the
// input's end), each one datagram; a record of length 0 starts a new search (the list
// is cleared).
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <vector>

#include "fuzz_ops.h"
#include "platform/udp_socket.h"
#include "remote/lan_search_keys.h"
#include "remote/search_reply_a.h"
#include "remote/search_reply_b.h"

namespace {

using kw::fuzz::Check;
using kw::remote::SearchKeyList;
using kw::remote::SearchReply;

// The list beside a plain model of it.
struct Keys {
  SearchKeyList list;
  std::set<uint32_t> taken;

  void Clear() {
    list.Clear();
    taken.clear();
  }
  void Offer(const SearchReply& r) {
    const uint32_t key = kw::platform::ParseIPv4Key(r.ip);
    const bool expect = key != 0 && !taken.count(key) && taken.size() < SearchKeyList::kKeys;
    Check(list.TakeFirst(key) == expect);
    if (expect) taken.insert(key);
  }
};

bool Dotted(const std::string& s) {
  int parts = 1;
  for (char c : s) {
    if (c == '.')
      ++parts;
    else if (c < '0' || c > '9')
      return false;
  }
  return parts == 4 && s.size() <= 15;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kw::remote::SRA;
  Keys keys;
  std::span<const uint8_t> in(data, size);
  while (in.size() >= 2) {
    std::size_t n = in[0] | (std::size_t(in[1]) << 8);
    in = in.subspan(2);
    n = std::min(n, in.size());
    if (n == 0) {
      keys.Clear();
      continue;
    }
    const std::vector<uint8_t> datagram(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
    in = in.subspan(n);

    if (const auto a = kw::remote::ParseSearchReplyA(datagram)) {
      Check(datagram.size() == SRA::kSize);
      Check(a->name.size() <= SRA::kNameWidth && a->name.find('\0') == std::string::npos);
      for (const std::string* t : {&a->ip, &a->mac, &a->mask, &a->gateway, &a->dns})
        Check(t->size() <= SRA::kAddressWidth && t->find('\0') == std::string::npos);
      keys.Offer(*a);
    }
    if (const auto b = kw::remote::ParseSearchReplyB(datagram)) {
      using kw::remote::SRB;
      Check(datagram.size() >= SRB::kSize && b->devType == SRB::kDevType);
      Check(b->name.size() <= SRB::kNameWidth && b->mac.size() == 17);
      for (const std::string* t : {&b->ip, &b->mask, &b->gateway, &b->dns}) Check(Dotted(*t));
      Check(b->channels >= 0 && b->channels <= 65535);
      keys.Offer(*b);
    } else {
      Check(datagram.size() < kw::remote::SRB::kSize);
    }
  }
  return 0;
}
