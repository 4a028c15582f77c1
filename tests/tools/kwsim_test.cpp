// The simulated device, driven over loopback by a bare socket client.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "device_image.h"
#include "fama/records/catalogue.h"
#include "fama/records/config_block.h"
#include "fama/records/records.h"
#include "raw_client.h"
#include "sim_device.h"
#include "sim_fault_flags.h"
#include "test_pattern_source.h"

namespace kw::sim {
namespace {

using namespace std::chrono_literals;
using fama::CmdPacket;
using test::RawClient;
using test::Unit;
using test::WaitUnit;

// Starts a device on the port it chooses. Failures are recorded with EXPECT, so the device is
// returned even then, and the caller's first connect fails.
std::unique_ptr<SimDevice> StartDevice(SimConfig cfg = {}) {
  auto d = std::make_unique<SimDevice>(std::move(cfg));
  EXPECT_TRUE(d->Start()) << d->LastError();
  EXPECT_GT(d->Port(), 0);
  return d;
}

// Reads a fixed-width text field and cuts it at the first NUL; a field with no NUL keeps all width
// bytes. For example, "kwsim" followed by zeros in 20 bytes gives "kwsim". off plus width must lie
// inside b.
std::string Text(std::span<const uint8_t> b, std::size_t off, std::size_t width) {
  std::string s(reinterpret_cast<const char*>(b.data() + off), width);
  return s.substr(0, s.find('\0'));
}

// Each case logs in on a fresh connection. First come the three accounts with their rights, then a
// wrong password, an unknown user and kind 7, which is refused even with correct credentials.
TEST(KwSim, LoginGivesRightsFromTheUserTableAndRefusesOthers) {
  auto dev = StartDevice();
  struct Case {
    const char* user;
    const char* password;
    uint32_t kind;
    int right;  // 0: refused
  } cases[] = {{"admin", "admin", 0, 3}, {"operator", "operator", 1, 2}, {"guest", "guest", 0, 1},
               {"admin", "wrong", 0, 0}, {"nobody", "admin", 0, 0},      {"admin", "admin", 7, 0}};
  // Each accepted login must get a non-zero session that differs from the one accepted just before
  // it.
  uint32_t lastSession = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    auto r = cl.Login(c.user, c.password, c.kind);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Command(), 1001u);
    // A refusal answers with result 0 and session 0, and then the device closes the connection.
    if (c.right == 0) {
      EXPECT_EQ(r->Result(), 0u);
      EXPECT_EQ(r->Session(), 0u);
      EXPECT_TRUE(cl.WaitClosed(1s)) << "a refused login ends the connection";
      continue;
    }
    EXPECT_NE(r->Result(), 0u);
    EXPECT_NE(r->Session(), 0u);
    EXPECT_NE(r->Session(), lastSession);
    lastSession = r->Session();
    // The right from the user table is at reply byte 84.
    EXPECT_EQ(r->U32(84), static_cast<uint32_t>(c.right));
    // DevInfo at 92: one channel, type 11, a firmware date that lets a client take the
    // channel blocks; the first video block (VideoCfg bytes 12..139) has the size.
    auto b = r->Bytes();
    EXPECT_EQ(stream::LoadU32(b, 92 + 160), 1u);
    EXPECT_EQ(stream::LoadU32(b, 92 + 16), 11u);
    // The date is compared as text, which orders correctly because every field of the format has a
    // fixed width.
    EXPECT_GE(Text(b, 92 + 40, 20), "2009.05.12.1007");
    // Byte 272 is the first video block in the reply, with the width at +4 and the height at +8.
    EXPECT_EQ(stream::LoadU32(b, 272 + 4), 352u);
    EXPECT_EQ(stream::LoadU32(b, 272 + 8), 288u);
    EXPECT_EQ(stream::LoadU32(b, 784 + 8), 8000u);  // AudioCfg byte 16: sample rate
  }
  // Totals over the six cases: three accepted and three refused.
  auto obs = dev->Observations();
  EXPECT_EQ(obs.loginsAccepted, 3);
  EXPECT_EQ(obs.loginsRefused, 3);
}

// Two channels, so channel 1 is valid and a channel word of 5 is not.
TEST(KwSim, RecordGetAndSetEchoCarryTheChannelWord) {
  SimConfig cfg;
  cfg.channels = 2;
  auto dev = StartDevice(cfg);
  RawClient cl;
  ASSERT_TRUE(cl.Connect(dev->Port()));
  ASSERT_TRUE(cl.Login("admin", "admin", 0));

  // The channel word goes at byte 24, the start of the record. The reply echoes it with the width
  // at +16 and codec 0 at +24.
  CmdPacket get = cl.Request(1036);
  get.PutU32(24, 1);
  auto r = cl.Exchange(get);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Command(), 1036u);
  EXPECT_EQ(r->U32(24), 1u);
  EXPECT_EQ(r->U32(24 + 16), 352u);
  EXPECT_EQ(r->U32(24 + 24), 0u);  // MPEG-4, what the test picture is encoded with

  // Set AudioCfg of channel 1: the echo is the record as stored, and a get returns it.
  CmdPacket set = cl.Request(1039);
  set.PutBytes(24, r->Slice(24, 48));  // any bytes; the fields matter below
  set.PutU32(24, 1);
  set.PutU32(24 + 4, 1);
  // 16000 differs from the default 8000, so the later gets show which channel the write reached.
  set.PutU32(24 + 16, 16000);
  auto e = cl.Exchange(set);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Command(), 1039u);
  // Result 1 marks an accepted set, and the echo carries the stored channel and rate.
  EXPECT_EQ(e->Result(), 1u);
  EXPECT_EQ(e->U32(24), 1u);
  EXPECT_EQ(e->U32(24 + 16), 16000u);
  // A get for channel 1 returns the new rate, while channel 0 keeps 8000.
  CmdPacket again = cl.Request(1038);
  again.PutU32(24, 1);
  auto g = cl.Exchange(again);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->U32(24 + 16), 16000u);
  CmdPacket other = cl.Request(1038);
  other.PutU32(24, 0);
  auto g0 = cl.Exchange(other);
  ASSERT_TRUE(g0);
  EXPECT_EQ(g0->U32(24 + 16), 8000u) << "channel 0 untouched";

  // A channel the device does not have is refused.
  set.PutU32(24, 5);
  // The same set packet, now for channel 5 on a two-channel device, gets result 0.
  auto bad = cl.Exchange(set);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->Result(), 0u);

  auto obs = dev->Observations();
  // Only sets are observed, not gets: the channel 1 write accepted, then the channel 5 one
  // refused.
  ASSERT_EQ(obs.sets.size(), 2u);
  EXPECT_EQ(obs.sets[0].code, 1039u);
  EXPECT_EQ(obs.sets[0].channel, 1);
  EXPECT_TRUE(obs.sets[0].accepted);
  EXPECT_FALSE(obs.sets[1].accepted);

  // RecCfg keeps its channel at offset 8, behind eight reserved bytes.
  CmdPacket recGet = cl.Request(1034);
  // The get carries the channel at byte 24, but RecCfg's channel field in the reply is at +8. The
  // set writes the channel at +8 and 7 at +12.
  recGet.PutU32(24, 1);
  auto before = cl.Exchange(recGet);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->U32(24 + 8), 1u);
  CmdPacket recSet = cl.Request(1035);
  recSet.PutU32(24 + 8, 1);
  recSet.PutU32(24 + 12, 7);
  auto recEcho = cl.Exchange(recSet);
  ASSERT_TRUE(recEcho);
  EXPECT_EQ(recEcho->Result(), 1u);
  auto after = cl.Exchange(recGet);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->U32(24 + 12), 7u) << "the set reached channel 1";
  // The same get packet, asked again for channel 0, must show 0 at +12.
  recGet.PutU32(24, 0);
  auto ch0 = cl.Exchange(recGet);
  ASSERT_TRUE(ch0);
  EXPECT_EQ(ch0->U32(24 + 12), 0u) << "channel 0 untouched";
}

TEST(KwSim, WritesOfUsersWithoutRightsAreRefused) {
  auto dev = StartDevice();
  // The position of DevInfo's name field, 60 bytes into the record, in the device's image.
  const std::size_t nameAt = rec::ImageOffset(rec::RecordId::DevInfo) + 60;
  // guest and operator log in with rights 1 and 2; both must be refused the writes.
  for (const char* user : {"guest", "operator"}) {
    SCOPED_TRACE(user);
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    ASSERT_TRUE(cl.Login(user, user, 0));
    auto info = cl.Exchange(cl.Request(1028));
    ASSERT_TRUE(info);
    CmdPacket set = cl.Request(1029);
    // The set starts from the 180-byte record returned by request 1028 and only changes the name
    // to "renamed".
    set.PutBytes(24, info->Slice(24, 180));
    const std::string name = "renamed";
    set.PutBytes(24 + 60, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    auto e = cl.Exchange(set);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Result(), 0u);
    // After the refusal, both the echo and the device's image still hold "kwsim".
    EXPECT_EQ(Text(e->Bytes(), 24 + 60, 20), "kwsim") << "the echo is the record as held";
    EXPECT_EQ(Text(dev->Image(), nameAt, 20), "kwsim");

    // Setting the time, with the value at byte 20, is refused as well.
    CmdPacket time = cl.Request(1027);
    time.PutU32(20, 1000000);
    auto t = cl.Exchange(time);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Result(), 0u);
  }
  // The guest may not reboot either; the operator may.
  {
    // The guest's reboot request is ignored: the connection stays open for 300 ms and no reboot is
    // counted.
    RawClient guest;
    ASSERT_TRUE(guest.Connect(dev->Port()));
    ASSERT_TRUE(guest.Login("guest", "guest", 0));
    ASSERT_TRUE(guest.Send(guest.Request(1047)));
    EXPECT_FALSE(guest.WaitClosed(300ms));
  }
  EXPECT_EQ(dev->Observations().reboots, 0);
  // Two users each refused two writes, plus the guest's reboot, make at least 5 refusals for
  // rights.
  EXPECT_GE(dev->Observations().refusedForRight, 5);
  // Only the two DevInfo sets are observed; the time sets are not among them, and the first set
  // was refused.
  EXPECT_TRUE(dev->Observations().sets.size() == 2 && !dev->Observations().sets[0].accepted);
}

TEST(KwSim, AdministratorSetsTimeAndRebootDropsEveryConnection) {
  auto dev = StartDevice();
  RawClient admin, watcher;
  ASSERT_TRUE(admin.Connect(dev->Port()));
  ASSERT_TRUE(watcher.Connect(dev->Port()));
  ASSERT_TRUE(admin.Login("admin", "admin", 0));
  ASSERT_TRUE(watcher.Login("guest", "guest", 1));

  // The time is written at byte 20 in seconds, and the get must read it back within 2 s.
  CmdPacket set = admin.Request(1027);
  set.PutU32(20, 1262304000);  // 2010-01-01 00:00
  auto s = admin.Exchange(set);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Result(), 1u);
  auto g = admin.Exchange(admin.Request(1026));
  ASSERT_TRUE(g);
  EXPECT_NEAR(static_cast<double>(g->U32(20)), 1262304000.0, 2.0);

  // Device state lists both connections as logged-in user connections.
  auto st = admin.Exchange(admin.Request(1053));
  ASSERT_TRUE(st);
  // The connection count at +48 is 2. The entries at +62 and +74 are both 1 because both
  // connections are logged in.
  EXPECT_EQ(st->U32(24 + 48), 2u);
  EXPECT_EQ(st->U8(24 + 62), 1);
  EXPECT_EQ(st->U8(24 + 74), 1);

  // The administrator's reboot closes the guest watcher's connection as well; afterwards the
  // device takes new logins.
  ASSERT_TRUE(admin.Send(admin.Request(1047)));
  EXPECT_TRUE(admin.WaitClosed(2s));
  EXPECT_TRUE(watcher.WaitClosed(2s));
  EXPECT_EQ(dev->Observations().reboots, 1);
  RawClient after;
  ASSERT_TRUE(after.Connect(dev->Port()));
  EXPECT_TRUE(after.Login("admin", "admin", 0)) << "the device accepts logins again";
}

TEST(KwSim, DeviceStateCountsConnectionsThatAreNotLoggedIn) {
  auto dev = StartDevice();
  RawClient idle, admin;
  ASSERT_TRUE(idle.Connect(dev->Port()));
  ASSERT_TRUE(admin.Connect(dev->Port()));
  // Waiting until the device counts both connections makes sure the idle one is known before the
  // state request.
  ASSERT_TRUE(dev->WaitFor([](const SimObservations& o) { return o.connectionsNow == 2; }, 2s));
  ASSERT_TRUE(admin.Login("admin", "admin", 0));
  auto st = admin.Exchange(admin.Request(1053));
  ASSERT_TRUE(st);
  ASSERT_EQ(st->U32(24 + 48), 2u);
  // There are two entries, but only the logged-in connection is marked active.
  EXPECT_EQ(st->U8(24 + 62) + st->U8(24 + 74), 1) << "one entry active, one not";
}

// A connection that never logs in holds a place only until the login time-out, so it
// cannot keep a real client out; a stalled device hangs up on nobody.
TEST(KwSim, SilentConnectionGivesUpItsPlaceAfterTheLoginTimeout) {
  // One place and a 300 ms time-out. The second connection is turned away while the idle one holds
  // the place, and then the idle one is closed when its time runs out.
  SimConfig cfg;
  cfg.maxConnections = 1;
  cfg.loginTimeoutMs = 300;
  auto dev = StartDevice(cfg);
  RawClient idle, turnedAway;
  ASSERT_TRUE(idle.Connect(dev->Port()));
  ASSERT_TRUE(dev->WaitFor([](const SimObservations& o) { return o.connectionsNow == 1; }, 2s));
  ASSERT_TRUE(turnedAway.Connect(dev->Port()));
  EXPECT_TRUE(turnedAway.WaitClosed(5s)) << "the only place is taken";
  EXPECT_TRUE(idle.WaitClosed(10s));
  // The place must be free again before the next client, whose login keeps it past the time-out.
  ASSERT_TRUE(dev->WaitFor([](const SimObservations& o) { return o.connectionsNow == 0; }, 5s));
  EXPECT_EQ(dev->Observations().loginTimeouts, 1);

  {
    RawClient client;
    ASSERT_TRUE(client.Connect(dev->Port()));
    ASSERT_TRUE(client.Login("admin", "admin", 0));
    std::this_thread::sleep_for(600ms);  // twice the time-out
    EXPECT_TRUE(client.Exchange(client.Request(1028))) << "a logged-in connection stays";
  }

  // Stalled, the device keeps even a silent connection; once it answers again, it closes it.
  ASSERT_TRUE(dev->WaitFor([](const SimObservations& o) { return o.connectionsNow == 0; }, 5s));
  SimFaults stalled;
  stalled.stall = true;
  dev->SetFaults(stalled);
  RawClient silent;
  ASSERT_TRUE(silent.Connect(dev->Port()));
  // While stalled, the 300 ms time-out does not close the connection within a second.
  EXPECT_FALSE(silent.WaitClosed(1s));
  dev->SetFaults({});
  EXPECT_TRUE(silent.WaitClosed(10s));
  // The second time-out is the silent connection, closed after the stall ended.
  EXPECT_EQ(dev->Observations().loginTimeouts, 2);
}

// The block has the length of its layout and loads into the library's image.
TEST(KwSim, ConfigurationBlockHasTheLengthOfItsLayout) {
  // One channel with the default block gives 5216 bytes, four channels give 4140, and an explicit
  // 3048 with one channel keeps 3048. devInfoAt and videoAt are the record offsets in each layout,
  // 200 bytes later in the 5216 one.
  struct Case {
    int channels;
    uint32_t block;  // 0: the default
    uint32_t length;
    std::size_t devInfoAt;
    std::size_t videoAt;
  } cases[] = {{1, 0, 5216, 572, 2876}, {4, 0, 4140, 372, 2676}, {1, 3048, 3048, 372, 2676}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SimConfig cfg;
    cfg.channels = c.channels;
    cfg.blockLength = c.block;
    // The seed names the device, titles channel 0's video record and, through its channel field,
    // channel 3's.
    cfg.seedJson = R"({"DevInfo": {"name": "roundtrip"},
                       "VideoCfg": [{"title": "first"}, {"channel": 3, "title": "fourth"}]})";
    auto dev = StartDevice(cfg);
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    ASSERT_TRUE(cl.Login("admin", "admin", 0));
    // The configuration block arrives as one unit with its own marker, read directly and not
    // through Exchange.
    ASSERT_TRUE(cl.Send(cl.Request(1081)));
    auto u = cl.ReadUnit(2s);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->marker, fama::kMarkerCfgImage);
    ASSERT_EQ(u->Length(), c.length);
    // The block follows the unit's 8-byte header.
    std::span<const uint8_t> block(u->bytes.data() + 8, c.length);
    EXPECT_EQ(stream::LoadU32(block, c.devInfoAt + 160), static_cast<uint32_t>(c.channels));
    EXPECT_EQ(Text(block, c.devInfoAt, 12), "KWSIM");
    // Only the 4140 layout carries four video records here; the other two carry one.
    const std::size_t n = c.length == 4140 ? 4 : 1;
    for (std::size_t ch = 0; ch < n; ++ch) {
      // Video records are 148 bytes apart, each starting with its channel and holding the width at
      // +16.
      EXPECT_EQ(stream::LoadU32(block, c.videoAt + 148 * ch), ch);
      EXPECT_EQ(stream::LoadU32(block, c.videoAt + 148 * ch + 16), 352u);
    }
    // The audio records follow the video records.
    EXPECT_EQ(stream::LoadU32(block, c.videoAt + 148 * n + 16), 8000u);

    // The library loads the block into its image: seeded fields arrive, and every record
    // the block carries matches what a get returns.
    std::vector<uint8_t> image(kCfgImageSize, 0);
    ASSERT_TRUE(rec::ApplyConfigBlock(u->bytes, image));
    // Gives a record's bytes in the image, at its offset for the channel and with its size.
    auto slot = [&](rec::RecordId id, int chl = 0) {
      return std::span<const uint8_t>(image).subspan(rec::ImageOffset(id, chl), rec::Info(id).size);
    };
    EXPECT_EQ(rec::ToJson(rec::RecordId::DevInfo, slot(rec::RecordId::DevInfo))["name"],
              "roundtrip");
    EXPECT_EQ(rec::ToJson(rec::RecordId::VideoCfg, slot(rec::RecordId::VideoCfg))["title"],
              "first");
    if (c.channels == 4) {
      auto v3 = rec::ToJson(rec::RecordId::VideoCfg, slot(rec::RecordId::VideoCfg, 3));
      EXPECT_EQ(v3["title"], "fourth");
      EXPECT_EQ(v3["channel"], 3);
    }
    // For each record, one get per channel it holds (one if not per-channel) must return exactly
    // the bytes the block put into the image.
    for (rec::RecordId id : {rec::RecordId::NetCfg, rec::RecordId::UserCfg, rec::RecordId::VideoCfg,
                             rec::RecordId::AudioCfg}) {
      const rec::RecordInfo& r = rec::Info(id);
      for (int ch = 0; ch < (r.perChannel ? static_cast<int>(n) : 1); ++ch) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(ch));
        CmdPacket get = cl.Request(r.getCode);
        get.PutU32(24, static_cast<uint32_t>(ch));
        auto got = cl.Exchange(get);
        ASSERT_TRUE(got);
        auto held = got->Slice(24, r.size);
        EXPECT_TRUE(std::equal(held.begin(), held.end(), slot(id, ch).begin()));
      }
    }
  }
}

// Decodes one frame's payload with FFmpeg; true when it gives a picture of the given size.
bool DecodesTo(std::span<const uint8_t> payload, int w, int h, AVCodecID id = AV_CODEC_ID_MPEG4) {
  // Opens a decoder for id, copies the payload into a new packet, sends it and then an end of
  // stream, and takes one frame. Any failed step leaves ok false, and the frees below run on every
  // path.
  const AVCodec* codec = avcodec_find_decoder(id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = false;
  if (ctx && pkt && frame && avcodec_open2(ctx, codec, nullptr) == 0 &&
      av_new_packet(pkt, static_cast<int>(payload.size())) == 0) {
    std::copy(payload.begin(), payload.end(), pkt->data);
    if (avcodec_send_packet(ctx, pkt) == 0) {
      // Sending the end of stream lets a decoder that holds frames back give out this one.
      avcodec_send_packet(ctx, nullptr);
      ok = avcodec_receive_frame(ctx, frame) == 0 && frame->width == w && frame->height == h;
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return ok;
}

// What Collect saw: video and audio units kept whole, a count of heartbeats, and the command word
// of each command unit.
struct StreamSummary {
  std::vector<Unit> video, audio;
  int heartbeats = 0;
  std::vector<uint32_t> commands;
};

// Reads units until span has passed. Each read waits at most 200 ms, so the end is checked often,
// and an empty read just loops. Units with other markers are dropped.
StreamSummary Collect(RawClient& cl, std::chrono::milliseconds span) {
  StreamSummary s;
  auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    auto u = cl.ReadUnit(200ms);
    if (!u) continue;
    if (u->marker == stream::kMarkerVideo) s.video.push_back(*u);
    if (u->marker == stream::kMarkerAudio) s.audio.push_back(*u);
    if (u->marker == fama::kMarkerHeartbeat) ++s.heartbeats;
    // The command word is at byte 12 of a command unit.
    if (u->marker == fama::kMarkerCmd) s.commands.push_back(stream::LoadU32(u->bytes, 12));
  }
  return s;
}

// Sends a play request without waiting for an answer. The video mask goes at byte 24, audio at 28
// and sub-stream at 36, with bit n for channel n.
void Play(RawClient& cl, uint32_t video, uint32_t audio, uint32_t subVideo = 0) {
  CmdPacket play = fama::CmdPacket::Request(1002, cl.Session(), false);
  play.PutU32(24, video);
  play.PutU32(28, audio);
  play.PutU32(36, subVideo);
  ASSERT_TRUE(cl.Send(play));
}

TEST(KwSim, PlayStreamsKeyedVideoAndPcmAudioInRealTime) {
  SimConfig cfg;
  cfg.channels = 2;
  // A key frame every 5 frames, so a one-second collection holds several.
  cfg.pattern.gop = 5;
  auto dev = StartDevice(cfg);
  RawClient cl;
  ASSERT_TRUE(cl.Connect(dev->Port()));
  ASSERT_TRUE(cl.Login("guest", "guest", 1));
  // Video of channel 1 only (0b10) and audio of channel 0 only (0b01).
  Play(cl, 0b10, 0b01);
  const auto start = std::chrono::steady_clock::now();
  StreamSummary s = Collect(cl, 1000ms);
  const auto took = std::chrono::steady_clock::now() - start;

  // 25 frames a second: about 25 in one second, not a burst of hundreds.
  EXPECT_GE(s.video.size(), 15u);
  EXPECT_LE(s.video.size(), 35u);
  ASSERT_FALSE(s.video.empty());
  uint64_t last = 0;
  int keys = 0;
  for (std::size_t i = 0; i < s.video.size(); ++i) {
    const auto& b = s.video[i].bytes;
    EXPECT_EQ(b[16], 1) << "only channel 1 was asked for";
    EXPECT_EQ(stream::LoadU32(b, 4), b.size() - 8) << "Len = 16 + payload";
    uint64_t t = stream::LoadU64(b, 8);
    if (i > 0) {
      EXPECT_GT(t, last);
      // 40000 µs is one frame at 25 frames a second.
      EXPECT_NEAR(static_cast<double>(t - last), 40000.0, 1.0);
    }
    last = t;
    keys += b[17] ? 1 : 0;
    EXPECT_EQ(b[17] != 0, i % 5 == 0) << "a key frame every 5 frames, the first one too";
  }
  // About 25 frames with a key every 5 give about five keys; 3 leaves room for timing.
  EXPECT_GE(keys, 3);
  std::span<const uint8_t> first(s.video[0].bytes);
  // The payload starts at byte 24, behind the unit and frame header.
  EXPECT_TRUE(DecodesTo(first.subspan(24), 352, 288)) << "the first key frame decodes alone";
  // Frame time is the device's local wall clock.
  const double nowUs = static_cast<double>(LocalNowSeconds()) * 1e6;
  EXPECT_NEAR(static_cast<double>(stream::LoadU64(first, 8)), nowUs, 5e6);

  ASSERT_GE(s.audio.size(), 8u);  // 64 ms blocks
  for (const Unit& a : s.audio) {
    // Each audio unit is a 24-byte header plus 1024 bytes of PCM, on channel 0 as the mask asked.
    EXPECT_EQ(a.bytes.size(), 24u + 1024u);
    EXPECT_EQ(a.bytes[16], 0);
  }
  // Collect runs one second plus at most one 200 ms read, so 2 s shows that no read hung.
  EXPECT_LT(took, 2s);
  // One play request gives one observed play.
  EXPECT_EQ(dev->Observations().plays.size(), 1u);
}

// Which stream each of two channels carries for the masks of a play: the main stream
// (MPEG-4 352x288), the sub-stream (Motion JPEG 176x144 here) or none.
TEST(KwSim, SubMaskSendsTheSubStreamAndWinsOverTheVideoMask) {
  SimConfig cfg;
  cfg.channels = 2;
  // The sub-stream: Motion JPEG at 176x144, 25 frames a second.
  cfg.subPattern = {VideoCodec::Mjpeg, 176, 144, 25, 25};
  auto dev = StartDevice(cfg);
  ASSERT_TRUE(dev->HasSubStream());
  struct Case {
    uint32_t video, sub;
    const char* streams;  // channel 0, channel 1: 'm' main, 's' sub, '-' nothing
  } cases[] = {{0b01, 0b00, "m-"}, {0b00, 0b01, "s-"}, {0b01, 0b01, "s-"}, {0b11, 0b10, "ms"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("video ") + std::to_string(c.video) + " sub " + std::to_string(c.sub));
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    ASSERT_TRUE(cl.Login("admin", "admin", 1));
    // The counter is read before each play because all the cases share the device and its count.
    const uint64_t subBefore = dev->Observations().subVideoFrames;
    Play(cl, c.video, 0, c.sub);
    const StreamSummary s = Collect(cl, 600ms);
    for (int chl = 0; chl < 2; ++chl) {
      SCOPED_TRACE("channel " + std::to_string(chl));
      std::vector<const Unit*> units;
      // Byte 16 of a video unit is its channel.
      for (const Unit& u : s.video)
        if (u.bytes[16] == chl) units.push_back(&u);
      const char want = c.streams[chl];
      if (want == '-') {
        EXPECT_TRUE(units.empty());
        continue;
      }
      // 600 ms at 25 frames a second gives about 15 frames, and at least 5 are required.
      ASSERT_GE(units.size(), 5u);
      const auto first = std::span<const uint8_t>(units[0]->bytes);
      EXPECT_NE(first[17], 0) << "each stream starts with a key frame";
      if (want == 'm')
        EXPECT_TRUE(DecodesTo(first.subspan(24), 352, 288, AV_CODEC_ID_MPEG4));
      else
        EXPECT_TRUE(DecodesTo(first.subspan(24), 176, 144, AV_CODEC_ID_MJPEG));
    }
    const bool anySub = std::string_view(c.streams).find('s') != std::string_view::npos;
    // The sub-stream frame count may rise only in the cases that select a sub-stream.
    EXPECT_EQ(dev->Observations().subVideoFrames > subBefore, anySub);
  }
}

TEST(KwSim, DeviceRecordsAnnounceTheSubStream) {
  // has says whether a sub-stream exists; resolution is the value expected in VideoCfg byte 129.
  struct Case {
    const char* name;
    VideoFormat sub;
    int kbps;
    bool has;        // the device has a sub-stream
    int resolution;  // TStandardEx value announced
  } cases[] = {
      {"default", SimConfig{}.subPattern, SimConfig{}.subBitRateKbps, true, 3},
      {"640x360 MPEG-4", {VideoCodec::Mpeg4, 640, 360, 15, 15}, 300, true, 15},  // V640x480
      {"a size the encoder refuses", {VideoCodec::Mpeg4, 8, 8, 25, 25}, 1024, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The default sub-stream is H.264 (per kwsim's help), so that case is skipped where libx264 is
    // missing.
    if (c.sub.codec == VideoCodec::H264 && !avcodec_find_encoder_by_name("libx264")) continue;
    SimConfig cfg;
    cfg.subPattern = c.sub;
    cfg.subBitRateKbps = c.kbps;
    auto dev = StartDevice(cfg);
    EXPECT_EQ(dev->HasSubStream(), c.has);
    const std::vector<uint8_t> image = dev->Image();
    auto info = std::span<const uint8_t>(image).subspan(rec::ImageOffset(rec::RecordId::DevInfo));
    auto video = std::span<const uint8_t>(image).subspan(rec::ImageOffset(rec::RecordId::VideoCfg));
    // DevInfo byte 171 marks a sub-stream.
    EXPECT_EQ(info[171], c.has ? 1 : 0);
    // The codec mask at DevInfo byte 124 has one bit per codec, each numbered by its VideoCodec
    // value.
    const uint32_t codecs = stream::LoadU32(info, 124);
    EXPECT_TRUE(codecs & 1u) << "the main stream's MPEG-4";
    if (!c.has) {
      EXPECT_EQ(video[128], 0) << "without a sub-stream the field holds the main codec";
      continue;
    }
    EXPECT_TRUE(codecs >> static_cast<int>(c.sub.codec) & 1u);
    // VideoCfg bytes 128 to 131 hold the sub-stream's codec, resolution value, frame rate and
    // bit-rate mode. Byte 132 holds the rate in bits, e.g. 300 kbps as 307200.
    EXPECT_EQ(video[128], static_cast<int>(c.sub.codec));
    EXPECT_EQ(video[129], c.resolution);
    EXPECT_EQ(video[130], c.sub.fps);
    EXPECT_EQ(video[131], 0) << "constant bit rate";
    EXPECT_EQ(stream::LoadU32(video, 132), static_cast<uint32_t>(c.kbps) * 1024);
    EXPECT_EQ(stream::LoadU32(video, 16), 352u) << "the main stream's fields stay";
  }

  // A sub clip path that cannot be read makes Start fail with an error about the sub-stream.
  SimConfig badClip;
  badClip.subClipPath = "/nonexistent/sub.mp4";
  SimDevice d(badClip);
  EXPECT_FALSE(d.Start()) << "a sub clip that cannot be read stops the start";
  EXPECT_NE(d.LastError().find("sub-stream"), std::string::npos) << d.LastError();
}

TEST(KwSim, SubStreamResolutionIsTheNearestStandardSizeThatHoldsThePicture) {
  struct Case {
    int w, h, value;
  } cases[] = {{704, 576, 3},   {352, 288, 5},  {640, 360, 15},
               {1280, 720, 18}, {100, 100, 13}, {4000, 3000, 30}};
  // Each size must map to its value, including a small 100x100 and a 4000x3000 beyond the common
  // sizes.
  for (const Case& c : cases) EXPECT_EQ(NearestStandardEx(c.w, c.h), c.value) << c.w << "x" << c.h;
}

TEST(KwSim, HeartbeatsAndKeepAlivesArriveUntilSwitchedOff) {
  SimConfig cfg;
  // Heartbeats come every 100 ms and keep-alives every 150 ms, so 700 ms brings several heartbeats
  // and both command words, 1051 and 2010.
  cfg.heartbeatMs = 100;
  cfg.keepAliveMs = 150;
  auto dev = StartDevice(cfg);
  RawClient cl;
  ASSERT_TRUE(cl.Connect(dev->Port()));
  ASSERT_TRUE(cl.Login("admin", "admin", 1));
  StreamSummary s = Collect(cl, 700ms);
  EXPECT_GE(s.heartbeats, 3);
  EXPECT_NE(std::find(s.commands.begin(), s.commands.end(), 1051u), s.commands.end());
  EXPECT_NE(std::find(s.commands.begin(), s.commands.end(), 2010u), s.commands.end());

  SimFaults f;
  f.stopKeepAlive = true;
  // With keep-alives off, 200 ms drains what was already sent; the next 500 ms must bring neither
  // heartbeats nor commands.
  dev->SetFaults(f);
  Collect(cl, 200ms);  // whatever was on the way
  StreamSummary quiet = Collect(cl, 500ms);
  EXPECT_EQ(quiet.heartbeats, 0);
  EXPECT_TRUE(quiet.commands.empty());
}

TEST(KwSim, PushedAlarmReachesTheStreamConnection) {
  auto dev = StartDevice();
  // cmd logs in with kind 0 and av with kind 1; the pushed alarm must reach only av.
  RawClient cmd, av;
  ASSERT_TRUE(cmd.Connect(dev->Port()));
  ASSERT_TRUE(av.Connect(dev->Port()));
  ASSERT_TRUE(cmd.Login("admin", "admin", 0));
  ASSERT_TRUE(av.Login("admin", "admin", 1));
  // The unit should carry 2 at byte 24, the local time in seconds at 28, 0 at 32 and 1 at 56.
  dev->PushAlarm(2, 0, 1);
  auto u = WaitUnit(av, fama::kMarkerCmd, 1020, 2s);
  ASSERT_TRUE(u);
  EXPECT_EQ(stream::LoadU32(u->bytes, 24), 2u);
  EXPECT_NEAR(static_cast<double>(stream::LoadU32(u->bytes, 28)),
              static_cast<double>(LocalNowSeconds()), 3);
  EXPECT_EQ(stream::LoadU32(u->bytes, 32), 0u);
  EXPECT_EQ(stream::LoadU32(u->bytes, 56), 1u);
  EXPECT_FALSE(cmd.ReadPacket(200ms)) << "the command connection stays quiet";

  // Clearing on the device's side is acknowledged.
  CmdPacket clear = cmd.Request(1021);
  // The clear names channel 0 at byte 32; it is answered with 1 and recorded.
  clear.PutU32(32, 0);
  auto r = cmd.Exchange(clear);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Result(), 1u);
  EXPECT_EQ(dev->Observations().clearedAlarms, std::vector<int>{0});
}

TEST(KwSim, UploadIsStoredWithItsBlocksAndDestination) {
  auto dev = StartDevice();
  RawClient cl;
  ASSERT_TRUE(cl.Connect(dev->Port()));
  ASSERT_TRUE(cl.Login("admin", "admin", 0));
  // 20000 bytes of i * 7 modulo 256, a pattern that shows any byte out of place.
  std::vector<uint8_t> file(20000);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);

  // The start request: kind at 24, size at 28, local name at 32 and remote path at 296.
  CmdPacket start = cl.Request(1013);
  start.PutU32(24, 1);
  start.PutU32(28, static_cast<uint32_t>(file.size()));
  const std::string local = "pelco.ptz", remote = "/mnt/mtd/pelco.ptz";
  start.PutBytes(32, std::span(reinterpret_cast<const uint8_t*>(local.data()), local.size()));
  start.PutBytes(296, std::span(reinterpret_cast<const uint8_t*>(remote.data()), remote.size()));
  auto r = cl.Exchange(start);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Result(), 1u);
  // Blocks of at most 8192 bytes: 8192, 8192 and 20000 - 16384 = 3616.
  for (std::size_t at = 0; at < file.size(); at += 8192) {
    std::size_t n = std::min<std::size_t>(8192, file.size() - at);
    ASSERT_TRUE(cl.Send(fama::BuildUnit(fama::kMarkerUpload, std::span(file).subspan(at, n))));
  }
  // The end packet is the start's answer with the command word at byte 12 changed to 1014; the
  // rest of its header is kept.
  CmdPacket end = *r;
  end.PutU32(12, 1014);
  ASSERT_TRUE(cl.Send(end));
  // No answer is read, so the test waits for the device to mark the upload ended.
  ASSERT_TRUE(dev->WaitFor(
      [](const SimObservations& o) { return !o.uploads.empty() && o.uploads[0].ended; }, 2s));
  const UploadObservation u = dev->Observations().uploads[0];
  EXPECT_EQ(u.kind, 1u);
  EXPECT_EQ(u.remotePath, remote);
  EXPECT_EQ(u.localName, local);
  EXPECT_EQ(u.blockSizes, (std::vector<uint32_t>{8192, 8192, 3616}));
  EXPECT_EQ(u.data, file);

  // Serial data is recorded as sent.
  std::vector<uint8_t> serial(100);
  for (std::size_t i = 0; i < serial.size(); ++i) serial[i] = static_cast<uint8_t>(0xF0 ^ i);
  // The serial bytes go at byte 28 and their count, 100, at byte 128.
  CmdPacket s = cl.Request(1018);
  s.PutBytes(28, serial);
  s.PutU32(128, 100);
  ASSERT_TRUE(cl.Send(s));
  ASSERT_TRUE(dev->WaitFor([&](const SimObservations& o) { return o.lastSerial == serial; }, 2s));
}

TEST(KwSim, GuestUploadIsRefusedAndBlocksWithoutUploadAreNotStored) {
  auto dev = StartDevice();
  RawClient cl;
  ASSERT_TRUE(cl.Connect(dev->Port()));
  ASSERT_TRUE(cl.Login("guest", "guest", 0));
  // The guest's start is refused, but an upload block is sent anyway; the device counts it as a
  // bad unit and stores nothing.
  CmdPacket start = cl.Request(1013);
  start.PutU32(24, 2);
  start.PutU32(28, 10);
  start.PutBytes(296, std::span(reinterpret_cast<const uint8_t*>("/img.bin"), 8));
  auto r = cl.Exchange(start);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Result(), 0u);
  std::vector<uint8_t> data(10, 1);
  ASSERT_TRUE(cl.Send(fama::BuildUnit(fama::kMarkerUpload, data)));
  ASSERT_TRUE(dev->WaitFor([](const SimObservations& o) { return o.badUnits == 1; }, 2s));
  EXPECT_TRUE(dev->Observations().uploads.empty());
}

TEST(KwSim, MalformedClientUnitsAndForeignSessionsCloseTheConnection) {
  auto dev = StartDevice();
  {
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    ASSERT_TRUE(cl.Login("admin", "admin", 0));
    // The connection is closed at a block too long for the device.
    std::vector<uint8_t> body(9000, 0);  // longer than an upload block may be
    ASSERT_TRUE(cl.Send(fama::BuildUnit(fama::kMarkerUpload, body)));
    EXPECT_TRUE(cl.WaitClosed(2s));
  }
  {
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    ASSERT_TRUE(cl.Login("admin", "admin", 0));
    // A session one off the login's own is foreign and closes the connection.
    ASSERT_TRUE(cl.Send(fama::CmdPacket::Request(1028, cl.Session() + 1)));
    EXPECT_TRUE(cl.WaitClosed(2s));
  }
  // One bad unit and one bad session, each from its own connection.
  auto o = dev->Observations();
  EXPECT_EQ(o.badUnits, 1);
  EXPECT_EQ(o.badSessions, 1);
}

TEST(KwSim, FaultSwitches) {
  auto dev = StartDevice();
  SimFaults f;

  // Each block sets one switch, connects anew and checks the device's behaviour. f is reset
  // between blocks, so only that switch is on.
  f.refuseLogin = true;
  dev->SetFaults(f);
  {
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    auto r = cl.Login("admin", "admin", 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Result(), 0u);
  }

  f = SimFaults{};
  f.stall = true;
  dev->SetFaults(f);
  {
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    // A raw login request with session 0 gets no answer, and the connection stays open.
    auto p = fama::CmdPacket::Request(1001, 0);
    ASSERT_TRUE(cl.Send(p));
    EXPECT_FALSE(cl.ReadUnit(400ms)) << "a stalled device answers nothing";
    EXPECT_FALSE(cl.WaitClosed(100ms)) << "and keeps the connection";
  }

  f = SimFaults{};
  // With one unit allowed, the login reply is the last thing sent before the close.
  f.dropAfterUnits = 1;
  dev->SetFaults(f);
  {
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    ASSERT_TRUE(cl.Login("admin", "admin", 0));
    EXPECT_TRUE(cl.WaitClosed(1s)) << "dropped after the login reply";
  }

  f = SimFaults{};
  f.truncateConfigBlock = true;
  dev->SetFaults(f);
  {
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    ASSERT_TRUE(cl.Login("admin", "admin", 0));
    ASSERT_TRUE(cl.Send(cl.Request(1081)));
    // The header announces all 5216 bytes, but only 2608 of them, half, follow.
    std::vector<uint8_t> head(8), half(2608), more(1);
    ASSERT_TRUE(cl.Read(head, 1s));
    EXPECT_EQ(stream::LoadU32(head, 4), 5216u);
    EXPECT_TRUE(cl.Read(half, 1s));
    EXPECT_FALSE(cl.Read(more, 300ms)) << "the rest never comes";
  }

  // One unit with an unknown marker, then one video unit of 600000 bytes, then normal frames.
  f = SimFaults{};
  f.unknownMarkerUnits = 1;
  f.oversizedUnits = 1;
  f.oversizedLength = 600000;
  dev->SetFaults(f);
  {
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    ASSERT_TRUE(cl.Login("admin", "admin", 1));
    Play(cl, 1, 0);
    auto u1 = cl.ReadUnit(2s);
    ASSERT_TRUE(u1);
    EXPECT_EQ(u1->marker, 0x5A5A5A5Au);
    // Read with a 1 MiB length limit so the 600000-byte unit is accepted.
    auto u2 = cl.ReadUnit(2s, 1u << 20);
    ASSERT_TRUE(u2);
    EXPECT_EQ(u2->marker, stream::kMarkerVideo);
    EXPECT_EQ(u2->Length(), 600000u);
    auto u3 = cl.ReadUnit(2s);
    ASSERT_TRUE(u3);
    EXPECT_EQ(u3->marker, stream::kMarkerVideo);
    EXPECT_LT(u3->Length(), 600000u) << "then the stream goes on normally";
  }

  f = SimFaults{};
  // With frames stopped, a play of video and audio gives nothing in 400 ms.
  f.stopFrames = true;
  dev->SetFaults(f);
  {
    RawClient cl;
    ASSERT_TRUE(cl.Connect(dev->Port()));
    ASSERT_TRUE(cl.Login("admin", "admin", 1));
    Play(cl, 1, 1);
    StreamSummary s = Collect(cl, 400ms);
    EXPECT_TRUE(s.video.empty() && s.audio.empty());
  }
}

TEST(KwSim, FaultOptionsSetTheirSwitches) {
  struct Case {
    const char* arg;
    const char* value;
    int used;
    bool (*isSet)(const SimFaults&);
  };
  // used is how many arguments ParseFaultOption takes: 1 for a switch, 2 for an option and its
  // value. --stall takes only itself, even though 7 follows it.
  const Case cases[] = {
      {"--refuse-login", nullptr, 1, [](const SimFaults& f) { return f.refuseLogin; }},
      {"--stall", "7", 1, [](const SimFaults& f) { return f.stall; }},
      {"--drop-after", "3", 2, [](const SimFaults& f) { return f.dropAfterUnits == 3; }},
      {"--truncate-config", nullptr, 1, [](const SimFaults& f) { return f.truncateConfigBlock; }},
      {"--garbage-units", "5", 2, [](const SimFaults& f) { return f.unknownMarkerUnits == 5; }},
      {"--oversized-units", "2", 2, [](const SimFaults& f) { return f.oversizedUnits == 2; }},
      {"--oversized-length", "700000", 2,
       [](const SimFaults& f) { return f.oversizedLength == 700000u; }},
      {"--reset-mid-frame", "1", 2, [](const SimFaults& f) { return f.resetMidFrame == 1; }},
      {"--stop-keepalive", nullptr, 1, [](const SimFaults& f) { return f.stopKeepAlive; }},
      {"--stop-frames", nullptr, 1, [](const SimFaults& f) { return f.stopFrames; }},
      {"--alarms-before-reply", nullptr, 1, [](const SimFaults& f) { return f.alarmsBeforeReply; }},
      {"--upload-stall-ms", "400", 2, [](const SimFaults& f) { return f.uploadStallMs == 400; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    SimFaults f;
    std::string error;
    EXPECT_EQ(ParseFaultOption(c.arg, c.value, f, error), c.used);
    EXPECT_TRUE(c.isSet(f));
    EXPECT_TRUE(error.empty());
    // Each option must appear in the fault usage text.
    EXPECT_NE(FaultOptionsUsage().find(c.arg), std::string::npos);
  }
  // Empty, non-numeric, zero, a trailing letter or negative values each return -1 with the error
  // and leave resetMidFrame at 0.
  for (const char* bad : {"", "x", "0", "2x", "-1"}) {
    SimFaults f;
    std::string error;
    EXPECT_EQ(ParseFaultOption("--reset-mid-frame", bad, f, error), -1) << bad;
    EXPECT_EQ(f.resetMidFrame, 0);
    EXPECT_NE(error.find("--reset-mid-frame needs a number"), std::string::npos);
  }
  SimFaults f;
  std::string error;
  // A missing value gives -1, and an option that is not a fault option gives 0.
  EXPECT_EQ(ParseFaultOption("--drop-after", nullptr, f, error), -1);
  EXPECT_EQ(ParseFaultOption("--port", "3001", f, error), 0);
}

TEST(KwSim, SeedJsonSetsRawRecordBytes) {
  SimConfig cfg;
  const std::size_t nameAt = rec::ImageOffset(rec::RecordId::DevInfo) + 60;
  // A raw patch writes bytes at DevInfo's name, which the login reply then shows. FTPCfg gets 640
  // hex digits, 320 bytes of 0xAA, checked at its first and 320th byte.
  cfg.seedJson = R"({"patches": [{"offset": )" + std::to_string(nameAt) +
                 R"(, "hex": "5365656465640000"}], "FTPCfg": {"hex": ")" + std::string(640, 'a') +
                 R"("}})";
  auto dev = StartDevice(cfg);
  RawClient cl;
  ASSERT_TRUE(cl.Connect(dev->Port()));
  auto r = cl.Login("admin", "admin", 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(Text(r->Bytes(), 92 + 60, 20), "Seeded");
  auto ftp = cl.Exchange(cl.Request(1069));
  ASSERT_TRUE(ftp);
  EXPECT_EQ(ftp->U8(24), 0xAA);
  EXPECT_EQ(ftp->U8(24 + 319), 0xAA);

  // Each malformed seed must make Start fail with an error that mentions the seed.
  for (const char* bad :
       {R"({"DevInfo": {"hex": "00"}})", R"({"Nothing": {}})", R"({"VideoCfg": [{"title": 5}]})",
        R"({"DevInfo": {"noSuchField": 1}})", R"({"VideoCfg": [{"channel": 64, "title": "x"}]})",
        R"({"patches": [{"offset": 44527, "hex": "0000"}]})", "[1"}) {
    SCOPED_TRACE(bad);
    SimConfig b;
    b.seedJson = bad;
    SimDevice d(b);
    EXPECT_FALSE(d.Start());
    EXPECT_NE(d.LastError().find("seed"), std::string::npos);
  }
}

// An MPEG-4 elementary stream of the test pattern, 10 frames, in a temporary file.
std::filesystem::path WriteClip(const std::string& name, const VideoFormat& video) {
  // The name carries the process id so that concurrent runs do not share a file; the caller
  // removes it. The encoded frames are written one after another.
  const auto path = std::filesystem::temp_directory_path() /
                    ("kwsim_" + name + "_" + std::to_string(::getpid()) + ".m4v");
  PatternOptions o;
  o.video = video;
  std::string err;
  auto src = MakeTestPatternSource(o, &err);
  EXPECT_TRUE(src) << err;
  std::ofstream out(path, std::ios::binary);
  // If no source was made the loop does not run, and the file is left empty.
  for (int i = 0; src && i < 10; ++i) {
    VideoFrame v;
    EXPECT_TRUE(src->NextVideo(v));
    out.write(reinterpret_cast<const char*>(v.data.data()),
              static_cast<std::streamsize>(v.data.size()));
  }
  return path;
}

TEST(KwSim, ClipFileIsServedWithItsKeyFlagsAndTimeStamps) {
  // A key frame every 5.
  const auto path = WriteClip("clip", {VideoCodec::Mpeg4, 352, 288, 25, 5});
  SimConfig cfg;
  cfg.clipPath = path.string();
  auto dev = StartDevice(cfg);
  RawClient cl;
  ASSERT_TRUE(cl.Connect(dev->Port()));
  auto login = cl.Login("admin", "admin", 1);
  ASSERT_TRUE(login);
  EXPECT_EQ(stream::LoadU32(login->Bytes(), 272 + 12), 0u) << "the clip's codec, MPEG-4";
  Play(cl, 1, 0);
  // 800 ms at 25 frames a second is about 20 frames, more than the clip's 10, so the clip must
  // have restarted.
  StreamSummary s = Collect(cl, 800ms);
  std::filesystem::remove(path);
  ASSERT_GE(s.video.size(), 12u) << "the clip starts again at its end";
  uint64_t last = 0;
  for (std::size_t i = 0; i < s.video.size(); ++i) {
    const auto& b = s.video[i].bytes;
    // Key flags every 5 frames hold across the restart because 10 is a multiple of 5; timestamps
    // must keep rising across it too.
    EXPECT_EQ(b[17] != 0, i % 5 == 0) << i;
    uint64_t t = stream::LoadU64(b, 8);
    if (i > 0) {
      EXPECT_GT(t, last);
    }
    last = t;
  }
  EXPECT_TRUE(DecodesTo(std::span<const uint8_t>(s.video[0].bytes).subspan(24), 352, 288));
}

TEST(KwSim, SubClipIsServedAsTheSubStream) {
  const auto path = WriteClip("subclip", {VideoCodec::Mpeg4, 176, 144, 25, 5});
  SimConfig cfg;
  cfg.subClipPath = path.string();
  auto dev = StartDevice(cfg);
  ASSERT_TRUE(dev->HasSubStream());
  const std::vector<uint8_t> image = dev->Image();
  // VideoCfg byte 129 gets the resolution value for the clip's 176x144.
  EXPECT_EQ(image[rec::ImageOffset(rec::RecordId::VideoCfg) + 129], 6) << "P176x144";
  RawClient cl;
  ASSERT_TRUE(cl.Connect(dev->Port()));
  ASSERT_TRUE(cl.Login("admin", "admin", 1));
  // The sub-stream mask selects channel 0, so its frames must decode at the sub clip's 176x144.
  Play(cl, 1, 0, 1);
  StreamSummary s = Collect(cl, 600ms);
  std::filesystem::remove(path);
  ASSERT_GE(s.video.size(), 12u) << "the clip starts again at its end";
  // Every fifth frame is a key frame and decodes alone at the clip's size.
  for (std::size_t i = 0; i < s.video.size(); i += 5) {
    SCOPED_TRACE(i);
    ASSERT_NE(s.video[i].bytes[17], 0);
    EXPECT_TRUE(DecodesTo(std::span<const uint8_t>(s.video[i].bytes).subspan(24), 176, 144));
  }
}

TEST(KwSim, TestPictureSourcesStartWithADecodableKeyFrame) {
  struct Case {
    VideoCodec codec;
    AVCodecID decoder;
  } cases[] = {{VideoCodec::Mpeg4, AV_CODEC_ID_MPEG4},
               {VideoCodec::Mjpeg, AV_CODEC_ID_MJPEG},
               {VideoCodec::H264, AV_CODEC_ID_H264}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.codec));
    if (c.codec == VideoCodec::H264 && !avcodec_find_encoder_by_name("libx264")) continue;
    PatternOptions o;
    // 320x240 at 25 frames a second with a key frame every 10 frames.
    o.video = {c.codec, 320, 240, 25, 10};
    std::string err;
    auto src = MakeTestPatternSource(o, &err);
    ASSERT_TRUE(src) << err;
    std::vector<VideoFrame> frames(12);
    for (auto& f : frames) ASSERT_TRUE(src->NextVideo(f));
    EXPECT_TRUE(frames[0].key);
    EXPECT_TRUE(frames[10].key);
    // Times are in µs, so frame 1 comes one frame period, 40000, after frame 0.
    EXPECT_EQ(frames[1].ptsUs, 40000u);
    EXPECT_TRUE(DecodesTo(frames[0].data, 320, 240, c.decoder));
    EXPECT_TRUE(DecodesTo(frames[10].data, 320, 240, c.decoder)) << "stream headers repeat";
    if (c.codec != VideoCodec::Mjpeg) {
      EXPECT_FALSE(frames[1].key);
    }
  }
  PatternOptions bad;
  // A width of 8 must be refused, with the error text filled.
  bad.video.width = 8;
  std::string err;
  EXPECT_FALSE(MakeTestPatternSource(bad, &err));
  EXPECT_FALSE(err.empty());
}

TEST(KwSim, StopEndsEveryConnectionAndAFailedSourceStopsStart) {
  auto dev = StartDevice();
  RawClient a, b;
  ASSERT_TRUE(a.Connect(dev->Port()));
  ASSERT_TRUE(b.Connect(dev->Port()));
  ASSERT_TRUE(b.Login("admin", "admin", 1));
  Play(b, 1, 1);
  // Stop closes the idle connection and the playing one alike.
  dev->Stop();
  EXPECT_TRUE(a.WaitClosed(1s));
  EXPECT_TRUE(b.WaitClosed(1s));

  SimConfig cfg;
  // An unreadable clip makes Start fail with an error about the clip.
  cfg.clipPath = "/nonexistent/clip.mp4";
  SimDevice d(cfg);
  EXPECT_FALSE(d.Start());
  EXPECT_NE(d.LastError().find("clip"), std::string::npos);
}

}  // namespace
}  // namespace kw::sim
