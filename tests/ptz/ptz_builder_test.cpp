// TPTZ with the two stored head protocols and with definition files of its own: the
// bytes of commands, the range checks, and how a definition file is read.
#include "ptz/ptz_builder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "kwsdk/kwsdk.h"

namespace kw::ptz {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kPelcoP = 0;
constexpr int kPelcoD = 1;

struct StoredCase {
  int protocol;
  int command;
  int address;
  int speed;
  int preset;
  std::vector<Bytes> parts;  // the messages that go out; empty: Build refuses
  int pauseMs = 0;
};

void PrintTo(const StoredCase& c, std::ostream* os) {
  *os << "protocol " << c.protocol << " command " << c.command << " address " << c.address
      << " speed " << c.speed << " preset " << c.preset;
}

class StoredTest : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredTest, Build) {
  const StoredCase& c = GetParam();
  TPTZ ptz;
  ASSERT_TRUE(ptz.SelectProtocol(c.protocol));
  const auto m = ptz.Build(c.command, c.address, c.speed, c.preset);
  ASSERT_EQ(m.has_value(), !c.parts.empty());
  if (!m) return;
  std::vector<Bytes> parts;
  for (const auto p : m->Parts()) parts.emplace_back(p.begin(), p.end());
  EXPECT_EQ(parts, c.parts);
  EXPECT_EQ(m->pauseMs, c.pauseMs);
}

INSTANTIATE_TEST_SUITE_P(
    Ptz, StoredTest,
    testing::Values(
        // Pelco P: A0, address, two command bytes, two data bytes, AF, exclusive-or.
        StoredCase{kPelcoP, PTZ_Up, 1, 0x20, 0, {{0xA0, 0x01, 0x00, 0x08, 0x20, 0x20, 0xAF, 0x06}}},
        StoredCase{kPelcoP, PTZ_Up_Stop, 1, 0x20, 0, {{0xA0, 0x01, 0, 0, 0, 0, 0xAF, 0x0E}}},
        StoredCase{kPelcoP, PTZ_GotoPoint, 16, 0, 5, {{0xA0, 0x10, 0, 0x07, 0, 0x05, 0xAF, 0x1D}}},
        StoredCase{kPelcoP,
                   PTZ_AutoOn,
                   1,
                   0x20,
                   0,
                   {{0xA0, 0x01, 0x20, 0x00, 0x20, 0x20, 0xAF, 0x2E},
                    {0xA0, 0x01, 0x00, 0x07, 0x00, 0x63, 0xAF, 0x6A}},
                   50},
        // Pelco D: FF, address, two command bytes, two data bytes, sum of the five.
        StoredCase{kPelcoD, PTZ_Up, 1, 0x20, 0, {{0xFF, 0x01, 0x00, 0x08, 0x20, 0x20, 0x49}}},
        StoredCase{kPelcoD, PTZ_SetPoint, 16, 0, 128, {{0xFF, 0x10, 0, 0x03, 0, 0x80, 0x93}}},
        StoredCase{kPelcoD, PTZ_ZoomIn, 3, 9, 0, {{0xFF, 0x03, 0x00, 0x20, 0x00, 0x00, 0x23}}},
        StoredCase{kPelcoD,
                   PTZ_AutoOff,
                   2,
                   0,
                   0,
                   {{0xFF, 0x02, 0x10, 0, 0, 0, 0x12}, {0xFF, 0x02, 0x00, 0x07, 0x00, 0x60, 0x69}},
                   100},
        // A check byte of 0x7C is data: one message.
        StoredCase{kPelcoD, PTZ_Up, 2, 0x39, 0, {{0xFF, 0x02, 0x00, 0x08, 0x39, 0x39, 0x7C}}},
        // Unavailable commands and arguments out of range.
        StoredCase{kPelcoP, PTZ_TrackOn, 1, 0x20, 0, {}},
        StoredCase{kPelcoD, PTZ_TrackOff, 1, 0x20, 0, {}},
        StoredCase{kPelcoD, PTZ_ClearPoint, 1, 0, 1, {}},
        StoredCase{kPelcoP, PTZ_SetPoint, 1, 0, 129, {}},
        StoredCase{kPelcoP, PTZ_SetPoint, 1, 0, -1, {}}, StoredCase{kPelcoP, -1, 1, 0, 0, {}},
        StoredCase{kPelcoP, PTZ_Max + 1, 1, 0, 0, {}}, StoredCase{kPelcoP, PTZ_Up, 256, 0, 0, {}},
        StoredCase{kPelcoP, PTZ_Up, -1, 0, 0, {}}, StoredCase{kPelcoP, PTZ_Up, 1, 256, 0, {}}));

TEST(Ptz, StoredProtocolsAndTheirSelection) {
  TPTZ ptz;
  EXPECT_EQ(ptz.ProtocolNames(), (std::vector<std::string>{"PELCO-P", "PELCO-D"}));
  EXPECT_FALSE(ptz.Build(PTZ_Up, 1, 0x20, 0));  // nothing loaded yet
  ASSERT_TRUE(ptz.SelectProtocol(kPelcoD));
  EXPECT_EQ(ptz.Definition().name, "PELOC-D");
  EXPECT_EQ(ptz.Definition().address[15], "10");
  EXPECT_EQ(ptz.Definition().address[16], "0");  // no Address17: the default
  // An index beyond the stored ones keeps the loaded definition.
  EXPECT_FALSE(ptz.SelectProtocol(2));
  EXPECT_FALSE(ptz.SelectProtocol(-1));
  EXPECT_EQ(ptz.Definition().name, "PELOC-D");
}

class PtzFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kwptzXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& text) {
    const std::string path = dir_ + "/head.ptz";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(PtzFileTest, NamesInAnyCaseAndBlanksAroundThem) {
  const std::string path = Write(
      "[ptzname]\r\n"
      "  PTZNAME  =  05  \r\n"
      "[ ADDRESS ]\r\n"
      "address01 = 0A \r\n"
      "[ctrlCODE]\r\n"
      "UP_START = 01 , ^ , H , +2  \r\n"
      "[cmdcode]\r\n"
      "ptz_up = 99\r\n"
      "PTZ_Left = 77\r\n"
      "Ptz_DayNightMode = 0D , ! \r\n"
      "gotopoint_right\t=\t0E,!\r\n");
  TPTZ ptz;
  ASSERT_TRUE(ptz.LoadFromFile(path));
  auto bytes = [&](int command, int address) {
    const auto m = ptz.Build(command, address, 0x30, 7);
    return m ? m->bytes : Bytes{};
  };
  // The command's own key replaces what its name in CmdCode gave.
  EXPECT_EQ(bytes(PTZ_Up, 1), (Bytes{0x01, 0x0A, 0x30, 0x3A}));
  // ... also when that key is missing: the command is not available.
  EXPECT_EQ(bytes(PTZ_Left, 1), Bytes{});
  // Commands known by their name only, and a preset key.
  EXPECT_EQ(bytes(PTZ_DayNightMode, 1), (Bytes{0x0D, 0x07}));
  EXPECT_EQ(bytes(PTZ_GotoPoint_Right, 1), (Bytes{0x0E, 0x07}));
  // Address 0 is the protocol name; a missing address reads "0".
  EXPECT_EQ(bytes(PTZ_Up, 0), (Bytes{0x01, 0x05, 0x30, 0x35}));
  EXPECT_EQ(bytes(PTZ_Up, 2), (Bytes{0x01, 0x00, 0x30, 0x30}));

  // A file that is not there changes nothing.
  EXPECT_FALSE(ptz.LoadFromFile(dir_ + "/missing.ptz"));
  EXPECT_EQ(bytes(PTZ_Up, 1), (Bytes{0x01, 0x0A, 0x30, 0x3A}));
  // A new file replaces every text.
  ASSERT_TRUE(ptz.LoadFromFile(Write("[CmdCode]\nPTZ_None=01\n")));
  EXPECT_EQ(bytes(PTZ_Up, 1), Bytes{});
  EXPECT_EQ(bytes(PTZ_None, 1), Bytes{0x01});
  EXPECT_EQ(ptz.Definition().name, "");
}

}  // namespace
}  // namespace kw::ptz
