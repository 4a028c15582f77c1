// The wake event, and every blocking step of a TCP socket ended by a cancel event.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <chrono>
#include <thread>
#include <vector>

#include "fama/loopback_server.h"
#include "platform/tcp_socket.h"
#include "platform/wake_event.h"
#include "support/cancel_timing.h"

namespace kw::platform {
namespace {

using fama::test::Fd;
using fama::test::LoopbackServer;
using namespace std::chrono_literals;

TEST(WakeEvent, SignalWakesAPollerOnAnotherThreadAndOneClearEndsIt) {
  WakeEvent ev;
  const int flags = ::fcntl(ev.Fd(), F_GETFL);
  EXPECT_TRUE(flags & O_NONBLOCK);
  EXPECT_TRUE(::fcntl(ev.Fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_FALSE(ev.Signalled());

  std::thread waker([&] {
    std::this_thread::sleep_for(30ms);
    ev.Signal();
    ev.Signal();  // twice: still one Clear ends it
  });
  pollfd p{ev.Fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 5000), 1);
  waker.join();
  EXPECT_TRUE(ev.Signalled());
  EXPECT_TRUE(ev.Signalled());  // looking does not consume it
  ev.Clear();
  EXPECT_FALSE(ev.Signalled());
  ev.Clear();  // clearing a clear event is harmless
  EXPECT_FALSE(ev.Signalled());
}

// A client socket connected to a peer that accepts and then neither reads nor writes.
struct SilentPeer {
  LoopbackServer server;
  TcpSocket socket;
  Fd peer;
  SilentPeer() {
    EXPECT_EQ(socket.Connect("127.0.0.1", server.Port(), 2000), ConnectResult::Connected);
    peer = server.Accept();
  }
};

TEST(TcpSocketCancel, EveryBlockingStepEndsPromptlyWhenSignalled) {
  const std::vector<uint8_t> big(64 << 20, 1);  // far beyond the socket buffers
  struct Case {
    const char* step;
    // Runs the step with a long time-out; true when it reported the cancel.
    std::function<bool(SilentPeer&, const WakeEvent&)> run;
  };
  const std::vector<Case> cases = {
      {"WaitReadable",
       [](SilentPeer& s, const WakeEvent& c) {
         return s.socket.WaitReadable(5000, &c) == WaitResult::Cancelled;
       }},
      {"WaitReadable without a time-out",
       [](SilentPeer& s, const WakeEvent& c) {
         return s.socket.WaitReadable(-1, &c) == WaitResult::Cancelled;
       }},
      {"ReadExact",
       [](SilentPeer& s, const WakeEvent& c) {
         std::vector<uint8_t> buf(100);
         return !s.socket.ReadExact(buf, 5000, &c);
       }},
      {"SendAll to a peer that does not read",
       [&big](SilentPeer& s, const WakeEvent& c) {
         return !s.socket.SendAll(big, 5000, 65536, &c);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    SilentPeer s;
    WakeEvent cancel;
    bool reported = false;
    const int ms = test::MsFromSignalToReturn(cancel, [&] { reported = c.run(s, cancel); });
    EXPECT_TRUE(reported);
    EXPECT_LT(ms, 100);
    EXPECT_TRUE(s.socket.IsOpen());  // a cancel ends the call, not the connection
  }
}

// A packet written in pieces goes out whole at once: without TCP_NODELAY every later
// piece waited for the peer's delayed acknowledgement of the first (some 40 ms an
// exchange with a device).
TEST(TcpSocketConnect, ConnectedSocketsSendWithoutNagleDelay) {
  SilentPeer s;
  int on = 0;
  socklen_t len = sizeof on;
  ASSERT_EQ(::getsockopt(s.socket.Descriptor(), IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
  EXPECT_NE(on, 0);
}

TEST(TcpSocketCancel, ConnectInProgressEndsPromptly) {
  fama::test::FullListener full;
  ASSERT_TRUE(full.Fill()) << "the backlog never filled";
  const LoopbackServer& server = full.server;
  TcpSocket socket;
  WakeEvent cancel;
  ConnectResult result = ConnectResult::Connected;
  const int ms = test::MsFromSignalToReturn(
      cancel, [&] { result = socket.Connect("127.0.0.1", server.Port(), 5000, &cancel); });
  EXPECT_EQ(result, ConnectResult::Cancelled);
  EXPECT_LT(ms, 100);
  EXPECT_FALSE(socket.IsOpen());
  // Still signalled: the next attempt does not start.
  EXPECT_EQ(socket.Connect("127.0.0.1", server.Port(), 5000, &cancel), ConnectResult::Cancelled);
}

TEST(TcpSocketCancel, SignalledEventWinsOverWaitingDataUntilCleared) {
  SilentPeer s;
  ASSERT_TRUE(fama::test::WritePieces(s.peer.get(), std::vector<uint8_t>(10, 7), 10));
  WakeEvent cancel;
  cancel.Signal();
  std::vector<uint8_t> buf(10);
  EXPECT_EQ(s.socket.WaitReadable(1000, &cancel), WaitResult::Cancelled);
  EXPECT_FALSE(s.socket.ReadExact(buf, 1000, &cancel));
  EXPECT_FALSE(s.socket.SendAll(buf, 1000, 10, &cancel));
  cancel.Clear();
  EXPECT_TRUE(s.socket.ReadExact(buf, 1000, &cancel));
  EXPECT_EQ(buf, std::vector<uint8_t>(10, 7));
  EXPECT_TRUE(s.socket.SendAll(buf, 1000, 10, &cancel));
}

}  // namespace
}  // namespace kw::platform
