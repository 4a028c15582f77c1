/*
 * Table-driven checks of the text helpers: dotted IPv4 text, MAC text with a chosen separator,
 * host names, character counts, fixed-width hex, and IPv4 text turned into an address. Each
 * failing case prints its input in quotes so stray blanks show.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/text_checks.h"

namespace kw {
namespace {

struct Case {
  const char* text;
  bool ok;
};

TEST(TextChecks, IPv4Text) {
  // Leading zeros are accepted. Signs, blanks, hex, empty parts, a trailing dot, values over 255
  // and parts too large for any integer are refused.
  const Case cases[] = {
      {"192.168.1.1", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"010.001.1.1", true},
      {"192.168.1", false},
      {"192.168.1.256", false},
      {"192.168.1.1.", false},
      {" 192.168.1.1", false},
      {"192.168.1.1 ", false},
      {"192..1.1", false},
      {".168.1.1", false},
      {"+1.2.3.4", false},
      {"1.-2.3.4", false},
      {"1.2.3.4.5", false},
      {"", false},
      {"1.2.3.0x4", false},
      {"99999999999999999999.1.1.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsIPv4Text(c.text), c.ok) << '"' << c.text << '"';
}

TEST(TextChecks, MacTextWithSeparator) {
  // Each of the six parts holds one or two hex digits in either case. Only the given separator
  // counts, so dash-separated text fails when ':' is asked for.
  const struct {
    const char* text;
    char sep;
    bool ok;
  } cases[] = {
      {"00:1A:2b:3C:4d:5E", ':', true},   {"00-1A-2B-3C-4D-5E", '-', true},
      {"0:1:2:3:4:f", ':', true},         {"00:1A:2B:3C:4D", ':', false},
      {"00:1A:2B:3C:4D:5G", ':', false},  {"00:1A:2B:3C:4D:5E:6F", ':', false},
      {"00::2B:3C:4D:5E", ':', false},    {"00:1A:2B:3C:4D:100", ':', false},
      {"00-1A-2B-3C-4D-5E", ':', false},  {"", ':', false},
      {"00:1A:2B:3C:4D: 5E", ':', false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMacText(c.text, c.sep), c.ok) << '"' << c.text << '"';
}

TEST(TextChecks, HostNameText) {
  // The cases expect at least two dots and no '@', so even ".." passes while "example.com" does
  // not.
  const Case cases[] = {
      {"www.example.com", true},
      {"a.b.c.d", true},
      {"..", true},
      {"localhost", false},
      {"example.com", false},
      {"user@www.example.com", false},
      {"@", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHostNameText(c.text), c.ok) << '"' << c.text << '"';
}

TEST(TextChecks, CountAndHex) {
  EXPECT_EQ(CountChar('.', "192.168.1.1"), 3);
  EXPECT_EQ(CountChar('x', ""), 0);
  // The width is a minimum: wider values keep all their digits, width 0 still prints one digit,
  // and padding stops at 32 characters even when 1000 is asked for.
  EXPECT_EQ(HexText(255, 4), "00FF");
  EXPECT_EQ(HexText(0xABCDEF, 2), "ABCDEF");
  EXPECT_EQ(HexText(0, 0), "0");
  EXPECT_EQ(HexText(0xFFFFFFFFFFFFFFFFULL, 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(HexText(1, 1000).size(), 32u);
}

TEST(TextChecks, AddressIsInNetworkByteOrder) {
  // Compared through htonl, so the test holds on any host byte order. Empty text gives 0, and text
  // that cannot be parsed gives all ones.
  EXPECT_EQ(IPv4TextToAddress("192.168.1.2"), htonl(0xC0A80102));
  EXPECT_EQ(IPv4TextToAddress("127.0.0.1"), htonl(INADDR_LOOPBACK));
  EXPECT_EQ(IPv4TextToAddress(""), 0u);
  EXPECT_EQ(IPv4TextToAddress("not an address"), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kw
