// The receive thread of a device link: sleeping without wake-ups, units passed over by
// a holder, and a handler that reads the stream itself.
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "link_fixture.h"

namespace kw::fama {
namespace {

using test::Collector;
using test::Connected;
using test::Numbered;
using test::SeqOf;
using test::WaitUntil;
using test::WritePieces;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Context switches (voluntary and not) of one thread of this process so far.
long ContextSwitches(long tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  long total = 0;
  for (std::string line; std::getline(status, line);)
    if (line.find("ctxt_switches:") != std::string::npos)
      total += std::stol(line.substr(line.find(':') + 1));
  return total;
}

TEST(DeviceLinkReceive, IdleThreadSleepsWithoutWakeUpsAndAnswersAtOnce) {
  Connected c;
  std::atomic<long> tid{0};
  Collector got;
  ASSERT_TRUE(c.link.StartReceive({[&](std::span<const uint8_t> u) {
                                     tid = static_cast<long>(::syscall(SYS_gettid));
                                     got.Add(u);
                                   },
                                   {}}));
  ASSERT_TRUE(WritePieces(c.peer.get(), Numbered(0), 100));
  ASSERT_TRUE(WaitUntil([&] { return got.Count() == 1; }));
  std::this_thread::sleep_for(20ms);  // back in its wait

  const long before = ContextSwitches(tid);
  std::this_thread::sleep_for(400ms);
  EXPECT_LE(ContextSwitches(tid) - before, 1) << "the idle receive thread woke up";

  // Nothing to wait out: a hold and a stop are answered at once.
  auto t0 = Clock::now();
  {
    const DeviceLink::Hold hold = c.link.HoldReceiver(1000);
    EXPECT_TRUE(hold.Held());
  }
  EXPECT_LT(Clock::now() - t0, 100ms);
  ASSERT_TRUE(WritePieces(c.peer.get(), Numbered(1), 100));  // still receiving after it
  ASSERT_TRUE(WaitUntil([&] { return got.Count() == 2; }));
  t0 = Clock::now();
  c.link.StopReceive();
  EXPECT_LT(Clock::now() - t0, 100ms);
}

// While units flow, holders read some units themselves and pass every one of them on:
// the thread delivers them after each hold, so the handler sees the whole stream in
// order, on the receive thread alone.
TEST(DeviceLinkReceive, UnitsPassedOnByAHolderArriveInStreamOrder) {
  Connected c;
  Collector got;
  ASSERT_TRUE(c.link.StartReceive(got.Handlers()));
  test::NumberedWriter writer(c.peer.get());
  ASSERT_TRUE(WaitUntil([&] { return got.Count() > 50; }));

  for (int round = 0; round < 5; ++round) {
    DeviceLink::Hold hold = c.link.HoldReceiver(1000);
    ASSERT_TRUE(hold.Held());
    const std::size_t before = got.Count();
    for (int i = 0; i < 3; ++i) {
      const std::vector<uint8_t> unit = test::ReadUnitDirect(c.link);
      ASSERT_FALSE(unit.empty());
      hold.PassOn(unit);
    }
    EXPECT_EQ(got.Count(), before);  // not delivered while held
  }
  const uint32_t written = writer.Finish();
  ASSERT_TRUE(WaitUntil([&] { return test::TookEndMark(got); }));

  std::lock_guard lock(got.mu);
  ASSERT_EQ(got.units.size(), written);
  for (uint32_t i = 0; i < written; ++i) ASSERT_EQ(SeqOf(got.units[i]), i) << "at " << i;
  for (const std::thread::id id : got.threads) {
    EXPECT_EQ(id, got.threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

// Units 0..9 arrive in one piece, so the thread has them all buffered. The handler of
// unit 3 holds the stream itself, reads units 4 and 5 and passes 4 on: the thread then
// delivers 4 and goes on with 6, and unit 3's bytes stayed in place meanwhile.
TEST(DeviceLinkReceive, HandlerHoldsAndReadsTheStreamRightAfterItsUnit) {
  Connected c;
  std::vector<uint8_t> burst;
  for (uint32_t i = 0; i < 10; ++i) test::Append(burst, Numbered(i, 200));
  ASSERT_TRUE(WritePieces(c.peer.get(), burst, burst.size()));
  std::this_thread::sleep_for(50ms);  // all of it waits on the socket

  Collector got;
  std::vector<std::vector<uint8_t>> direct;
  bool held = false, unitIntact = false;
  Clock::duration holdTook{};
  ASSERT_TRUE(c.link.StartReceive({[&](std::span<const uint8_t> u) {
                                     got.Add(u);
                                     if (SeqOf(u) != 3) return;
                                     const auto t0 = Clock::now();
                                     DeviceLink::Hold hold = c.link.HoldReceiver(1000);
                                     holdTook = Clock::now() - t0;
                                     held = hold.Held();
                                     direct.push_back(test::ReadUnitDirect(c.link, 500));
                                     direct.push_back(test::ReadUnitDirect(c.link, 500));
                                     hold.PassOn(direct[0]);
                                     unitIntact = std::vector<uint8_t>(u.begin(), u.end()) ==
                                                  Numbered(3, 200);
                                   },
                                   {}}));
  ASSERT_TRUE(WaitUntil([&] { return got.Count() == 9; }));
  c.link.StopReceive();
  EXPECT_TRUE(held);
  EXPECT_LT(holdTook, 100ms);
  EXPECT_TRUE(unitIntact);
  ASSERT_EQ(direct.size(), 2u);
  EXPECT_EQ(direct[0], Numbered(4, 200));
  EXPECT_EQ(direct[1], Numbered(5, 200));
  std::vector<uint32_t> seqs;
  for (const auto& u : got.units) seqs.push_back(SeqOf(u));
  EXPECT_EQ(seqs, (std::vector<uint32_t>{0, 1, 2, 3, 4, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace kw::fama
