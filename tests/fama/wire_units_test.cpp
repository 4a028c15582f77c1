// Wire units of family A as byte tables, encoded and decoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fama/alarm_packet.h"
#include "fama/colour_packet.h"
#include "fama/command_codes.h"
#include "fama/defaults_packet.h"
#include "fama/delete_file_packet.h"
#include "fama/login_packet.h"
#include "fama/play_packet.h"
#include "fama/ptz_packet.h"
#include "fama/records/catalogue.h"
#include "fama/serial_packet.h"
#include "fama/time_packet.h"
#include "wire_bytes.h"

namespace kw::fama {
namespace {

using test::Expand;

std::vector<uint8_t> Vec(const CmdPacket& p) {
  return {p.Bytes().begin(), p.Bytes().end()};
}

CmdPacket Packet(const std::vector<uint8_t>& bytes) {
  CmdPacket p;
  EXPECT_TRUE(CmdPacket::FromBytes(bytes, p));
  return p;
}

TEST(LoginPacket, RequestBytesBothWays) {
  const std::vector<uint8_t> expected = Expand(
      1460, {
                {0, {0xAA, 0xAA, 0xAA, 0xAA}},    // marker
                {4, {0xAC, 0x05, 0x00, 0x00}},    // length 1452
                {8, {0xAA, 0xAA, 0xAA, 0xAA}},    // marker again
                {12, {0xE9, 0x03, 0x00, 0x00}},   // command 1001
                {16, {0x78, 0x56, 0x34, 0x12}},   // session id held from an earlier login
                {24, {'a', 'd', 'm', 'i', 'n'}},  // user name, NUL-padded to 20
                {44, {'p', 'w'}},                 // password, NUL-padded to 20
                {64, {'1', '2', '7', '.', '0', '.', '0', '.', '1'}},  // device address, 24 bytes
                {88, {0x01, 0x00, 0x00, 0x00}},                       // connection kind 1: stream
            });
  const LoginRequest req{"admin", "pw", "127.0.0.1", ConnKind::Stream, 0x12345678};
  const auto built = req.Build();
  ASSERT_TRUE(built);
  EXPECT_EQ(Vec(*built), expected);

  const CmdPacket wire = Packet(expected);
  const auto parsed = LoginRequest::Parse(wire);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->user, "admin");
  EXPECT_EQ(parsed->password, "pw");
  EXPECT_EQ(parsed->devIp, "127.0.0.1");
  EXPECT_EQ(parsed->kind, ConnKind::Stream);
  EXPECT_EQ(parsed->session, 0x12345678u);
}

TEST(LoginPacket, RequestRefusesTextsThatDoNotFitWithTheirNul) {
  const std::string max19(19, 'u'), long20(20, 'u'), ip23(23, '1'), ip24(24, '1');
  EXPECT_TRUE((LoginRequest{max19, max19, ip23}.Build()));
  EXPECT_FALSE((LoginRequest{long20, "p", "1"}.Build()));
  EXPECT_FALSE((LoginRequest{"u", long20, "1"}.Build()));
  EXPECT_FALSE((LoginRequest{"u", "p", ip24}.Build()));
}

std::vector<uint8_t> LoginReplyBytes(const char (&date)[16]) {
  std::vector<uint8_t> dateBytes(date, date + 15);
  return Expand(1460, {
                          {0, {0xAA, 0xAA, 0xAA, 0xAA}},   // marker
                          {4, {0xAC, 0x05, 0x00, 0x00}},   // length 1452
                          {8, {0xAA, 0xAA, 0xAA, 0xAA}},   // marker again
                          {12, {0xE9, 0x03, 0x00, 0x00}},  // command 1001
                          {16, {0x44, 0x33, 0x22, 0x11}},  // new session id
                          {20, {0x01, 0x00, 0x00, 0x00}},  // result: accepted
                          {84, {0x03, 0x00, 0x00, 0x00}},  // user right 3 (full)
                          {92, {'K', 'W', '1'}},           // DevInfo +0: model name
                          {92 + 40, dateBytes},            // DevInfo +40: firmware date
                          {271, {0x5A}},                   // last DevInfo byte (92 + 179)
                          {272, {0x10}},                   // video block of channel 0, first byte
                          {272 + 3 * 128 + 127, {0x13}},   // video block of channel 3, last byte
                          {784, {0x20}},                   // audio block of channel 0, first byte
                          {784 + 3 * 32 + 31, {0x23}},     // audio block of channel 3, last byte
                          {912, {0x77}},  // first byte behind the audio blocks: belongs to nothing
                      });
}

TEST(LoginPacket, ReplyBytesBothWays) {
  const std::vector<uint8_t> bytes = LoginReplyBytes("2009.05.12.1007");
  const auto reply = LoginReply::Parse(Packet(bytes));
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->Accepted());
  EXPECT_EQ(reply->session, 0x11223344u);
  EXPECT_EQ(reply->right, 3u);
  EXPECT_EQ(reply->devInfo[0], 'K');
  EXPECT_EQ(reply->devInfo[179], 0x5A);
  ASSERT_TRUE(reply->hasChannelBlocks);
  EXPECT_EQ(reply->video[0][0], 0x10);
  EXPECT_EQ(reply->video[3][127], 0x13);
  EXPECT_EQ(reply->audio[0][0], 0x20);
  EXPECT_EQ(reply->audio[3][31], 0x23);

  std::vector<uint8_t> rebuilt = bytes;
  rebuilt[912] = 0;  // not a reply field
  EXPECT_EQ(Vec(reply->Build()), rebuilt);
}

TEST(LoginPacket, FirmwareDateDecidesWhetherChannelBlocksAreTaken) {
  struct Case {
    const char date[16];
    bool taken;
  };
  const Case cases[] = {
      {"2009.05.12.1007", true},   // the threshold itself counts
      {"2009.05.11.1007", false},  // one day earlier
      {"2009.05.12.1006", false},  // one build earlier
      {"2010.01.01.0000", true},  {"2009.05.12.1008", true},
  };
  for (const Case& c : cases) {
    const auto reply = LoginReply::Parse(Packet(LoginReplyBytes(c.date)));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->hasChannelBlocks, c.taken) << c.date;
    EXPECT_EQ(reply->video[3][127], c.taken ? 0x13 : 0) << c.date;
    EXPECT_EQ(reply->audio[0][0], c.taken ? 0x20 : 0) << c.date;
  }
  // A prefix of the threshold compares lower; a field without NUL is read whole.
  std::array<uint8_t, 180> devInfo{};
  std::memcpy(devInfo.data() + 40, "2009.05.12", 10);
  EXPECT_FALSE(FirmwareCarriesChannelBlocks(devInfo));
  std::memset(devInfo.data() + 40, '9', 20);
  EXPECT_TRUE(FirmwareCarriesChannelBlocks(devInfo));
}

TEST(LoginPacket, RefusalsAndForeignReplies) {
  std::vector<uint8_t> bytes = LoginReplyBytes("2009.05.12.1007");
  bytes[20] = 0;  // result 0
  auto reply = LoginReply::Parse(Packet(bytes));
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->Accepted());

  bytes = LoginReplyBytes("2009.05.12.1007");
  bytes[16] = bytes[17] = bytes[18] = bytes[19] = 0;  // accepted, but no session id
  EXPECT_FALSE(LoginReply::Parse(Packet(bytes))->Accepted());

  bytes = LoginReplyBytes("2009.05.12.1007");
  bytes[12] = 0xEA;  // code 1002
  EXPECT_FALSE(LoginReply::Parse(Packet(bytes)));
}

TEST(PlayPacket, RequestBytesBothWays) {
  const std::vector<uint8_t> expected =
      Expand(1460, {
                       {0, {0xAA, 0xAA, 0xAA, 0xAA}},   // marker
                       {4, {0xAC, 0x05, 0x00, 0x00}},   // length 1452
                       {8, {0x00, 0x00, 0x00, 0x00}},   // no second marker in a play request
                       {12, {0xEA, 0x03, 0x00, 0x00}},  // command 1002
                       {16, {0x07, 0x00, 0x00, 0x00}},  // session id 7
                       {24, {0x0F, 0x00, 0x00, 0x00}},  // video channel mask
                       {28, {0x01, 0x00, 0x00, 0x00}},  // audio channel mask
                       {32, {0x00, 0x00, 0x00, 0x00}},  // always 0
                       {36, {0x02, 0x00, 0x00, 0x80}},  // sub-video channel mask
                   });
  EXPECT_EQ(Vec(PlayRequest{0x0F, 0x01, 0x80000002}.Build(7)), expected);
  const auto parsed = PlayRequest::Parse(Packet(expected));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->videoMask, 0x0Fu);
  EXPECT_EQ(parsed->audioMask, 0x01u);
  EXPECT_EQ(parsed->subVideoMask, 0x80000002u);
}

TEST(SerialPacket, BytesOfAFullMessage) {
  std::vector<uint8_t> data(100);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x7C + i);
  const std::vector<uint8_t> expected =
      Expand(1460, {
                       {0, {0xAA, 0xAA, 0xAA, 0xAA}},    // marker
                       {4, {0xAC, 0x05, 0x00, 0x00}},    // length 1452
                       {8, {0xAA, 0xAA, 0xAA, 0xAA}},    // marker again
                       {12, {0xFA, 0x03, 0x00, 0x00}},   // command 1018
                       {16, {0x09, 0x00, 0x00, 0x00}},   // session id 9
                       {24, {0x00, 0x00, 0x00, 0x00}},   // 0: serial form
                       {28, data},                       // the 100 data bytes, 28..127
                       {128, {0x64, 0x00, 0x00, 0x00}},  // data length 100
                   });
  const auto built = BuildSerialPacket(data, 9);
  ASSERT_TRUE(built);
  EXPECT_EQ(Vec(*built), expected);
  data.push_back(0);
  EXPECT_FALSE(BuildSerialPacket(data, 9));  // 101 bytes are refused, not cut
  EXPECT_FALSE(BuildSerialPacket({}, 9));    // no data is nothing to pass on
}

// The smaller requests and device packets: every field lands on its offset and reads
// back from there.
TEST(SmallPackets, FieldsAtTheirOffsets) {
  const CmdPacket ptz = PtzPacket{21, 3, 40, 7}.Build(5);
  EXPECT_EQ(Vec(ptz), Expand(1460, {
                                       {0, {0xAA, 0xAA, 0xAA, 0xAA}},   // marker
                                       {4, {0xAC, 0x05, 0x00, 0x00}},   // length 1452
                                       {8, {0xAA, 0xAA, 0xAA, 0xAA}},   // marker again
                                       {12, {0xFA, 0x03, 0x00, 0x00}},  // command 1018
                                       {16, {0x05, 0x00, 0x00, 0x00}},  // session id 5
                                       {24, {0x15, 0x00, 0x00, 0x00}},  // PTZ command 21
                                       {28, {0x00, 0x00, 0x00, 0x00}},  // 0
                                       {32, {0x03, 0x00, 0x00, 0x00}},  // PTZ address 3
                                       {36, {0x28, 0x00, 0x00, 0x00}},  // speed 40
                                       {40, {0x07, 0x00, 0x00, 0x00}},  // set-point 7
                                   }));
  const auto ptzBack = PtzPacket::Parse(ptz);
  ASSERT_TRUE(ptzBack);
  EXPECT_EQ(ptzBack->setPoint, 7u);

  const CmdPacket colours = ColourPacket{2, 0x80, 0x81, 0x82, 0x83}.Build(5);
  EXPECT_EQ(colours.U32(24), 2u);           // channel
  EXPECT_EQ(colours.U32(28), 0x83828180u);  // brightness, contrast, hue, saturation
  EXPECT_EQ(ColourPacket::Parse(colours)->saturation, 0x83);

  const CmdPacket clear = ClearAlarmPacket{1700000000, 3}.Build(5);
  EXPECT_EQ(clear.Command(), 1021u);
  EXPECT_EQ(clear.U32(28), 1700000000u);  // current time
  EXPECT_EQ(clear.U32(32), 3u);           // channel

  const CmdPacket alarm = AlarmPacket{4, 1700000001, 3, 1}.Build(0);
  EXPECT_EQ(alarm.U32(24), 4u);           // type
  EXPECT_EQ(alarm.U32(28), 1700000001u);  // time
  EXPECT_EQ(alarm.U32(32), 3u);           // channel
  EXPECT_EQ(alarm.U32(56), 1u);           // flag
  const auto alarmBack = AlarmPacket::Parse(alarm);
  ASSERT_TRUE(alarmBack);
  EXPECT_EQ(alarmBack->channel, 3);
  EXPECT_FALSE(AlarmPacket::Parse(clear));

  EXPECT_EQ(BuildSetTime(5, 1234567890).U32(20), 1234567890u);
  EXPECT_EQ(BuildGetTime(5).Command(), 1026u);
  EXPECT_EQ(BuildRestoreDefaults(5).U32(20), 1u);
  EXPECT_EQ(BuildRestoreDefaults(5).Command(), 1048u);

  const auto del = BuildDeleteFile(5, "/rec/a.ra2");
  ASSERT_TRUE(del);
  EXPECT_EQ(del->U8(296), '/');
  EXPECT_EQ(del->U8(296 + 10), 0);  // NUL-terminated
  EXPECT_EQ(DeleteFilePath(*del), "/rec/a.ra2");
  EXPECT_TRUE(BuildDeleteFile(5, std::string(1163, 'x')));   // fills the packet with its NUL
  EXPECT_FALSE(BuildDeleteFile(5, std::string(1164, 'x')));  // no room for the NUL
  EXPECT_FALSE(BuildDeleteFile(5, ""));
}

TEST(CommandCodes, TableCoversEveryRecordCodeAndKnowsTheReplies) {
  for (const rec::RecordInfo& r : rec::kRecords) {
    for (uint32_t code : {r.getCode, r.setCode}) {
      if (code == 0) continue;
      const CommandInfo* c = FindCommand(code);
      ASSERT_NE(c, nullptr) << r.name;
      EXPECT_EQ(c->conn, CmdConn::Command) << code;
      EXPECT_EQ(c->reply, CmdReply::Packet) << code;
    }
  }
  EXPECT_EQ(FindCommand(1002)->reply, CmdReply::None);
  EXPECT_EQ(FindCommand(1081)->reply, CmdReply::CfgImage);
  EXPECT_EQ(FindCommand(2010)->reply, CmdReply::FromDevice);
  EXPECT_EQ(FindCommand(1102)->reply, CmdReply::None);
  EXPECT_EQ(FindCommand(1071), nullptr);
}

}  // namespace
}  // namespace kw::fama
