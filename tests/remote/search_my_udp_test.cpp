// TMyUDP over unicast on 127.0.0.1: no group is joined, so nothing leaves the host.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "remote/my_udp.h"
#include "support/wait_util.h"

namespace kw::remote {
namespace {

using kw::test::WaitUntil;

// A raw socket bound to 127.0.0.1 (port 0: one the kernel picks), kept open as long as
// the object lives, without address reuse.
struct PortHolder {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  uint16_t port = 0;
  PortHolder() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~PortHolder() { ::close(fd); }
};

bool BindsWithoutReuse(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A free port: one the kernel gave out and that is released again.
uint16_t FreePort() {
  return PortHolder().port;
}

struct Received {
  std::mutex mu;
  std::vector<std::string> texts;
  std::string fromIp;
  uint16_t fromPort = 0;
  size_t Count() {
    std::lock_guard lock(mu);
    return texts.size();
  }
};

void Open(TMyUDP& udp, uint16_t port) {
  udp.SetMultiCastIP("");
  udp.SetLocalIP("127.0.0.1");
  udp.SetPort(port);
  udp.SetActive(true);
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(SearchMyUdp, DefaultsAndTheTtlRule) {
  TMyUDP udp;
  EXPECT_FALSE(udp.Active());
  EXPECT_EQ(udp.MultiCastIP(), "224.0.0.1");
  EXPECT_EQ(udp.LocalIP(), "0.0.0.0");
  EXPECT_EQ(udp.Port(), 65535);
  EXPECT_FALSE(udp.Loop());
  EXPECT_EQ(udp.TTL(), 32u);
  // Each step: the value set, the TTL afterwards.
  const unsigned steps[][2] = {{16, 32}, {64, 64},   {2, 64},   {0, 0},  {256, 0},
                               {1, 1},   {255, 255}, {33, 255}, {32, 32}};
  for (const auto& s : steps) {
    udp.SetTTL(s[0]);
    EXPECT_EQ(udp.TTL(), s[1]) << "after setting " << s[0];
  }
  // While active the option is applied at once, without errors.
  std::atomic<int> errors{0};
  udp.SetOnError([&](int) { ++errors; });
  Open(udp, FreePort());
  ASSERT_TRUE(udp.HasSocket());
  udp.SetTTL(64);
  udp.SetLoop(true);
  EXPECT_EQ(udp.TTL(), 64u);
  EXPECT_TRUE(udp.Loop());
  EXPECT_EQ(errors.load(), 0);
}

TEST(SearchMyUdp, SendsAndReceivesDatagrams) {
  const uint16_t portA = FreePort();
  const uint16_t portB = FreePort();
  TMyUDP a, b;
  Received got;
  b.SetOnRecvData([&](std::span<const uint8_t> buf, const std::string& ip, uint16_t port) {
    std::lock_guard lock(got.mu);
    got.texts.emplace_back(reinterpret_cast<const char*>(buf.data()), buf.size());
    got.fromIp = ip;
    got.fromPort = port;
  });
  Open(a, portA);
  Open(b, portB);
  ASSERT_TRUE(a.HasSocket() && b.HasSocket());
  EXPECT_EQ(a.Send(Bytes("first"), portB, "127.0.0.1"), 5);
  EXPECT_EQ(a.Send(Bytes(std::string(8192, 'x')), portB, "127.0.0.1"), 8192);
  ASSERT_TRUE(WaitUntil([&] { return got.Count() == 2; }));
  {
    std::lock_guard lock(got.mu);
    EXPECT_EQ(got.texts[0], "first");
    EXPECT_EQ(got.texts[1], std::string(8192, 'x'));
    EXPECT_EQ(got.fromIp, "127.0.0.1");
    EXPECT_EQ(got.fromPort, portA);
  }

  // A datagram longer than the receive buffer is reported, never handed on cut.
  std::atomic<int> tooLong{0};
  b.SetOnError([&](int code) {
    if (code == EMSGSIZE) ++tooLong;
  });
  EXPECT_EQ(a.Send(Bytes(std::string(8193, 'y')), portB, "127.0.0.1"), 8193);
  EXPECT_EQ(a.Send(Bytes("after"), portB, "127.0.0.1"), 5);
  ASSERT_TRUE(WaitUntil([&] { return got.Count() == 3; }));
  EXPECT_EQ(tooLong.load(), 1);
  {
    std::lock_guard lock(got.mu);
    EXPECT_EQ(got.texts[2], "after");
  }

  // Closed: nothing is sent.
  a.SetActive(false);
  EXPECT_EQ(a.Send(Bytes("late"), portB, "127.0.0.1"), 0);
}

TEST(SearchMyUdp, FailedBindReportsAndStaysActiveWithoutSocket) {
  PortHolder holder;  // holds the port without address reuse
  TMyUDP udp;
  std::vector<int> errors;
  udp.SetOnError([&](int code) { errors.push_back(code); });
  Open(udp, holder.port);
  EXPECT_TRUE(udp.Active());
  EXPECT_FALSE(udp.HasSocket());
  EXPECT_EQ(errors, std::vector<int>{EADDRINUSE});
  EXPECT_EQ(udp.Send(Bytes("x"), holder.port, "127.0.0.1"), 0);
  // Activating again changes nothing; deactivating and activating retries the bind.
  udp.SetActive(true);
  EXPECT_EQ(errors.size(), 1u);
  udp.SetActive(false);
  EXPECT_FALSE(udp.Active());
  udp.SetPort(FreePort());
  udp.SetActive(true);
  EXPECT_TRUE(udp.HasSocket());
  EXPECT_EQ(errors.size(), 1u);
}

TEST(SearchMyUdp, BadAddressTextsReportErrors) {
  TMyUDP udp;
  std::vector<int> errors;
  udp.SetOnError([&](int code) { errors.push_back(code); });
  udp.SetMultiCastIP("");
  udp.SetLocalIP("not an address");
  udp.SetPort(FreePort());
  udp.SetActive(true);
  EXPECT_EQ(errors, std::vector<int>{EINVAL});
  udp.SetActive(false);
  udp.SetLocalIP("127.0.0.1");
  udp.SetActive(true);
  ASSERT_TRUE(udp.HasSocket());
  EXPECT_EQ(udp.Send(Bytes("x"), 9, "not.an.address"), -1);
  EXPECT_EQ(errors.back(), EINVAL);
}

TEST(SearchMyUdp, DeactivatedOrDestroyedFromItsOwnHandler) {
  const uint16_t port = FreePort();
  TMyUDP sender;
  Open(sender, FreePort());

  // Deactivated inside the handler: later datagrams are not delivered, and activating
  // again (also from another thread) starts a new receive thread.
  TMyUDP udp;
  std::atomic<int> calls{0};
  udp.SetOnRecvData([&](std::span<const uint8_t>, const std::string&, uint16_t) {
    ++calls;
    udp.SetActive(false);
  });
  Open(udp, port);
  sender.Send(Bytes("one"), port, "127.0.0.1");
  ASSERT_TRUE(WaitUntil([&] { return !udp.Active(); }));
  EXPECT_EQ(calls.load(), 1);
  udp.SetActive(true);
  ASSERT_TRUE(udp.HasSocket());
  sender.Send(Bytes("two"), port, "127.0.0.1");
  ASSERT_TRUE(WaitUntil([&] { return calls.load() == 2 && !udp.Active(); }));

  // Destroyed inside the handler: the thread ends after the handler returned.
  auto owned = std::make_unique<TMyUDP>();
  std::atomic<bool> destroyed{false};
  const uint16_t port2 = FreePort();
  owned->SetOnRecvData([&](std::span<const uint8_t>, const std::string&, uint16_t) {
    owned.reset();
    destroyed = true;
  });
  Open(*owned, port2);
  sender.Send(Bytes("three"), port2, "127.0.0.1");
  ASSERT_TRUE(WaitUntil([&] { return destroyed.load(); }));
  // The socket closes once the thread let go of it: then a bind without address
  // reuse takes the port.
  EXPECT_TRUE(WaitUntil([&] { return BindsWithoutReuse(port2); }));
}

}  // namespace
}  // namespace kw::remote
