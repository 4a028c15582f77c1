// TKwConn: login, session id, the rights of each level, and units the device sends on
// its own in the middle of an exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "fama/alarm_packet.h"
#include "fama/command_codes.h"
#include "fama/kw_conn.h"
#include "fama/serial_packet.h"
#include "kw_conn_fixture.h"
#include "loopback_server.h"

namespace kw::fama::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST_F(ConnTest, LoginTakesRightDevInfoAndChannelBlocksOfNewFirmware) {
  struct Case {
    const char* firmwareDate;
    bool blocksTaken;
  };
  // Each case writes a firmware version text into DevInfo before the login. With the first text
  // the login copies each channel's blocks from the device; with the second it leaves them zero.
  for (const Case c : {Case{"2009.05.12.1007", true}, Case{"2009.05.11.1007", false}}) {
    SCOPED_TRACE(c.firmwareDate);
    sim::SimConfig cfg;
    cfg.channels = 4;
    // A fresh four-channel device for each case, so the version text patched in the previous case
    // does not carry over.
    StartDevice(cfg);
    PatchDevInfoText(rec::DevInfo::kFileVersion, c.firmwareDate, rec::DevInfo::kVersionWidth);
    auto conn = Connect(kOperator);
    ASSERT_TRUE(conn->IsLoggedIn());
    EXPECT_EQ(conn->UserRight(), 2);
    EXPECT_NE(conn->SessionId(), 0u);
    EXPECT_EQ(ConnRecord(*conn, RecordId::DevInfo), DevRecord(RecordId::DevInfo));
    for (int ch = 0; ch < 4; ++ch) {
      const auto video = ConnRecord(*conn, RecordId::VideoCfg, ch);
      const auto audio = ConnRecord(*conn, RecordId::AudioCfg, ch);
      const auto devVideo = DevRecord(RecordId::VideoCfg, ch);
      const auto devAudio = DevRecord(RecordId::AudioCfg, ch);
      // The video block covers bytes 12 to 139 (128 bytes) of each channel's VideoCfg, and the
      // audio block covers bytes 8 to 39 (32 bytes) of AudioCfg.
      const std::vector<uint8_t> expectVideo =
          c.blocksTaken ? std::vector<uint8_t>(devVideo.begin() + 12, devVideo.begin() + 140)
                        : std::vector<uint8_t>(128, 0);
      const std::vector<uint8_t> expectAudio =
          c.blocksTaken ? std::vector<uint8_t>(devAudio.begin() + 8, devAudio.begin() + 40)
                        : std::vector<uint8_t>(32, 0);
      EXPECT_EQ(std::vector<uint8_t>(video.begin() + 12, video.begin() + 140), expectVideo);
      EXPECT_EQ(std::vector<uint8_t>(audio.begin() + 8, audio.begin() + 40), expectAudio);
      // Bytes outside the blocks are not touched by the login.
      EXPECT_EQ(video[0], 0);
      // Byte 140 is the first byte after the video block. It stays zero, as does byte 0 before it.
      EXPECT_EQ(video[140], 0);
    }
  }
}

TEST_F(ConnTest, RefusedLoginLeavesTheConnectionClosed) {
  struct Case {
    const char* what;
    Account account;
    bool refuseAll;
  };
  // The three cases are a wrong password, a device that refuses every login, and a password 20
  // characters long. Each must leave the session id at 0 and make every later request fail.
  for (const Case c :
       {Case{"wrong password", {"admin", "nope"}, false}, Case{"device refuses", kAdmin, true},
        Case{"password too long for its field", {"admin", "01234567890123456789"}, false}}) {
    SCOPED_TRACE(c.what);
    // A fresh device for each case, so the refuseLogin fault of one case cannot reach the next.
    StartDevice();
    sim::SimFaults faults;
    faults.refuseLogin = c.refuseAll;
    Dev().SetFaults(faults);
    TKwConn conn(ConnKind::Command);
    conn.SetParams(Params(c.account));
    EXPECT_FALSE(conn.Connect());
    EXPECT_FALSE(conn.IsLoggedIn());
    EXPECT_EQ(conn.SessionId(), 0u);
    // Nothing else is possible on it.
    CmdPacket ping = CmdPacket::Request(cmd::kGetTime, 0);
    EXPECT_FALSE(conn.SendPacket(ping));
    std::vector<uint8_t> buf(rec::Info(RecordId::NetCfg).size);
    EXPECT_FALSE(conn.GetRecord(RecordId::NetCfg, buf, 0, false));
  }
}

// With the stall fault the device stops answering. Connect must still return false and give up
// within 10 s.
TEST_F(ConnTest, StalledDeviceEndsTheLoginWithinTheTimeOut) {
  sim::SimFaults faults;
  faults.stall = true;
  Dev().SetFaults(faults);
  TKwConn conn(ConnKind::Command);
  conn.SetParams(Params());
  const auto t0 = Clock::now();
  EXPECT_FALSE(conn.Connect());
  EXPECT_LT(Clock::now() - t0, 10s);  // bounded: the reply wait ends
  EXPECT_FALSE(conn.IsLoggedIn());
}

// DisConnect keeps the session id, and the next login sends it. A second Connect while logged in
// sends nothing, so the device sees exactly two logins: the first carries 0, the second the first
// id.
TEST_F(ConnTest, SessionIdSurvivesDisConnectAndGoesIntoTheNextLogin) {
  auto conn = Connect();
  const uint32_t first = conn->SessionId();
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(conn->DisConnect());
  EXPECT_FALSE(conn->IsLoggedIn());
  EXPECT_EQ(conn->SessionId(), first);
  ASSERT_TRUE(conn->Connect());
  EXPECT_TRUE(conn->Connect());  // already logged in: nothing new on the wire
  const auto seen = Dev().Observations().loginSessions;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], 0u);
  EXPECT_EQ(seen[1], first);
  // Later requests carry the id of the new login (the device hangs up on any other).
  EXPECT_NE(conn->GetDevTime(), 0.0);
  // The device counts every request that carries a session id other than its current one. Zero
  // here shows the connection uses the new login's id.
  EXPECT_EQ(Dev().Observations().badSessions, 0);
}

// Every operation that goes to the device, with the command it sends.
struct Op {
  const char* name;
  uint32_t code;
  std::function<bool(TKwConn&, const std::string& file)> run;
};

std::vector<Op> Operations() {
  return {
      {"get record", 1030,
       [](TKwConn& c, const std::string&) {
         std::vector<uint8_t> b(372);
         return c.GetRecord(RecordId::NetCfg, b, 0, false);
       }},
      {"get device state", cmd::kGetDevState,
       [](TKwConn& c, const std::string&) {
         std::vector<uint8_t> b(1020);
         return c.GetDevState(b);
       }},
      {"get device time", cmd::kGetTime,
       [](TKwConn& c, const std::string&) { return c.GetDevTime() != 0; }},
      {"send packet", cmd::kSerial,
       [](TKwConn& c, const std::string&) {
         const uint8_t data[] = {1, 2, 3};
         auto p = BuildSerialPacket(data);
         return c.SendPacket(*p);
       }},
      {"set record", 1031,
       [](TKwConn& c, const std::string&) {
         std::vector<uint8_t> b(372);
         return c.GetRecord(RecordId::NetCfg, b, 0, true) && c.SetRecord(RecordId::NetCfg, b, 0);
       }},
      {"set device time", cmd::kSetTime,
       [](TKwConn& c, const std::string&) { return c.SetDevTime(45000.5); }},
      {"restore defaults", cmd::kRestoreDefaults,
       [](TKwConn& c, const std::string&) { return c.SetDevDefault(); }},
      {"clear alarm", cmd::kClearAlarm,
       [](TKwConn& c, const std::string&) { return c.ClearAlarm(0); }},
      {"delete file", cmd::kDeleteFile,
       [](TKwConn& c, const std::string&) { return c.DelFile("/mnt/rec/a.264"); }},
      {"upload file", cmd::kUploadStart,
       [](TKwConn& c, const std::string& file) { return c.UploadFile(file, 2, {}); }},
      {"reboot", cmd::kReboot, [](TKwConn& c, const std::string&) { return c.SetDevReboot(); }},
      {"set colours", cmd::kSetColours,
       [](TKwConn& c, const std::string&) { return c.SetColors(0, 1, 2, 3, 4); }},
      {"PTZ", cmd::kSerial,
       [](TKwConn& c, const std::string&) { return c.PTZControl(1, 1, 20, 0); }},
  };
}

TEST_F(ConnTest, EachRightLevelMayDoExactlyItsOperations) {
  // (right level, operation, allowed)
  struct Row {
    Account account;
    const char* op;
    bool allowed;
  };
  // Three lists of operations: open ones are allowed at every level, adminOnly needs right 3, and
  // operatorUp needs right 2 or more. With 13 operations and 3 accounts this gives 39 rows.
  const char* open[] = {"get record", "get device time", "get device state", "send packet"};
  const char* adminOnly[] = {"set record",  "set device time", "restore defaults",
                             "clear alarm", "delete file",     "upload file"};
  const char* operatorUp[] = {"reboot", "set colours", "PTZ"};
  std::vector<Row> rows;
  for (Account a : {kGuest, kOperator, kAdmin}) {
    const int right = a.right;
    for (const char* op : open) rows.push_back({a, op, true});
    for (const char* op : adminOnly) rows.push_back({a, op, right == 3});
    for (const char* op : operatorUp) rows.push_back({a, op, right >= 2});
  }
  // The upload operation needs a real file, so eight bytes of text are written to a temporary
  // path.
  const std::string file = ::testing::TempDir() + "kw_conn_rights.bin";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs("firmware", f);
    std::fclose(f);
  }

  const std::vector<Op> ops = Operations();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.account.user) + " / " + row.op);
    // The dereference assumes every name in the three lists appears in Operations.
    const Op& op = *std::find_if(ops.begin(), ops.end(),
                                 [&](const Op& o) { return std::string_view(o.name) == row.op; });
    StartDevice();  // a fresh device: a reboot or defaults must not reach the next row
    auto conn = Connect(row.account);
    // The device's command count taken before the operation marks where the next command seen will
    // appear.
    const std::size_t before = CommandsSeen();
    EXPECT_EQ(op.run(*conn, file), row.allowed);
    // What the device saw next: the operation's command, or (refused here, nothing went
    // out) the time request sent after it. Reboot, defaults and PTZ have no reply, so
    // wait until the device has read them.
    if (!row.allowed) {
      EXPECT_NE(conn->GetDevTime(), 0.0);
    }
    const uint32_t next = row.allowed ? op.code : cmd::kGetTime;
    EXPECT_TRUE(Dev().WaitFor(
        [&](const sim::SimObservations& o) { return o.commands.size() > before; }, 2s));
    const auto seen = Dev().Observations().commands;
    ASSERT_GT(seen.size(), before);
    EXPECT_EQ(seen[before], next);
    // The connection itself turns away operations above the user's right, so the device never has
    // to refuse any.
    EXPECT_EQ(Dev().Observations().refusedForRight, 0);
  }
  std::remove(file.c_str());
}

TEST_F(ConnTest, AlarmArrivingDuringAnExchangeReachesTheUnitHandler) {
  sim::SimConfig cfg;
  cfg.alarmRoute = sim::AlarmRoute::Command;
  StartDevice(cfg);
  sim::SimFaults faults;
  // Alarms are routed onto the command connection, and with alarmsBeforeReply the device sends one
  // between each request and its reply.
  faults.alarmsBeforeReply = true;  // the alarm goes out between request and reply
  Dev().SetFaults(faults);
  auto conn = Connect();

  // Without a receive thread nobody wants the alarm, but the exchange still finds its reply.
  Dev().PushAlarm(5, 0, 1);
  std::vector<uint8_t> buf(rec::Info(RecordId::NetCfg).size);
  EXPECT_TRUE(conn->GetRecord(RecordId::NetCfg, buf, 0, false));
  EXPECT_EQ(buf, DevRecord(RecordId::NetCfg));

  // With one, the receive thread delivers it once the exchange is over.
  UnitLog log;
  ASSERT_TRUE(conn->StartReceive(kCommandConnMarkers, log.Handlers()));
  Dev().PushAlarm(7, 0, 1);
  EXPECT_NE(conn->GetDevTime(), 0.0);
  ASSERT_TRUE(WaitUntil([&] { return !log.Packets(AlarmLayout::kAlarm).empty(); }));
  const auto alarms = log.Packets(AlarmLayout::kAlarm);
  // Only the second alarm, type 7, reaches the handler, although the device sent two: the one
  // pushed before StartReceive is not delivered later.
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(AlarmPacket::Parse(alarms[0])->type, 7u);
  EXPECT_EQ(Dev().Observations().alarms, 2u);
  std::lock_guard lock(log.mu);
  // The alarm arrives on the receive thread, not on the thread that ran the exchange.
  EXPECT_NE(log.threads.at(0), std::this_thread::get_id());
}

TEST_F(ConnTest, KeepAlivesWaitingInFrontOfTheReplyAreSkipped) {
  sim::SimConfig cfg;
  // Keep-alives are sent every 10 ms on the command connection. Each 60 ms pause lets several pile
  // up unread in front of the next reply, and GetRecord must read past them.
  cfg.keepAliveOnCommand = true;
  cfg.keepAliveMs = 10;
  StartDevice(cfg);
  auto conn = Connect();
  std::vector<uint8_t> buf(rec::Info(RecordId::DevInfo).size);
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(60ms);  // keep-alives pile up unread on the socket
    EXPECT_TRUE(conn->GetRecord(RecordId::DevInfo, buf, 0, false)) << i;
  }
  EXPECT_GT(Dev().Observations().keepAlives, 0u);
}

}  // namespace
}  // namespace kw::fama::test
