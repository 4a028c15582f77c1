// TKwConn: a failed connect tells its cause, from peers that are not a device (nothing
// listening, a full listen queue, garbage, a close, silence) and from a device that
// refuses the user.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string_view>

#include "fama/kw_conn.h"
#include "kw_conn_fixture.h"
#include "loopback_server.h"

namespace kw::fama::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST_F(ConnTest, AFailedConnectTellsItsCause) {
  constexpr int kTimeoutMs = 400;
  struct Case {
    const char* what;
    ConnectFailure expected;
  } cases[] = {
      {"nothing listening", ConnectFailure::NothingListening},
      {"connect not completed", ConnectFailure::TimedOut},
      {"garbage answer", ConnectFailure::NotADevice},
      {"closed without an answer", ConnectFailure::NoLoginReply},
      {"silent after the login", ConnectFailure::TimedOut},
      {"wrong password", ConnectFailure::LoginRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string_view what = c.what;
    std::unique_ptr<ScriptedPeer> peer;
    FullListener full;
    ConnParams p = Params(Account{"admin", "wrong", 3});
    p.connTimeOutMs = kTimeoutMs;
    if (what == "nothing listening") {
      p.port = LoopbackServer().Port();  // closed again at once
    } else if (what == "connect not completed") {
      ASSERT_TRUE(full.Fill());
      p.port = full.server.Port();
    } else if (what != "wrong password") {
      peer =
          std::make_unique<ScriptedPeer>(what == "garbage answer"             ? PeerScript::Garbage
                                         : what == "closed without an answer" ? PeerScript::Close
                                                                              : PeerScript::Silent);
      p.port = peer->Port();
    }
    TKwConn conn(ConnKind::Command);
    conn.SetParams(p);
    const auto start = Clock::now();
    EXPECT_FALSE(conn.Connect());
    EXPECT_EQ(conn.LastFailure(), c.expected) << ConnectFailureText(conn.LastFailure());
    EXPECT_FALSE(conn.IsLoggedIn());
    // The connect time-out bounds the wait for the login answer too (the command
    // time-out would be 3 s); generous for a loaded machine.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
  }
}

}  // namespace
}  // namespace kw::fama::test
