// TKwConn across threads: the abort event, units passed over by an exchange, and a unit
// handler that exchanges on or disconnects its own connection.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "fama/alarm_packet.h"
#include "fama/command_codes.h"
#include "fama/kw_conn.h"
#include "kw_conn_fixture.h"
#include "loopback_server.h"
#include "support/cancel_timing.h"

namespace kw::fama::test {
namespace {

using Clock = std::chrono::steady_clock;
using kw::test::MsFromSignalToReturn;

std::optional<AlarmPacket> AsAlarm(std::span<const uint8_t> unit) {
  CmdPacket p;
  if (!CmdPacket::FromBytes(unit, p)) return std::nullopt;
  return AlarmPacket::Parse(p);
}

struct Call {
  const char* name;
  std::function<bool(TKwConn&)> run;
};

// Calls that wait for the device's answer.
std::vector<Call> Exchanges() {
  // Each run returns whether the call succeeded, and the name goes into SCOPED_TRACE so a failure
  // shows which call it was.
  return {
      {"get record",
       [](TKwConn& c) {
         // The buffer is sized from the record's own info so GetRecord has room for the whole
         // NetCfg record.
         std::vector<uint8_t> b(rec::Info(RecordId::NetCfg).size);
         return c.GetRecord(RecordId::NetCfg, b, 0, false);
       }},
      {"set record",
       [](TKwConn& c) {
         std::vector<uint8_t> b(rec::Info(RecordId::NetCfg).size);
         // The record is read first and written back as it was; the case succeeds only if both the
         // read and the write do.
         return c.GetRecord(RecordId::NetCfg, b, 0, true) && c.SetRecord(RecordId::NetCfg, b, 0);
       }},
      {"device time", [](TKwConn& c) { return c.GetDevTime() != 0; }},
      {"configuration block",
       [](TKwConn& c) {
         CfgImageCopy target;
         return c.LoadCfgImage(target);
       }},
  };
}

TEST_F(ConnTest, AbortEndsAConnectInProgressAtOnce) {
  // A connect can block in two places: a device that accepts but stalls the login, or a listener
  // whose backlog is full, so the TCP connect itself hangs. With connTimeOutMs at 5000, a return
  // under 100 ms shows that the abort ended the call, not the time-out.
  for (const bool stalledDevice : {true, false}) {
    SCOPED_TRACE(stalledDevice ? "login to a stalled device" : "TCP connect to a full backlog");
    ConnParams params = Params();
    params.connTimeOutMs = 5000;
    FullListener full;
    if (stalledDevice) {
      sim::SimFaults faults;
      faults.stall = true;
      Dev().SetFaults(faults);
    } else {
      ASSERT_TRUE(full.Fill());
      params.port = full.server.Port();
    }
    platform::WakeEvent abort;
    TKwConn conn(ConnKind::Command);
    conn.SetParams(params);
    conn.SetAbort(&abort);
    // ok starts true, so EXPECT_FALSE proves that Connect really returned false.
    bool ok = true;
    EXPECT_LT(MsFromSignalToReturn(abort, [&] { ok = conn.Connect(); }), 100);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(conn.IsLoggedIn());
  }
}

TEST_F(ConnTest, AbortEndsAnExchangeWithAStalledDeviceAtOnce) {
  for (const Call& call : Exchanges()) {
    SCOPED_TRACE(call.name);
    // Each call gets a fresh device. The stall is set only after Connect, so the login succeeds
    // and only the exchange hangs.
    StartDevice();
    auto conn = Connect();
    platform::WakeEvent abort;
    conn->SetAbort(&abort);
    sim::SimFaults faults;
    faults.stall = true;
    Dev().SetFaults(faults);
    bool ok = true;
    EXPECT_LT(MsFromSignalToReturn(abort, [&] { ok = call.run(*conn); }), 100);
    EXPECT_FALSE(ok);
  }
}

TEST_F(ConnTest, WhileTheAbortIsSignalledEveryCallFailsAtOnceAndNothingIsSent) {
  auto conn = Connect();
  platform::WakeEvent abort;
  conn->SetAbort(&abort);
  // The event is signalled before any call, so each call finds it already set when it starts.
  abort.Signal();
  // This is the baseline of commands seen. Later exactly one more must appear, the GetTime sent
  // after Clear, which shows that none of the aborted calls put anything on the wire.
  const std::size_t before = CommandsSeen();
  std::vector<Call> calls = Exchanges();
  calls.push_back({"send packet", [](TKwConn& c) {
                     CmdPacket p = CmdPacket::Request(cmd::kGetTime, 0);
                     return c.SendPacket(p);
                   }});
  calls.push_back({"send raw", [](TKwConn& c) {
                     const CmdPacket p = CmdPacket::Request(cmd::kGetTime, c.SessionId());
                     return c.SendRaw(p.Bytes());
                   }});
  // This case uses a second connection that shares the same abort event, captured by reference.
  calls.push_back({"connect", [&](TKwConn&) {
                     TKwConn other(ConnKind::Command);
                     other.SetParams(Params());
                     other.SetAbort(&abort);
                     return other.Connect();
                   }});
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    const auto t0 = Clock::now();
    EXPECT_FALSE(call.run(*conn));
    EXPECT_LT(Clock::now() - t0, 100ms);
  }
  // Once the event is cleared, the same connection must work again.
  abort.Clear();
  EXPECT_NE(conn->GetDevTime(), 0.0);
  ASSERT_TRUE(
      Dev().WaitFor([&](const sim::SimObservations& o) { return o.commands.size() > before; }, 2s));
  const auto seen = Dev().Observations().commands;
  ASSERT_EQ(seen.size(), before + 1);
  EXPECT_EQ(seen[before], cmd::kGetTime);
}

// Alarm 7 arrives in front of the reply to an exchange on the main thread; the receive
// thread delivers it afterwards, and its handler reads the device time on the same
// connection; alarm 8 arrives in front of that reply and follows once the handler is done.
TEST_F(ConnTest, HandlerMayExchangeOnItsOwnConnection) {
  sim::SimConfig cfg;
  // Alarms travel on the command connection itself. With alarmsBeforeReply, a pending alarm is
  // placed in front of the next reply.
  cfg.alarmRoute = sim::AlarmRoute::Command;
  StartDevice(cfg);
  sim::SimFaults faults;
  faults.alarmsBeforeReply = true;
  Dev().SetFaults(faults);
  auto conn = Connect();

  std::mutex mu;
  std::vector<uint32_t> types;
  std::vector<std::thread::id> threads;
  // exchange(true) returns the previous value, so true here means a second handler call began
  // before the first had ended.
  std::atomic<bool> inHandler{false}, overlapped{false};
  double nestedTime = 0;
  Clock::duration nestedTook{};
  UnitHandlers handlers;
  handlers.onUnit = [&](std::span<const uint8_t> unit) {
    const auto alarm = AsAlarm(unit);
    if (!alarm) return;
    if (inHandler.exchange(true)) overlapped = true;
    {
      std::lock_guard lock(mu);
      types.push_back(alarm->type);
      threads.push_back(std::this_thread::get_id());
    }
    if (alarm->type == 7) {
      // Alarm 8 is queued before the nested GetDevTime, so it lands in front of that reply.
      Dev().PushAlarm(8, 0, 1);
      const auto t0 = Clock::now();
      nestedTime = conn->GetDevTime();
      // The 1 s bound checks that the nested exchange got its reply while the receive thread was
      // itself busy inside this handler.
      nestedTook = Clock::now() - t0;
    }
    inHandler = false;
  };
  // Handlers are registered before alarm 7 is pushed, so the alarm cannot arrive unhandled.
  ASSERT_TRUE(conn->StartReceive(kCommandConnMarkers, handlers));
  Dev().PushAlarm(7, 0, 1);
  // This main-thread exchange is the one whose reply alarm 7 precedes.
  EXPECT_NE(conn->GetDevTime(), 0.0);
  ASSERT_TRUE(kw::test::WaitUntil([&] {
    std::lock_guard lock(mu);
    return types.size() == 2;
  }));
  std::lock_guard lock(mu);
  EXPECT_EQ(types, (std::vector<uint32_t>{7, 8}));
  EXPECT_NE(nestedTime, 0.0);
  EXPECT_LT(nestedTook, 1s);
  EXPECT_FALSE(overlapped);
  // Both alarms are delivered on one thread, and that thread is not the test's main thread.
  EXPECT_EQ(threads[0], threads[1]);
  EXPECT_NE(threads[0], std::this_thread::get_id());
}

// The handler disconnects while another thread waits to exchange on the same connection.
TEST_F(ConnTest, HandlerMayDisconnectItsOwnConnection) {
  for (const bool reconnect : {true, false}) {
    SCOPED_TRACE(reconnect ? "then connected again from another thread" : "then destroyed");
    sim::SimConfig cfg;
    cfg.alarmRoute = sim::AlarmRoute::Command;
    StartDevice(cfg);
    auto conn = Connect();
    std::atomic<bool> inHandler{false}, done{false};
    // lost counts calls of the second handler. The test expects none, even though the handler
    // itself closes the connection.
    std::atomic<int> lost{0};
    bool result = false, loggedIn = true;
    Clock::duration took{};
    UnitHandlers handlers{[&](std::span<const uint8_t> unit) {
                            if (!AsAlarm(unit)) return;
                            inHandler = true;
                            // The sleep gives the exchanger thread time to start waiting on the
                            // connection before DisConnect runs.
                            std::this_thread::sleep_for(100ms);  // the exchange below waits
                            const auto t0 = Clock::now();
                            // DisConnect runs on the receive thread, inside its own handler, and
                            // must return in under 100 ms.
                            result = conn->DisConnect();
                            took = Clock::now() - t0;
                            loggedIn = conn->IsLoggedIn();
                            done = true;
                          },
                          [&] { ++lost; }};
    ASSERT_TRUE(conn->StartReceive(kCommandConnMarkers, handlers));
    Dev().PushAlarm(1, 0, 1);
    ASSERT_TRUE(kw::test::WaitUntil([&] { return inHandler.load(); }));
    // The exchanger's result is ignored. Joining it after done shows that DisConnect let the
    // waiting exchange return.
    std::thread exchanger([&] { conn->GetDevTime(); });
    ASSERT_TRUE(kw::test::WaitUntil([&] { return done.load(); }));
    exchanger.join();
    EXPECT_TRUE(result);
    EXPECT_LT(took, 100ms);
    EXPECT_FALSE(loggedIn);
    EXPECT_TRUE(Dev().WaitFor([](const sim::SimObservations& o) { return o.connectionsNow == 0; },
                              2s));  // the socket was shut down
    if (reconnect) {
      ASSERT_TRUE(conn->Connect());
      EXPECT_NE(conn->GetDevTime(), 0.0);
    }
    // Destroying the connection, whether it was reconnected or not, must not raise the lost
    // handler.
    conn.reset();
    EXPECT_EQ(lost.load(), 0);
  }
}

}  // namespace
}  // namespace kw::fama::test
