// The talk packet unit, and the simulated device's checks of the talk packets it gets
// over UDP and TCP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "remote/talk_packet.h"
#include "sim_device.h"
#include "support/capture_source.h"
#include "tools/raw_client.h"

namespace kw::remote {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> Packet(std::span<const uint8_t> sound, std::string_view ip = "10.1.2.3",
                            uint32_t port = 3001) {
  TalkPacketBuffer buf{};
  if (!WriteTalkHead(buf, ip, port)) return {};
  const auto p = WriteTalkSound(buf, sound);
  return {p.begin(), p.end()};
}

TEST(TalkPacket, HoldsTheSoundBehindAddressAndPort) {
  const auto sound = test::CaptureSource::Sound(4096);
  const auto p = Packet(sound, "192.168.100.200", 3001);
  ASSERT_EQ(p.size(), 4128u);
  EXPECT_EQ(stream::LoadU32(p, 0), 0xDDDDDDDDu);
  EXPECT_EQ(stream::LoadU32(p, 4), 4096u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 8)), "192.168.100.200");
  EXPECT_EQ(stream::LoadU32(p, 28), 3001u);
  const auto view = ReadTalkPacket(p);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->devIp, "192.168.100.200");
  EXPECT_EQ(view->dataPort, 3001u);
  EXPECT_TRUE(test::SameBytes(view->sound, sound));

  // The address keeps its NUL within the 20 bytes; the sound is at most 4096 bytes.
  TalkPacketBuffer buf{};
  EXPECT_TRUE(WriteTalkHead(buf, std::string(19, 'a'), 1));
  EXPECT_FALSE(WriteTalkHead(buf, std::string(20, 'a'), 1));
  EXPECT_TRUE(WriteTalkSound(buf, std::vector<uint8_t>(4097)).empty());
  EXPECT_EQ(WriteTalkSound(buf, {}).size(), 32u);
}

struct DatagramCase {
  std::string name;
  std::vector<uint8_t> bytes;
  bool good;
  friend void PrintTo(const DatagramCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<DatagramCase> DatagramCases() {
  const auto sound = test::CaptureSource::Sound(4096);
  auto withTail = Packet(sound);
  withTail.push_back(0);
  auto shortOne = Packet(sound);
  shortOne.resize(100);
  auto otherMarker = Packet(sound);
  otherMarker[0] = 0xCC;
  auto tooLong = Packet(sound);
  stream::StoreU32(tooLong, 4, 4097);
  tooLong.push_back(1);
  return {{"Whole", Packet(sound), true},
          {"Empty", Packet({}), true},
          {"ByteTooMany", withTail, false},
          {"CutShort", shortOne, false},
          {"OtherMarker", otherMarker, false},
          {"MoreThan4096", tooLong, false},
          {"HeadOnly", std::vector<uint8_t>(8, 0xDD), false}};
}

class TalkDatagram : public testing::TestWithParam<DatagramCase> {};

// Each datagram is one packet, exactly n + 32 bytes long; anything else is counted and
// dropped. A good packet sent after it shows the device has dealt with it.
TEST_P(TalkDatagram, IsTakenOnlyWhenWhole) {
  const DatagramCase& c = GetParam();
  sim::SimDevice device(sim::SimConfig{});
  ASSERT_TRUE(device.Start()) << device.LastError();
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(device.Port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto fence = Packet(std::vector<uint8_t>(10, 7));
  for (const auto* d : {&c.bytes, &fence})
    ASSERT_EQ(::sendto(fd, d->data(), d->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(d->size()));
  ::close(fd);
  ASSERT_TRUE(device.WaitFor(
      [](const sim::SimObservations& o) {
        return !o.talkPackets.empty() && o.talkPackets.back().sound == 10;
      },
      10s));
  const sim::SimObservations o = device.Observations();
  EXPECT_EQ(o.talkPackets.size(), c.good ? 2u : 1u);
  EXPECT_EQ(o.badTalkPackets, c.good ? 0 : 1);
  if (c.good) {
    EXPECT_TRUE(o.talkPackets.front().udp);
    EXPECT_EQ(o.talkPackets.front().devIp, "10.1.2.3");
    EXPECT_EQ(o.talkPackets.front().size, c.bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TalkDatagram, testing::ValuesIn(DatagramCases()),
                         [](const testing::TestParamInfo<DatagramCase>& i) {
                           return i.param.name;
                         });

// On TCP the packets are cut from the stream however it arrives; one that cannot be a
// talk packet closes the connection, since nothing after it can be trusted.
TEST(TalkConnection, CutsPacketsAndClosesOnABadOne) {
  sim::SimDevice device(sim::SimConfig{});
  ASSERT_TRUE(device.Start()) << device.LastError();
  sim::test::RawClient client;
  ASSERT_TRUE(client.Connect(device.Port()));
  const auto a = test::CaptureSource::Sound(4096, 1);
  const auto b = test::CaptureSource::Sound(1000, 2);
  std::vector<uint8_t> stream = Packet(a);
  const auto second = Packet(b);
  stream.insert(stream.end(), second.begin(), second.end());
  // Less than the framing, then up to the middle of the second packet, then the rest.
  const std::span<const uint8_t> s(stream);
  ASSERT_TRUE(client.Send(s.first(5)));
  ASSERT_TRUE(client.Send(s.subspan(5, 4128 + 500 - 5)));
  ASSERT_TRUE(client.Send(s.subspan(4128 + 500)));
  ASSERT_TRUE(
      device.WaitFor([](const sim::SimObservations& o) { return o.talkPackets.size() == 2; }, 10s));
  auto bad = Packet(a);
  stream::StoreU32(bad, 4, 5000);
  ASSERT_TRUE(client.Send(bad));
  ASSERT_TRUE(device.WaitFor(
      [](const sim::SimObservations& o) {
        return o.badTalkPackets == 1 && o.talkConnectionsNow == 0;
      },
      10s));
  const sim::SimObservations o = device.Observations();
  std::vector<uint8_t> both(a);
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_TRUE(test::SameBytes(o.talkPcm, both));
  EXPECT_FALSE(o.talkPackets.front().udp);
  EXPECT_EQ(o.talkConnectionsTotal, 1);
  EXPECT_EQ(o.badUnits, 0);  // a talk connection's packets are not the device's units
}

}  // namespace
}  // namespace kw::remote
