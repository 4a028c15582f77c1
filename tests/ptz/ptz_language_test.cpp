// The PTZ command language on its own: items, check bytes, markers, malformed items,
// and how a built message is cut into the messages that go out.
#include "ptz/ptz_language.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace kw::ptz {
namespace {

using Bytes = std::vector<uint8_t>;

struct LanguageCase {
  const char* command;
  Bytes bytes;  // empty with valid false: the command is refused
  bool valid = true;
  int pauseMs = 0;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
  *os << '"' << c.command << '"';
}

class LanguageTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageTest, Bytes) {
  const LanguageCase& c = GetParam();
  const auto m = BuildPtzMessage(c.command, "0B", PtzValues{0x21, 0x42}, 99);
  ASSERT_EQ(m.has_value(), c.valid);
  if (!m) return;
  EXPECT_EQ(m->bytes, c.bytes);
  EXPECT_EQ(m->pauseMs, c.pauseMs);
}

INSTANTIATE_TEST_SUITE_P(
    Ptz, LanguageTest,
    testing::Values(
        // Bytes, address, speed, preset; blanks and empty items; lower-case digits.
        LanguageCase{" a0 ,^,, H(0-3F) ,v,!,", {0xA0, 0x0B, 0x21, 0x21, 0x42}},
        // Checks over the n bytes before: sum, complement of the sum, exclusive-or.
        LanguageCase{"01,02,04,+3", {0x01, 0x02, 0x04, 0x07}},
        LanguageCase{"F0,F0,01,+3", {0xF0, 0xF0, 0x01, 0xE1}},  // modulo 256
        LanguageCase{"01,02,-2", {0x01, 0x02, 0xFC}}, LanguageCase{"0F,33,=2", {0x0F, 0x33, 0x3C}},
        LanguageCase{"01,02,+0", {0x01, 0x02, 0x00}},
        // n is hexadecimal: 10 is sixteen bytes.
        LanguageCase{"01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,+10",
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0x98}},
        // Lists name positions k + 1.
        LanguageCase{"01,02,04,+0.1.", {0x01, 0x02, 0x04, 0x06}},
        LanguageCase{"01,02,04,+0.1", {0x01, 0x02, 0x04, 0x06}},
        LanguageCase{"01,02,04,=1.", {0x01, 0x02, 0x04, 0x04}},
        // Markers give no byte; the first pause counts.
        LanguageCase{"&500,%100,M3,m4,~5,P1,p,01,#20,02,#30", {0x01, 0x02}, true, 20},
        LanguageCase{"01,|,02", {0x01, 0x7C, 0x02}},
        // Malformed items and checks outside the bytes before them.
        LanguageCase{"A0,G1", {}, false}, LanguageCase{"A0,100", {}, false},
        LanguageCase{"A0,0x1", {}, false}, LanguageCase{"01,+2", {}, false},
        LanguageCase{"01,02,+1.", {}, false}, LanguageCase{"01,+", {}, false},
        LanguageCase{"01,02,03,+0..", {}, false}, LanguageCase{"#x,01", {}, false},
        LanguageCase{"%1a,01", {}, false}, LanguageCase{"~,01", {}, false}));

TEST(PtzLanguage, AddressTextIsPartOfTheItems) {
  // The text replaces "^" before the command is cut into items.
  const auto two = BuildPtzMessage("A0,^,=2", "01,02", {}, 99);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->bytes, (Bytes{0xA0, 0x01, 0x02, 0x03}));
  // A text that is no byte (a protocol name such as "PELOC-P") is an ignored item.
  const auto named = BuildPtzMessage("A0,^,05", "PELOC-P", {}, 99);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->bytes, (Bytes{0xA0, 0x05}));
}

TEST(PtzLanguage, NoMoreBytesThanTheBufferHolds) {
  std::string command;
  for (int i = 0; i < 99; ++i) command += "01,";
  EXPECT_TRUE(BuildPtzMessage(command, "01", {}, 99));
  EXPECT_FALSE(BuildPtzMessage(command + "02", "01", {}, 99));
}

// The split is where the "|" item stood; only a split after position 0 cuts.
struct PartsCase {
  const char* command;
  std::vector<Bytes> parts;
};

void PrintTo(const PartsCase& c, std::ostream* os) {
  *os << '"' << c.command << '"';
}

class PartsTest : public testing::TestWithParam<PartsCase> {};

TEST_P(PartsTest, Parts) {
  const auto m = BuildPtzMessage(GetParam().command, "01", PtzValues{0x10, 0}, 99);
  ASSERT_TRUE(m);
  std::vector<Bytes> parts;
  for (const auto p : m->Parts()) parts.emplace_back(p.begin(), p.end());
  EXPECT_EQ(parts, GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(Ptz, PartsTest,
                         testing::Values(PartsCase{"A0,01,|,02,03", {{0xA0, 0x01}, {0x02, 0x03}}},
                                         PartsCase{"|,A0,01", {{0x7C, 0xA0, 0x01}}},
                                         // The last "|" splits; an earlier one stays a byte.
                                         PartsCase{"01,|,02,|,03", {{0x01, 0x7C, 0x02}, {0x03}}},
                                         // Bytes of 0x7C from data or a check never split.
                                         PartsCase{"01,7C,02", {{0x01, 0x7C, 0x02}}},
                                         PartsCase{"3C,40,+2", {{0x3C, 0x40, 0x7C}}},
                                         // Nothing is left after a split at the end: one message.
                                         PartsCase{"01,02,|", {{0x01, 0x02}}},
                                         PartsCase{"&500", {}}));

TEST(PtzLanguage, SendPausesBetweenPartsAndStopsAtAFailure) {
  const auto m = BuildPtzMessage("#60,01,|,02", "", {}, 99);
  ASSERT_TRUE(m);
  std::vector<std::chrono::steady_clock::time_point> at;
  std::vector<Bytes> sent;
  const bool ok = SendPtzMessage(*m, [&](std::span<const uint8_t> part) {
    at.push_back(std::chrono::steady_clock::now());
    sent.emplace_back(part.begin(), part.end());
    return true;
  });
  EXPECT_TRUE(ok);
  ASSERT_EQ(sent, (std::vector<Bytes>{{0x01}, {0x02}}));
  EXPECT_GE(at[1] - at[0], std::chrono::milliseconds(60));

  // A first half that did not go out is not followed by the second, and the command
  // has failed whatever a second send would have said.
  int sends = 0;
  EXPECT_FALSE(SendPtzMessage(*m, [&](std::span<const uint8_t>) { return ++sends > 1; }));
  EXPECT_EQ(sends, 1);
  // No bytes: nothing goes out, and that is no success.
  EXPECT_FALSE(SendPtzMessage(PtzMessage{}, [&](std::span<const uint8_t>) { return true; }));
}

}  // namespace
}  // namespace kw::ptz
