// The family-B exchanges over loopback against scripted device peers: the login and
// stream answers, the parameter connection's replies of every announced length, the
// start of the streams.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <functional>
#include <thread>
#include <vector>

#include "fama/loopback_server.h"
#include "famb/c2_head.h"
#include "famb/c2_param_head.h"
#include "famb/device_port.h"
#include "famb/param_link.h"
#include "stream/le_bytes.h"

namespace kw::famb {
namespace {

using fama::test::Fd;
using fama::test::LoopbackServer;
using fama::test::WritePieces;

std::vector<uint8_t> ReadN(int fd, std::size_t n) {
  std::vector<uint8_t> b(n);
  std::size_t at = 0;
  while (at < n) {
    const ssize_t got = ::recv(fd, b.data() + at, n - at, 0);
    if (got <= 0) break;
    at += static_cast<std::size_t>(got);
  }
  b.resize(at);
  return b;
}

void Send(int fd, std::span<const uint8_t> b) {
  WritePieces(fd, b, b.size());
}

// Serves one client with a script on its own thread; joins when the test ends.
class Peer {
 public:
  explicit Peer(std::function<void(int fd)> script)
      : thread_([this, script = std::move(script)] {
          Fd client = server_.Accept(5000);
          if (client.get() >= 0) script(client.get());
        }) {}
  ~Peer() { Join(); }
  // Waits for the script to end; what it recorded may be read after this.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  uint16_t Port() const { return server_.Port(); }

 private:
  LoopbackServer server_;
  std::thread thread_;
};

std::vector<uint8_t> LoginAnswerBytes(uint32_t session) {
  const auto h = TC2Head{.command = 1, .length = 8}.Build();
  std::vector<uint8_t> b(h.begin(), h.end());
  b.resize(56);
  stream::StoreU32(b, 48, session);
  return b;
}

TEST(DeviceExchange, LoginRequestAndItsSingleReadAnswer) {
  std::vector<uint8_t> request;
  Peer peer([&](int fd) {
    request = ReadN(fd, 88);
    Send(fd, LoginAnswerBytes(4711));
  });
  TCSkt sock;
  ASSERT_EQ(sock.OpenWait("127.0.0.1", peer.Port(), 2000), platform::ConnectResult::Connected);
  EXPECT_EQ(Login(sock, "admin", "secret"), 4711u);
  peer.Join();
  ASSERT_EQ(request.size(), 88u);
  const auto head = TC2Head::Parse(request);
  EXPECT_TRUE(head->greeting);
  EXPECT_EQ(head->command, 1);
  EXPECT_EQ(head->length, 40u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.data() + 48)), "admin");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.data() + 68)), "secret");
}

// The device answers in one piece; a split, short or long answer fails the login, and so
// does a peer that closes or stays silent (within the 5 s wait).
TEST(DeviceExchange, LoginAnswersOfTheWrongShapeFail) {
  enum class Shape { Split, Short, Long, Close };
  for (Shape shape : {Shape::Split, Shape::Short, Shape::Long, Shape::Close}) {
    Peer peer([shape](int fd) {
      ReadN(fd, 88);
      auto answer = LoginAnswerBytes(1);
      if (shape == Shape::Split) {
        Send(fd, std::span(answer).first(48));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Send(fd, std::span(answer).subspan(48));
      } else if (shape == Shape::Short) {
        Send(fd, std::span(answer).first(48));
      } else if (shape == Shape::Long) {
        answer.push_back(0);
        Send(fd, answer);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    TCSkt sock;
    ASSERT_EQ(sock.OpenWait("127.0.0.1", peer.Port(), 2000), platform::ConnectResult::Connected);
    EXPECT_FALSE(Login(sock, "admin", "")) << static_cast<int>(shape);
  }
}

TEST(DeviceExchange, OpenStreamAndCommandRequests) {
  std::vector<uint8_t> open, keepAlive, ptz;
  Peer peer([&](int fd) {
    open = ReadN(fd, 56);
    const auto h = TC2Head{.command = 2}.Build();
    Send(fd, h);
    keepAlive = ReadN(fd, 48);
    ptz = ReadN(fd, 48);
  });
  TCSkt sock;
  ASSERT_EQ(sock.OpenWait("127.0.0.1", peer.Port(), 2000), platform::ConnectResult::Connected);
  EXPECT_TRUE(OpenStream(sock, 99, StreamKind::Audio));
  EXPECT_TRUE(SendKeepAlive(sock));
  EXPECT_TRUE(SendPtzAction(sock, 11));
  peer.Join();
  ASSERT_EQ(open.size(), 56u);
  EXPECT_EQ(TC2Head::Parse(open)->command, 2);
  EXPECT_EQ(stream::LoadU32(open, 48), 99u);
  EXPECT_EQ(stream::LoadU32(open, 52), 2u);
  ASSERT_EQ(keepAlive.size(), 48u);
  EXPECT_EQ(TC2Head::Parse(keepAlive)->command, 5);
  EXPECT_FALSE(TC2Head::Parse(keepAlive)->greeting);
  ASSERT_EQ(ptz.size(), 48u);
  const auto p = TC2Head::Parse(ptz);
  EXPECT_EQ(p->command, 6);
  EXPECT_EQ(p->subCode, 11);
  EXPECT_EQ(p->arg1, 5);
  EXPECT_EQ(p->arg2, 794);
}

std::vector<uint8_t> ReplyHead(uint16_t command, uint16_t status, uint32_t length) {
  TC2ParamHead h{.command = command, .length = length};
  auto b = h.Build();
  stream::StoreLE<uint16_t>(b, C2ParamHeadLayout::kDirection, status);
  return {b.begin(), b.end()};
}

// A reply is read as far as it announces: a shorter payload does not hold the operation
// up, a longer one is dropped past the caller's area, and the next reply on the same
// connection is still read from its start.
TEST(DeviceExchange, ParameterRepliesOfEveryAnnouncedLength) {
  std::vector<uint8_t> requests;
  Peer peer([&](int fd) {
    for (uint32_t announced : {4u, 2u, 9u}) {
      auto r = ReadN(fd, 88);
      requests.insert(requests.end(), r.begin(), r.end());
      auto reply = ReplyHead(117, 0, announced);
      for (uint32_t i = 0; i < announced; ++i) reply.push_back(static_cast<uint8_t>(10 + i));
      Send(fd, reply);
    }
    ReadN(fd, 88 + 3);  // a write with its payload
    Send(fd, ReplyHead(119, 1, 0));
  });
  ParamLink link({"127.0.0.1", static_cast<uint16_t>(peer.Port() - 1), "admin", "pw"}, nullptr);
  ASSERT_TRUE(link.Open());
  std::array<uint8_t, 4> colour{};
  for (std::size_t expected : {4u, 2u, 4u}) {
    colour.fill(0);
    const auto r = link.Read(ParamCommand::Colour, colour, kColourParameter);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->filled, expected);
    EXPECT_EQ(colour[0], 10);
    EXPECT_EQ(colour[expected - 1], 10 + expected - 1);
  }
  const std::array<uint8_t, 3> payload{1, 2, 3};
  const auto w = link.Write(ParamCommand::Clock, payload, {});
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->Succeeded());
  peer.Join();
  ASSERT_EQ(requests.size(), 3 * 88u);
  EXPECT_EQ(stream::LoadLE<uint16_t>(requests, 68), 117);
  EXPECT_EQ(stream::LoadLE<uint16_t>(requests, 70), 0);    // read
  EXPECT_EQ(stream::LoadLE<uint16_t>(requests, 72), 327);  // the colour parameter
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(requests.data() + 28)), "admin");
}

TEST(DeviceExchange, ParameterOperationsFailWithoutAnAnswer) {
  uint16_t freed = 0;
  {  // a port nothing listens on any more
    LoopbackServer gone;
    freed = gone.Port();
  }
  ParamLink refused({"127.0.0.1", static_cast<uint16_t>(freed - 1), "", ""}, nullptr);
  EXPECT_FALSE(refused.Open());

  Peer closes([](int fd) { ReadN(fd, 88); });  // reads the request and closes
  ParamLink link({"127.0.0.1", static_cast<uint16_t>(closes.Port() - 1), "", ""}, nullptr);
  ASSERT_TRUE(link.Open());
  std::array<uint8_t, 12> clock{};
  EXPECT_FALSE(link.Read(ParamCommand::Clock, clock));

  Peer huge([](int fd) {
    ReadN(fd, 88);
    Send(fd, ReplyHead(108, 0, 0x7FFFFFFF));  // not believed
  });
  ParamLink link2({"127.0.0.1", static_cast<uint16_t>(huge.Port() - 1), "", ""}, nullptr);
  ASSERT_TRUE(link2.Open());
  std::array<uint8_t, 376> net{};
  EXPECT_FALSE(link2.Read(ParamCommand::Net, net));
}

// The connect-time exchange: the stream information, then the device's own reply header
// sent back as the start request with the session number.
TEST(DeviceExchange, StreamInformationAndStartOfTransmission) {
  std::vector<uint8_t> ask, start;
  Peer peer([&](int fd) {
    ask = ReadN(fd, 88);
    auto reply = ReplyHead(102, 0, 28);
    reply[30] = 0x5A;  // a byte of the device's own that must come back
    reply.resize(88 + 28);
    stream::StoreLE<uint16_t>(reply, 88 + 8, 704);
    stream::StoreLE<uint16_t>(reply, 88 + 10, 576);
    Send(fd, reply);
    start = ReadN(fd, 88 + 16);
    Send(fd, ReplyHead(120, 0, 0));
  });
  ParamLink link({"127.0.0.1", static_cast<uint16_t>(peer.Port() - 1), "u", "p"}, nullptr);
  ASSERT_TRUE(link.Open());
  const StreamInfo info = link.StartStreams(1234);
  EXPECT_EQ(info.width, 704);
  EXPECT_EQ(info.height, 576);
  peer.Join();
  ASSERT_EQ(ask.size(), 88u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ask.data() + 4)), "video server");
  EXPECT_EQ(stream::LoadLE<uint16_t>(ask, 68), 102);
  ASSERT_EQ(start.size(), 88u + 16);
  EXPECT_EQ(start[30], 0x5A);
  EXPECT_EQ(stream::LoadLE<uint16_t>(start, 68), 120);
  EXPECT_EQ(stream::LoadLE<uint16_t>(start, 70), 1);
  EXPECT_EQ(stream::LoadU32(start, 80), 16u);
  EXPECT_EQ(stream::LoadU32(start, 88), 3u);
  EXPECT_EQ(stream::LoadU32(start, 92), 1u);
  EXPECT_EQ(stream::LoadU32(start, 96), 1234u);
}

}  // namespace
}  // namespace kw::famb
