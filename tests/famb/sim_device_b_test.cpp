// The simulated family-B device driven by the library's own family-B exchanges: login,
// streams cut by the frame assembler, the parameter connection, alarms, and the fault
// switches as a client meets them.
#include "sim_device_b.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "device_image.h"
#include "famb/c2_alarm_codes.h"
#include "famb/c2_payloads.h"
#include "famb/device_port.h"
#include "famb/frame_assembler.h"
#include "famb/param_link.h"
#include "platform/datetime.h"
#include "stream/le_bytes.h"

namespace kw::sim {
namespace {

using namespace std::chrono_literals;
using famb::ParamCommand;
using famb::ParamDirection;
using famb::StreamKind;

// Bounds both Pump's read loop and every WaitFor poll on the device's observations.
constexpr auto kWait = 10s;

// Each test gets a device started with a default config. Faults are switched on the running device
// with SetFaults, which replaces every switch at once, so a call naming one switch clears the
// rest.
class SimDeviceBTest : public ::testing::Test {
 protected:
  void SetUp() override { StartDevice({}); }

  void StartDevice(SimConfigB cfg) {
    // The pattern and bit rate are forced whatever cfg carries. The 256 kbit/s comes back as the
    // encode block's bit rate, and 352 as the stream width.
    cfg.pattern = {VideoCodec::H264, 352, 288, 25, 25};
    cfg.bitRateKbps = 256;
    dev_ = std::make_unique<SimDeviceB>(std::move(cfg));
    ASSERT_TRUE(dev_->Start()) << dev_->LastError();
    // The parameter port must sit directly above the command port; Link depends on this.
    ASSERT_EQ(dev_->ParamPort(), dev_->Port() + 1);
  }

  // Link is given the command port. The exchange tests reach a peer by passing its port minus one,
  // so ParamLink connects one above the port it is given.
  famb::ParamLink Link(std::string user = "admin", std::string password = "admin") {
    return famb::ParamLink({"127.0.0.1", static_cast<uint16_t>(dev_->Port()), user, password},
                           nullptr);
  }

  // A logged-in command connection; its session number.
  std::optional<uint32_t> LogIn(famb::TCSkt& sock, const char* user = "admin",
                                const char* password = "admin") {
    // A failed connect gives nullopt just as a refused login does, so callers cannot tell the two
    // apart.
    if (sock.OpenWait("127.0.0.1", static_cast<uint16_t>(dev_->Port()), 5000) !=
        platform::ConnectResult::Connected)
      return std::nullopt;
    return famb::Login(sock, user, password);
  }

  // The start of transmission that lets the session's frames flow; the picture size.
  famb::StreamInfo StartTransmission(uint32_t session) {
    // Each call opens a fresh parameter connection. EXPECT is used rather than ASSERT because the
    // helper returns a value.
    auto link = Link();
    EXPECT_TRUE(link.Open());
    return link.StartStreams(session);
  }

  // Reads the stream into the assembler until `frames` frames were cut or the time-out.
  static void Pump(famb::TCSkt& sock, famb::FrameAssembler& fa, uint64_t frames) {
    std::array<uint8_t, 8192> buf{};
    const auto end = std::chrono::steady_clock::now() + kWait;
    // Polling WaitReadable in 200 ms steps lets the loop recheck both the deadline and the frame
    // count. A negative ReadOnce, as on a closed connection, ends the pump early.
    while (fa.Frames() < frames && std::chrono::steady_clock::now() < end) {
      if (!sock.WaitReadable(200)) continue;
      const long n = sock.ReadOnce(buf);
      if (n < 0) break;
      fa.Feed(std::span(buf).first(static_cast<std::size_t>(n)));
    }
  }

  std::unique_ptr<SimDeviceB> dev_;
};

TEST_F(SimDeviceBTest, LoginAnswerIsOneReadOfFiftySixBytesUnlessSplitOrRefused) {
  struct Case {
    const char* user;
    const char* password;
    SimFaultsB faults;
    bool accepted;
  } cases[] = {
      {"admin", "admin", {}, true},
      {"operator", "operator", {}, true},
      {"admin", "wrong", {}, false},
      {"admin", "admin", {.splitLoginAnswer = true}, false},
      {"admin", "admin", {.refuseLogin = true}, false},
  };
  // The expected total is three: both accepted users, plus the split case, which the device counts
  // as accepted even though Login fails. The wrong password and refuseLogin make up loginsRefused
  // == 2.
  int accepted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    dev_->SetFaults(c.faults);
    famb::TCSkt sock;
    const auto session = LogIn(sock, c.user, c.password);
    EXPECT_EQ(session.has_value(), c.accepted);
    // Login took only the first piece of the 56-byte answer, so its last 8 bytes are still waiting
    // on the socket.
    if (c.faults.splitLoginAnswer) {
      // The device did accept; only the answer came in two pieces.
      std::array<uint8_t, 64> rest{};
      EXPECT_TRUE(sock.WaitReadable(5000));
      EXPECT_EQ(sock.ReadOnce(rest), 8);
      ++accepted;
    }
    accepted += session ? 1 : 0;
  }
  EXPECT_TRUE(dev_->WaitFor(
      [&](const auto& o) { return o.loginsAccepted == accepted && o.loginsRefused == 2; }, kWait));
}

TEST_F(SimDeviceBTest, StreamsOpenWithTheSessionAndCarryFramesAKeyFrameFirst) {
  famb::TCSkt cmd, video, audio, stranger;
  const auto session = LogIn(cmd);
  ASSERT_TRUE(session);
  const uint16_t port = static_cast<uint16_t>(dev_->Port());
  for (famb::TCSkt* s : {&video, &audio, &stranger})
    ASSERT_EQ(s->OpenWait("127.0.0.1", port, 5000), platform::ConnectResult::Connected);
  // A session number that no login issued is refused; this is the one opensRefused counted below.
  EXPECT_FALSE(famb::OpenStream(stranger, *session + 1, StreamKind::Video));
  ASSERT_TRUE(famb::OpenStream(video, *session, StreamKind::Video));
  ASSERT_TRUE(famb::OpenStream(audio, *session, StreamKind::Audio));
  // The streams are opened before the start request that lets the session's frames flow.
  EXPECT_EQ(StartTransmission(*session).width, 352);

  std::vector<bool> keys;
  std::vector<std::size_t> audioSizes;
  famb::FrameAssembler fv(StreamKind::Video,
                          [&](std::span<uint8_t>, bool key) { keys.push_back(key); });
  famb::FrameAssembler fa(StreamKind::Audio, [&](std::span<uint8_t> f, bool) {
    audioSizes.push_back(f.size() - famb::FrameAssembler::kRoom);
  });
  // Video is pumped first, and audio frames wait in the socket buffer meanwhile.
  Pump(video, fv, 30);
  Pump(audio, fa, 5);
  ASSERT_GE(keys.size(), 30u);
  EXPECT_TRUE(keys.front());
  // The key-frame count must differ from the total, so at least one non-key frame followed the
  // leading key frame.
  EXPECT_NE(std::count(keys.begin(), keys.end(), true), static_cast<long>(keys.size()))
      << "not every frame is a key frame";
  EXPECT_EQ(fv.BadHeaders(), 0u);
  ASSERT_GE(audioSizes.size(), 5u);
  // Every audio payload is 320 bytes once kRoom is taken off.
  for (std::size_t n : audioSizes) EXPECT_EQ(n, 320u);
  const SimObservationsB o = dev_->Observations();
  EXPECT_EQ(o.videoOpens, 1);
  EXPECT_EQ(o.audioOpens, 1);
  EXPECT_EQ(o.opensRefused, 1);
}

TEST_F(SimDeviceBTest, KeepAlivePtzAndAlarmOnTheCommandConnection) {
  famb::TCSkt cmd;
  ASSERT_TRUE(LogIn(cmd));
  ASSERT_TRUE(famb::SendKeepAlive(cmd));
  ASSERT_TRUE(famb::SendPtzAction(cmd, 11));
  ASSERT_TRUE(
      dev_->WaitFor([](const auto& o) { return o.keepAlives == 1 && o.ptz.size() == 1; }, kWait));
  // arg1 and arg2 are filled in by SendPtzAction itself; they are the same values the exchange
  // test reads from the wire.
  const PtzRequestB ptz = dev_->Observations().ptz[0];
  EXPECT_EQ(ptz.action, 11);
  EXPECT_EQ(ptz.arg1, 5);
  EXPECT_EQ(ptz.arg2, 794);

  ASSERT_EQ(dev_->PushAlarm(4), 1);
  std::array<uint8_t, 1460> read{};
  ASSERT_TRUE(cmd.WaitReadable(5000));
  // The pushed alarm arrives as exactly one 48-byte read on the command connection and parses back
  // to Alm_DigitalInput.
  const long n = cmd.ReadOnce(read);
  ASSERT_EQ(n, 48);
  EXPECT_EQ(famb::ParseAlarmNotification(std::span(read).first(48)), Alm_DigitalInput);
}

// Block 109 is the Encode block. The observation log holds four requests in order: read, write,
// store, short write. Store is sent with the read direction and no payload.
TEST_F(SimDeviceBTest, BlocksReadWriteStoreAndFactoryDefaults) {
  auto link = Link();
  ASSERT_TRUE(link.Open());
  std::vector<uint8_t> encode(120);
  auto r = link.Read(ParamCommand::Encode, encode);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->reply.status, 0);
  EXPECT_EQ(r->reply.length, 120u);
  EXPECT_EQ(encode, dev_->Block(109));
  // Byte 44 holds the bit rate as a little-endian 32-bit number, here StartDevice's 256.
  EXPECT_EQ(stream::LoadLE<int32_t>(encode, 44), 256) << "bit rate";

  std::vector<uint8_t> changed = encode;
  stream::StoreLE<int32_t>(changed, 44, 512);
  std::vector<uint8_t> back(120);
  r = link.Write(ParamCommand::Encode, changed, back);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->reply.status, 0);
  EXPECT_EQ(back, changed) << "the device sends the block back as stored";
  r = link.Command(ParamCommand::Store, ParamDirection::Read);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->reply.length, 0u);

  // A write of the wrong length is refused and changes nothing.
  const std::vector<uint8_t> shortBlock(100, 7);
  // 100 bytes against a 120-byte block gets status 1, and block 109 keeps the 512 written before.
  r = link.Write(ParamCommand::Encode, shortBlock, back);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->reply.status, 1);
  EXPECT_EQ(dev_->Block(109), changed);

  SimObservationsB o = dev_->Observations();
  EXPECT_EQ(o.stores, 1);
  EXPECT_EQ(o.lastWritten[109], changed);
  ASSERT_EQ(o.params.size(), 4u);
  EXPECT_EQ(o.params[1].command, 109);
  // Direction 1 marks the write, and params[3] is the short write with its status 1.
  EXPECT_EQ(o.params[1].direction, 1);
  EXPECT_EQ(o.params[1].length, 120u);
  EXPECT_EQ(o.params[3].status, 1);

  r = link.Command(ParamCommand::FactoryDefaults, ParamDirection::Read);
  ASSERT_TRUE(r);
  // FactoryDefaults brings back the original 256 block, even though the 512 version was stored.
  EXPECT_EQ(dev_->Block(109), encode);
  EXPECT_EQ(dev_->Observations().defaultsRestored, 1);
}

TEST_F(SimDeviceBTest, CredentialsOfTheParameterHeaderAreChecked) {
  // Open succeeds with a wrong password because credentials travel in each request's header. The
  // read then gets status 1, nothing filled, and one authFailure.
  auto link = Link("admin", "nope");
  ASSERT_TRUE(link.Open());
  std::array<uint8_t, 376> net{};
  const auto r = link.Read(ParamCommand::Net, net);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->reply.status, 1);
  EXPECT_EQ(r->filled, 0u);
  EXPECT_EQ(dev_->Observations().authFailures, 1);
}

TEST_F(SimDeviceBTest, StreamInformationStartClockAndColours) {
  famb::TCSkt cmd;
  const auto session = LogIn(cmd);
  ASSERT_TRUE(session);
  const famb::StreamInfo info = StartTransmission(*session);
  EXPECT_EQ(info.width, 352);
  EXPECT_EQ(info.height, 288);
  // startSessions records the session number carried by the start request.
  ASSERT_TRUE(dev_->WaitFor([](const auto& o) { return o.startSessions.size() == 1; }, kWait));
  EXPECT_EQ(dev_->Observations().startSessions[0], *session);

  auto link = Link();
  ASSERT_TRUE(link.Open());
  // The offset is one day ahead. The 60 s windows allow for time passing between setting and
  // reading the clock.
  dev_->SetClockOffset(86400);
  std::array<uint8_t, famb::TC2Time::kSize> clock{};
  auto r = link.Read(ParamCommand::Clock, clock);
  ASSERT_TRUE(r);
  const auto read = famb::TC2Time::Parse(clock);
  ASSERT_TRUE(read);
  const int64_t ahead = DateTimeToSeconds(*read) - LocalNowSeconds();
  EXPECT_GE(ahead, 86400 - 60);
  EXPECT_LE(ahead, 86400 + 60);

  // Setting the clock two hours back, with an empty reply area, leaves the device's offset at
  // about -7200 s.
  const auto set = famb::TC2Time::Build(SecondsToDateTime(LocalNowSeconds() - 7200));
  ASSERT_TRUE(set);
  std::array<uint8_t, 0> none{};
  r = link.Write(ParamCommand::Clock, *set, none);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->reply.status, 0);
  EXPECT_GE(dev_->ClockOffset(), -7200 - 60);
  EXPECT_LE(dev_->ClockOffset(), -7200 + 60);

  std::array<uint8_t, 4> colour{};
  r = link.Read(ParamCommand::Colour, colour, famb::kColourParameter);
  ASSERT_TRUE(r);
  // The colour block defaults to 128 in each of its four bytes. A write lands in block 117, and
  // kColourParameter is recorded with it.
  EXPECT_EQ(colour, (std::array<uint8_t, 4>{128, 128, 128, 128}));
  const std::array<uint8_t, 4> mine{10, 20, 30, 40};
  r = link.Write(ParamCommand::Colour, mine, colour, famb::kColourParameter);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->reply.status, 0);
  EXPECT_EQ(dev_->Block(117), std::vector<uint8_t>(mine.begin(), mine.end()));
  EXPECT_EQ(dev_->Observations().params.back().parameter, famb::kColourParameter);
}

TEST_F(SimDeviceBTest, RebootClosesTheDevicePortConnections) {
  famb::TCSkt cmd;
  ASSERT_TRUE(LogIn(cmd));
  auto link = Link();
  ASSERT_TRUE(link.Open());
  // A Reboot over the parameter connection closes the command connection too: it turns readable
  // and ReadOnce gives -1.
  ASSERT_TRUE(link.Command(ParamCommand::Reboot, ParamDirection::Read));
  std::array<uint8_t, 64> buf{};
  ASSERT_TRUE(cmd.WaitReadable(5000));
  EXPECT_EQ(cmd.ReadOnce(buf), -1) << "the command connection was closed";
  EXPECT_EQ(dev_->Observations().reboots, 1);
}

TEST_F(SimDeviceBTest, RefusedParameterPortAndCutBlockReply) {
  dev_->SetFaults({.refuseParam = true});
  EXPECT_FALSE(Link().Open());
  // Setting only cutBlockReplies also clears refuseParam. One reply is cut, so only the first Read
  // fails; the next connection reads the whole 840-byte Users block, whose first 20 bytes hold the
  // name admin.
  dev_->SetFaults({.cutBlockReplies = 1});
  {
    auto link = Link();
    ASSERT_TRUE(link.Open()) << "the port listens again";
    std::vector<uint8_t> users(840);
    EXPECT_FALSE(link.Read(ParamCommand::Users, users)) << "the reply stops short";
  }
  auto link = Link();
  ASSERT_TRUE(link.Open());
  std::vector<uint8_t> users(840);
  const auto r = link.Read(ParamCommand::Users, users);
  ASSERT_TRUE(r) << "the cut was used up";
  EXPECT_EQ(famb::C2Text(users, 0, 20), "admin");
}

TEST_F(SimDeviceBTest, BadFrameHeadersAreSkippedAndFramesGoOn) {
  famb::TCSkt cmd, video;
  const auto session = LogIn(cmd);
  ASSERT_TRUE(session);
  // Each switch spoils one header. BadHeaders being exactly 2 shows each counts once while frames
  // keep coming.
  dev_->SetFaults({.badFrameMagic = 1, .badFrameLength = 1});
  ASSERT_EQ(video.OpenWait("127.0.0.1", static_cast<uint16_t>(dev_->Port()), 5000),
            platform::ConnectResult::Connected);
  ASSERT_TRUE(famb::OpenStream(video, *session, StreamKind::Video));
  StartTransmission(*session);
  bool firstKey = false;
  famb::FrameAssembler fa(StreamKind::Video, [&](std::span<uint8_t>, bool key) {
    if (!firstKey && key) firstKey = true;
  });
  Pump(video, fa, 10);
  EXPECT_GE(fa.Frames(), 10u);
  EXPECT_EQ(fa.BadHeaders(), 2u);
  EXPECT_TRUE(firstKey);
}

TEST_F(SimDeviceBTest, StalledStreamStaysOpenWithoutFramesAndResumes) {
  famb::TCSkt cmd, video;
  const auto session = LogIn(cmd);
  ASSERT_TRUE(session);
  // A stalled stream sends nothing for 300 ms and counts no video frames. SetFaults({}) lifts the
  // stall, and the same socket carries frames again.
  dev_->SetFaults({.stallStreams = true});
  ASSERT_EQ(video.OpenWait("127.0.0.1", static_cast<uint16_t>(dev_->Port()), 5000),
            platform::ConnectResult::Connected);
  ASSERT_TRUE(famb::OpenStream(video, *session, StreamKind::Video));
  StartTransmission(*session);
  EXPECT_FALSE(video.WaitReadable(300)) << "nothing arrives while the stream is stalled";
  EXPECT_EQ(dev_->Observations().videoFrames, 0u);

  dev_->SetFaults({});
  famb::FrameAssembler fa(StreamKind::Video, [](std::span<uint8_t>, bool) {});
  Pump(video, fa, 3);
  EXPECT_GE(fa.Frames(), 3u) << "the same connection carries frames again";
}

TEST(SimDeviceBSeed, BlockBytesFromJsonAndItsFaults) {
  BlockBytes blocks = SeedBlocks({});
  std::string error;
  // The hex bytes go little-endian into block 109 at offset 24, so 1e000000 reads back as 30.
  ASSERT_TRUE(ApplyBlockSeedJson(
      blocks, R"({"blocks": [{"command": 109, "offset": 24, "hex": "1e000000"}]})", &error))
      << error;
  EXPECT_EQ(stream::LoadLE<int32_t>(blocks[109], 24), 30);
  // Offset 118 with three bytes reaches past the 120-byte block 109. Each bad seed fails and
  // leaves blocks exactly as they were.
  for (const char* bad :
       {R"({"blocks": [{"command": 109, "offset": 118, "hex": "000000"}]})",
        R"({"blocks": [{"command": 999, "hex": "00"}]})", R"({"records": []})", "not json"}) {
    SCOPED_TRACE(bad);
    const BlockBytes before = blocks;
    EXPECT_FALSE(ApplyBlockSeedJson(blocks, bad, &error));
    EXPECT_EQ(blocks, before);
  }

  // A device starts with its seed, or not at all.
  SimConfigB cfg;
  cfg.pattern = {VideoCodec::H264, 352, 288, 25, 25};
  // Seeded bytes replace only their own range: offset 438 turns to 0 while 430 keeps its 704. A
  // seed reaching beyond block 111 makes Start fail with the error text checked below.
  cfg.seedJson = R"({"blocks": [{"command": 111, "offset": 438, "hex": "0000"}]})";
  SimDeviceB seeded(cfg);
  ASSERT_TRUE(seeded.Start()) << seeded.LastError();
  EXPECT_EQ(stream::LoadLE<uint16_t>(seeded.Block(111), 438), 0) << "motion area bottom 0";
  EXPECT_EQ(stream::LoadLE<uint16_t>(seeded.Block(111), 430), 704);
  cfg.seedJson = R"({"blocks": [{"command": 111, "offset": 464, "hex": "00"}]})";
  SimDeviceB refused(cfg);
  EXPECT_FALSE(refused.Start());
  EXPECT_NE(refused.LastError().find("seed: blocks: bytes beyond block 111"), std::string::npos)
      << refused.LastError();
}

}  // namespace
}  // namespace kw::sim
