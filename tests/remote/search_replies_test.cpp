// The search requests, the two reply parsers and the report-once list, without a network.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/udp_socket.h"
#include "remote/lan_search_keys.h"
#include "remote/search_reply_a.h"
#include "remote/search_reply_b.h"
#include "stream/le_bytes.h"

namespace kw::remote {
namespace {

// Copies the text without a NUL; the vectors ReplyA passes are built zeroed, so the byte after the
// text is already 0 and ends the string.
void PutText(std::vector<uint8_t>& b, std::size_t off, const std::string& t) {
  std::memcpy(b.data() + off, t.data(), t.size());
}

// Builds a family-A reply from a device-info record and a network-config record, then copies out
// the first SRA::kSize bytes, the size the parser takes; the texts at net offsets 76 and 96 come
// back as gateway and dns in the checks below.
std::vector<uint8_t> ReplyA() {
  std::vector<uint8_t> dev(rec::DevInfo::kSize), net(rec::NetCfg::kSize);
  stream::StoreU32(dev, rec::DevInfo::kDevType, 13);
  stream::StoreU32(dev, rec::DevInfo::kChannels, 4);
  PutText(dev, rec::DevInfo::kName, "Gate camera");
  stream::StoreU32(net, rec::NetCfg::kDataPort, 5000);
  stream::StoreU32(net, rec::NetCfg::kWebPort, 80);
  PutText(net, rec::NetCfg::kIp, "192.168.1.20");
  PutText(net, rec::NetCfg::kMac, "00:11:22:33:44:55");
  PutText(net, rec::NetCfg::kMask, "255.255.255.0");
  PutText(net, 76, "192.168.1.1");
  PutText(net, 96, "192.168.1.2");
  const auto p = BuildSearchReplyA(dev, net);
  const auto s = p.Slice(0, SRA::kSize);
  return {s.begin(), s.end()};
}

// The requests are compared byte for byte, so any stray nonzero byte beyond the few words written
// here fails the test.
TEST(SearchReplies, RequestsAreTheDescribedBytes) {
  const auto a = BuildSearchRequestA();
  const auto ab = a.Slice(0, SRA::kSize);
  ASSERT_EQ(ab.size(), 1460u);
  std::vector<uint8_t> expectA(1460, 0);
  stream::StoreU32(expectA, 0, 0xAAAAAAAAu);
  stream::StoreU32(expectA, 4, 1452);
  stream::StoreU32(expectA, 12, 2001);
  EXPECT_TRUE(std::equal(ab.begin(), ab.end(), expectA.begin()));

  // Request B is 48 bytes: a 32-bit word at 0 and at 44, and a 16-bit 1 at offset 28; everything
  // else is zero.
  const auto b = BuildSearchRequestB();
  std::array<uint8_t, 48> expectB{};
  stream::StoreU32(expectB, 0, 0x123AB678);
  stream::StoreLE<uint16_t>(expectB, 28, 1);
  stream::StoreU32(expectB, 44, 0x876CD321);
  EXPECT_EQ(b, expectB);
  EXPECT_TRUE(IsSearchRequestB(b));
}

TEST(SearchReplies, FamilyAReplyIsTakenOnlyWithItsFraming) {
  const auto good = ReplyA();
  const auto r = ParseSearchReplyA(good);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->devType, 13);
  EXPECT_EQ(r->channels, 4);
  EXPECT_EQ(r->dataPort, 5000);
  EXPECT_EQ(r->webPort, 80);
  EXPECT_EQ(r->name, "Gate camera");
  EXPECT_EQ(r->ip, "192.168.1.20");
  EXPECT_EQ(r->mac, "00:11:22:33:44:55");
  EXPECT_EQ(r->mask, "255.255.255.0");
  EXPECT_EQ(r->gateway, "192.168.1.1");
  EXPECT_EQ(r->dns, "192.168.1.2");

  // Each case starts from the good reply, sets its size and, only at 1460 bytes, overwrites one
  // 32-bit word; the words at 8 and 16 are not checked, so changing them still parses.
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t off;  // a 32-bit value written there (size() = none)
    uint32_t value;
    bool taken;
  };
  const Case cases[] = {
      {"one byte short", 1459, 0, 0, false},
      {"one byte long", 1461, 0, 0, false},
      {"other marker", 1460, 0, 0xBBBBBBBBu, false},
      {"other length", 1460, 4, 1451, false},
      {"other code", 1460, 12, 2002, false},
      {"second marker set", 1460, 8, 0xAAAAAAAAu, true},
      {"session and result set", 1460, 16, 7, true},
  };
  for (const auto& c : cases) {
    auto d = good;
    d.resize(c.size);
    // Size cases skip the write, so 1459 and 1461 differ from the good reply in length alone
    // (resize adds a zero byte at 1461).
    if (c.size == 1460) stream::StoreU32(d, c.off, c.value);
    EXPECT_EQ(ParseSearchReplyA(d).has_value(), c.taken) << c.what;
  }

  // Full-width texts (no NUL) end at the field's width, never run into the next field.
  auto full = good;
  // Filling a field's full width leaves no NUL inside it; the expected 20 characters show the
  // parser stops at the field's width.
  std::fill_n(full.begin() + SRA::kName, SRA::kNameWidth, 'N');
  std::fill_n(full.begin() + SRA::kDns, SRA::kAddressWidth, '9');
  const auto f = ParseSearchReplyA(full);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name, std::string(20, 'N'));
  EXPECT_EQ(f->dns, std::string(20, '9'));
}

TEST(SearchReplies, FamilyBReplyFields) {
  SearchDeviceB dev;
  dev.name = "Yard";
  dev.mac = {0x00, 0x0a, 0xbc, 0x01, 0xfe, 0x7f};
  dev.ip = {10, 0, 0, 12};
  dev.mask = {255, 255, 255, 0};
  dev.gateway = {10, 0, 0, 1};
  dev.dns = {8, 8, 4, 4};
  dev.webPort = 8080;
  dev.dataPort = 6000;
  dev.channels = 1;
  const auto bytes = BuildSearchReplyB(dev);
  // The mask is stored last byte first.
  EXPECT_EQ(bytes[84], 0);
  EXPECT_EQ(bytes[85], 255);
  EXPECT_EQ(bytes[86], 255);
  EXPECT_EQ(bytes[87], 255);
  const auto r = ParseSearchReplyB(bytes);
  ASSERT_TRUE(r);
  // devType was never set on dev, yet it comes back as 12 from the parser.
  EXPECT_EQ(r->devType, 12);
  EXPECT_EQ(r->channels, 1);
  EXPECT_EQ(r->dataPort, 6000);
  EXPECT_EQ(r->webPort, 8080);
  EXPECT_EQ(r->name, "Yard");
  EXPECT_EQ(r->mac, "00:0a:bc:01:fe:7f");
  EXPECT_EQ(r->ip, "10.0.0.12");
  EXPECT_EQ(r->mask, "255.255.255.0");
  EXPECT_EQ(r->gateway, "10.0.0.1");
  EXPECT_EQ(r->dns, "8.8.4.4");

  // Hand-written bytes, with no header at all: the content is not checked.
  std::vector<uint8_t> raw(112, 0);
  raw[80] = 127, raw[81] = 0, raw[82] = 0, raw[83] = 12;
  raw[84] = 1, raw[85] = 2, raw[86] = 3, raw[87] = 4;
  stream::StoreLE<uint16_t>(raw, 106, 16);
  std::fill_n(raw.begin() + 48, 24, 'x');  // a full-width name
  const auto h = ParseSearchReplyB(raw);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->ip, "127.0.0.12");
  EXPECT_EQ(h->mask, "4.3.2.1");
  EXPECT_EQ(h->channels, 16);
  EXPECT_EQ(h->name, std::string(24, 'x'));
  // The MAC bytes were left zero, so the text is six "00" pairs.
  EXPECT_EQ(h->mac, "00:00:00:00:00:00");

  // Shorter than 112 bytes: dropped; longer: the first 112 count.
  for (std::size_t size : {0u, 48u, 111u}) {
    // Views of 0, 48 and 111 bytes each fall short of 112 and are rejected.
    EXPECT_FALSE(ParseSearchReplyB(std::span(raw).first(size))) << size;
  }
  // The 188 added bytes of 0xEE lie past offset 112 and do not change the parsed fields.
  raw.resize(300, 0xEE);
  const auto longer = ParseSearchReplyB(raw);
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->ip, "127.0.0.12");
}

TEST(SearchReplies, ReportOnceList) {
  SearchKeyList keys;
  const uint32_t a = platform::ParseIPv4Key("127.0.0.11");
  EXPECT_TRUE(keys.TakeFirst(a));
  EXPECT_FALSE(keys.TakeFirst(a));
  // A text that is not an address is one key like any other; 0.0.0.0 never reports.
  const uint32_t bad = platform::ParseIPv4Key("not an address");
  EXPECT_EQ(bad, 0xFFFFFFFFu);
  EXPECT_TRUE(keys.TakeFirst(bad));
  EXPECT_FALSE(keys.TakeFirst(platform::ParseIPv4Key("255.255.255.255")));
  EXPECT_FALSE(keys.TakeFirst(platform::ParseIPv4Key("0.0.0.0")));
  // 512 places: two are taken, 510 more fit, the 513th device is not reported.
  for (uint32_t k = 1; k <= 510; ++k) EXPECT_TRUE(keys.TakeFirst(k)) << k;
  // All 512 places are used now, so a new key is refused; a is refused because it was already
  // reported.
  EXPECT_FALSE(keys.TakeFirst(100000));
  EXPECT_FALSE(keys.TakeFirst(a));
  // Clear empties the list, so both a and the key refused for lack of room are reported again.
  keys.Clear();
  EXPECT_TRUE(keys.TakeFirst(a));
  EXPECT_TRUE(keys.TakeFirst(100000));
}

}  // namespace
}  // namespace kw::remote
