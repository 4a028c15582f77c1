// A device link against a small server on loopback.
#include "fama/device_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "fama/cmd_packet.h"
#include "kwsdk/kwsdk.h"
#include "link_fixture.h"

namespace kw::fama {
namespace {

using platform::ConnectResult;
using test::Append;
using test::Collector;
using test::Connected;
using test::Fd;
using test::LoopbackServer;
using test::MakeUnit;
using test::Numbered;
using test::SeqOf;
using test::WaitUntil;
using test::WritePieces;
using Clock = std::chrono::steady_clock;

// Elapsed time on the steady clock, truncated to whole milliseconds, so time bounds can be checked
// against plain integer limits.
int MsSince(Clock::time_point t0) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Connecting to a port that is bound but not listening is refused. Both Open and FastPing must
// report this well inside their 3000 ms time-out, and the link must not count as open afterwards.
TEST(DeviceLinkConnect, RefusedIsReportedAtOnce) {
  sockaddr_in addr{};
  const Fd bound = test::BoundSocket(addr);  // holds the port, never listens
  const uint16_t port = ntohs(addr.sin_port);
  DeviceLink link;
  const auto t0 = Clock::now();
  EXPECT_EQ(link.Open("127.0.0.1", port, 3000), ConnectResult::Refused);
  // FastPing reports a refusal as 0, the same value it uses for every other failure in these
  // tests.
  EXPECT_EQ(FastPing("127.0.0.1", port, 3000), 0);
  EXPECT_LT(MsSince(t0), 2000);
  EXPECT_FALSE(link.IsOpen());
}

// Fill leaves the listener's queue full, so the connect never completes. Open must then wait out
// its own 300 ms: the 290 ms floor allows for clock granularity, and the 2500 ms ceiling allows
// for a loaded machine.
TEST(DeviceLinkConnect, TimesOutAgainstAFullBacklog) {
  test::FullListener full;
  ASSERT_TRUE(full.Fill()) << "the backlog never filled";
  const LoopbackServer& server = full.server;
  DeviceLink link;
  auto t0 = Clock::now();
  EXPECT_EQ(link.Open("127.0.0.1", server.Port(), 300), ConnectResult::TimedOut);
  const int waited = MsSince(t0);
  EXPECT_GE(waited, 290);
  EXPECT_LT(waited, 2500);
  t0 = Clock::now();
  // FastPing keeps to its own time-out in the same way: 200 ms asked, so at least 190 ms measured.
  EXPECT_EQ(FastPing("127.0.0.1", server.Port(), 200), 0);
  EXPECT_GE(MsSince(t0), 190);
}

// FastPing returns 1 once a listener accepts, and it resolves a host name as well as a dotted
// address. A null host and port 0 give 0.
TEST(DeviceLinkConnect, FastPingReachesAListenerAndRejectsBadArguments) {
  LoopbackServer server;
  EXPECT_EQ(FastPing("127.0.0.1", server.Port(), 1000), 1);
  EXPECT_EQ(FastPing("localhost", server.Port(), 1000), 1);
  EXPECT_EQ(FastPing(nullptr, server.Port(), 1000), 0);
  EXPECT_EQ(FastPing("127.0.0.1", 0, 1000), 0);
  EXPECT_EQ(FastPing("127.0.0.1", 65536, 1000), 0);  // the port is taken as 16 bits: 0
}

TEST(DeviceLinkReceive, UnitsSplitAcrossManySmallWritesArriveWhole) {
  Connected c;
  Collector got;
  ASSERT_TRUE(c.link.StartReceive(got.Handlers()));
  std::vector<uint8_t> stream;
  std::vector<std::vector<uint8_t>> sent;
  // Unit i carries 5*i body bytes, so unit 0 has an empty body and unit 39 has 195. Writing the
  // stream 3 bytes at a time splits heads and bodies at many different points.
  for (uint32_t i = 0; i < 40; ++i) sent.push_back(Numbered(i, 5 * i));
  sent.push_back(MakeUnit(kMarkerHeartbeat, 0));
  for (const auto& u : sent) Append(stream, u);
  ASSERT_TRUE(WritePieces(c.peer.get(), stream, 3));
  // The handler must get every unit byte for byte and in sending order, including the closing
  // heartbeat.
  ASSERT_TRUE(WaitUntil([&] { return got.Count() == sent.size(); }));
  std::lock_guard lock(got.mu);
  EXPECT_EQ(got.units, sent);
}

// Garbage, a marker this connection does not take, and a unit too long for the buffer all come
// before the two good units. Only those two may reach the handler, which shows that reading picks
// up again on the next valid unit.
TEST(DeviceLinkReceive, GarbageAndAnOversizedUnitDoNotHideTheNextGoodUnit) {
  Connected c;
  Collector got;
  ASSERT_TRUE(c.link.StartReceive(got.Handlers()));
  std::vector<uint8_t> stream(333, 0x5A);                            // garbage
  Append(stream, MakeUnit(kMarkerUpload, 100));                      // not taken on this connection
  Append(stream, MakeUnit(stream::kMarkerVideo, kMaxUnitBody + 1));  // longer than the buffer
  // A body of exactly kMaxUnitBody is the largest one accepted, so this checks the boundary.
  const std::vector<uint8_t> good = Numbered(77, kMaxUnitBody);      // exactly fills it
  Append(stream, good);
  const std::vector<uint8_t> after = Numbered(78);
  Append(stream, after);
  // A separate thread writes the stream in 60000-byte pieces while the test thread waits on the
  // collector.
  std::thread writer([&] { WritePieces(c.peer.get(), stream, 60000); });
  ASSERT_TRUE(WaitUntil([&] { return got.Count() >= 2; }));
  writer.join();
  std::lock_guard lock(got.mu);
  ASSERT_EQ(got.units.size(), 2u);
  EXPECT_EQ(got.units[0], good);
  EXPECT_EQ(got.units[1], after);
}

// The peer closes after one unit. The lost handler must have run exactly once, even after a
// further 100 ms and an explicit StopReceive and Close.
TEST(DeviceLinkReceive, PeerCloseIsReportedOnce) {
  Connected c;
  Collector got;
  ASSERT_TRUE(c.link.StartReceive(got.Handlers()));
  ASSERT_TRUE(WritePieces(c.peer.get(), Numbered(1), 1000));
  c.peer.Reset();
  ASSERT_TRUE(WaitUntil([&] { return got.lost.load() > 0; }));
  EXPECT_EQ(got.Count(), 1u);  // the unit before the close still arrived
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  c.link.StopReceive();
  c.link.Close();
  EXPECT_EQ(got.lost.load(), 1);
}

TEST(DeviceLinkReceive, StoppingIsNotALossAndJoinsPromptly) {
  Connected c;
  Collector got;
  ASSERT_TRUE(c.link.StartReceive(got.Handlers()));
  std::atomic<bool> sending{true};
  std::thread writer([&] {
    // The loop writes units with 4000-byte bodies until sending is cleared or a write fails. After
    // Close, writes are expected to fail.
    for (uint32_t i = 0; sending && WritePieces(c.peer.get(), Numbered(i, 4000), 4008); ++i) {
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return got.Count() > 10; }));
  auto t0 = Clock::now();
  // The stop comes in the middle of a busy stream. It must join within a second and must not be
  // reported as a loss.
  c.link.StopReceive();
  EXPECT_LT(MsSince(t0), 1000);
  EXPECT_FALSE(c.link.Receiving());
  ASSERT_TRUE(c.link.StartReceive(got.Handlers()));  // a stopped link can receive again
  t0 = Clock::now();
  // Close on a link whose restarted thread is running must also return within a second.
  c.link.Close();
  EXPECT_LT(MsSince(t0), 1000);
  // The flag is cleared only after Close, so the writer may already be ending through failed
  // writes.
  sending = false;
  writer.join();
  EXPECT_EQ(got.lost.load(), 0);
}

// While units flow, a holder pauses the thread, reads the next unit itself, and the
// thread goes on behind it: no unit is split, lost or handed out twice.
TEST(DeviceLinkReceive, HoldPausesAtAUnitBoundaryAndResumes) {
  Connected c;
  Collector got;
  ASSERT_TRUE(c.link.StartReceive(got.Handlers()));
  test::NumberedWriter writer(c.peer.get());
  ASSERT_TRUE(WaitUntil([&] { return got.Count() > 100; }));

  std::vector<std::vector<uint8_t>> direct;
  for (int round = 0; round < 5; ++round) {
    // Each round holds the thread, reads one unit directly and checks its marker, which shows the
    // hold took effect at a unit boundary.
    const DeviceLink::Hold hold = c.link.HoldReceiver(1000);
    ASSERT_TRUE(hold.Held());
    const std::size_t before = got.Count();
    const std::vector<uint8_t> unit = test::ReadUnitDirect(c.link);
    ASSERT_FALSE(unit.empty());
    ASSERT_EQ(ReadUnitHead(unit)->marker, stream::kMarkerVideo)
        << "the direct read did not start on a unit";
    EXPECT_EQ(got.Count(), before);  // nothing handed out while held
    direct.push_back(unit);
  }
  const uint32_t written = writer.Finish();
  ASSERT_TRUE(WaitUntil([&] { return test::TookEndMark(got); }));

  std::vector<uint32_t> seen;
  {
    std::lock_guard lock(got.mu);
    for (const auto& u : got.units) seen.push_back(SeqOf(u));
  }
  for (const auto& u : direct) {
    // The test expects NumberedWriter to give unit n a body of 100 + n % 300 bytes. For example,
    // unit 450 carries 250 bytes, so a directly read unit must match that exactly.
    EXPECT_EQ(u, Numbered(SeqOf(u), 100 + SeqOf(u) % 300));
    seen.push_back(SeqOf(u));
  }
  // The sequence numbers from the handler and from the direct reads, merged and sorted, must be
  // exactly 0 to written-1: no gap and no duplicate.
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(seen.size(), written);
  for (uint32_t i = 0; i < written; ++i) ASSERT_EQ(seen[i], i);
}

TEST(DeviceLinkIo, SendsWholePacketsAndSurvivesAClosedPeer) {
  Connected c;
  const CmdPacket p = CmdPacket::Request(1026, 42);
  ASSERT_TRUE(c.link.Send(p.Bytes()));
  std::vector<uint8_t> received(1460);
  std::size_t at = 0;
  // recv may return fewer bytes than asked for, so the loop runs until all 1460 bytes are in.
  while (at < received.size()) {
    const ssize_t n = ::recv(c.peer.get(), received.data() + at, received.size() - at, 0);
    ASSERT_GT(n, 0);
    at += static_cast<std::size_t>(n);
  }
  EXPECT_TRUE(std::equal(received.begin(), received.end(), p.Bytes().begin()));

  // After the peer is gone, sends of 1 MiB with a 500 ms time-out are repeated. Within 20 tries at
  // least one must return false instead of blocking or ending the process.
  c.peer.Reset();
  std::vector<uint8_t> big(1 << 20, 1);
  bool failed = false;
  for (int i = 0; i < 20 && !failed; ++i) failed = !c.link.Send(big, 500);
  EXPECT_TRUE(failed);  // reported as a failure; the process is not ended by a signal
}

TEST(DeviceLinkIo, ReadExactEndsOnTimeOutShortDataAndARunningThread) {
  Connected c;
  std::vector<uint8_t> reply(1460);
  auto t0 = Clock::now();
  // With nothing sent, ReadExact waits out the whole 200 ms before it returns false.
  EXPECT_FALSE(c.link.ReadExact(reply, 200));  // nothing comes
  EXPECT_GE(MsSince(t0), 190);
  ASSERT_TRUE(WritePieces(c.peer.get(), std::vector<uint8_t>(100, 7), 100));
  EXPECT_TRUE(c.link.WaitData(1000));
  // DataSize is polled because the 100 bytes may still be arriving after WaitData returns.
  EXPECT_TRUE(WaitUntil([&] { return c.link.DataSize() == 100; }));
  t0 = Clock::now();
  // ReadExact needs all 1460 bytes, so 100 waiting bytes are not enough and it returns false.
  EXPECT_FALSE(c.link.ReadExact(reply, 200));  // only 100 of 1460 bytes
  EXPECT_LT(MsSince(t0), 2000);

  Collector got;
  ASSERT_TRUE(c.link.StartReceive(got.Handlers()));
  EXPECT_FALSE(c.link.ReadExact(reply, 200));  // the thread owns the stream
}

}  // namespace
}  // namespace kw::fama
