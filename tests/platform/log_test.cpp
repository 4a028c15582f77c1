// The logger: what the application's receiver gets, the level filter of both sinks,
// caught exceptions, a receiver that calls back into the logger, and the stderr line.
#include "platform/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "support/log_capture.h"

namespace kw {
namespace {

using test::LogCapture;
using test::LogLine;

TEST(Log, ReceiverGetsLevelContextAndText) {
  LogCapture capture(4);
  Log(LogLevel::Error, {"127.0.0.1:9000", 65537}, "connect failed");
  Log(LogLevel::Warning, {"127.0.0.1:9000", 0}, "slow");
  Log(LogLevel::Info, {"", 7}, "playing");
  Log(LogLevel::Debug, {}, "tick");
  const std::vector<LogLine> expected = {
      {1, "127.0.0.1:9000 h=65537", "connect failed"},
      {2, "127.0.0.1:9000", "slow"},
      {3, "h=7", "playing"},
      {4, "", "tick"},
  };
  EXPECT_EQ(LogCapture::Lines(), expected);
}

TEST(Log, MaxLevelFiltersTheReceiverAndStderr) {
  struct Case {
    int maxLevel;
    int lines;  // of one line at each level 1..4
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{0, 1}, Case{9, 4}}) {
    SCOPED_TRACE(c.maxLevel);
    LogCapture capture(c.maxLevel);
    for (LogLevel l : {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug})
      Log(l, {}, "x");
    EXPECT_EQ(LogCapture::Lines().size(), static_cast<std::size_t>(c.lines));
  }
  // stderr: errors and warnings by default, info once asked for.
  ASSERT_EQ(Kw_SetLogCallback(nullptr, 2, 0), 1);
  ::testing::internal::CaptureStderr();
  Log(LogLevel::Info, {}, "hidden");
  Kw_SetLogCallback(nullptr, 3, 0);
  Log(LogLevel::Info, {}, "shown");
  Log(LogLevel::Debug, {}, "hidden too");
  Kw_SetLogCallback(nullptr, 2, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kwsdk: [info] shown\n");
}

TEST(Log, CaughtFailuresAreLoggedOnceAtError) {
  LogCapture capture(4);
  try {
    throw std::runtime_error("boom");
  } catch (...) {
    LogCaught({"10.1.2.3:5000", 3}, "Connect");
  }
  try {
    throw 42;
  } catch (...) {
    LogCaught({}, "timer");
  }
  const std::vector<LogLine> expected = {
      {1, "10.1.2.3:5000 h=3", "Connect: boom"},
      {1, "", "timer: unknown failure"},
  };
  EXPECT_EQ(LogCapture::Lines(), expected);
}

// The first receiver hands over to the second, logs from inside (that line goes to
// stderr, not back into it) and throws (swallowed).
std::vector<std::string> g_first;
void First(int, const char*, const char* text, int) {
  g_first.push_back(text);
  Kw_SetLogCallback(&LogCapture::Receive, 4, 0);
  Log(LogLevel::Error, {}, "from inside the receiver");
  throw std::runtime_error("receiver fault");
}

TEST(Log, ReceiverMaySetTheReceiverLogAndThrow) {
  LogCapture capture(4);
  g_first.clear();
  ASSERT_EQ(Kw_SetLogCallback(&First, 4, 0), 1);
  ::testing::internal::CaptureStderr();
  Log(LogLevel::Warning, {}, "one");
  const std::string err = ::testing::internal::GetCapturedStderr();
  Log(LogLevel::Warning, {}, "two");
  EXPECT_EQ(g_first, std::vector<std::string>{"one"});
  EXPECT_EQ(err, "kwsdk: [error] from inside the receiver\n");
  EXPECT_EQ(LogCapture::Lines(), (std::vector<LogLine>{{2, "", "two"}}));
}

TEST(Log, StderrGetsOneLinePerMessageWithEmptyPartsLeftOut) {
  ASSERT_EQ(Kw_SetLogCallback(nullptr, 2, 0), 1);
  ::testing::internal::CaptureStderr();
  Log(LogLevel::Warning, {"192.168.1.9:5000", 12}, "no answer");
  Log(LogLevel::Error, {"", 12}, "lost");
  Log(LogLevel::Error, {}, "plain");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "kwsdk: [warning] 192.168.1.9:5000 h=12: no answer\n"
            "kwsdk: [error] h=12: lost\n"
            "kwsdk: [error] plain\n");
}

}  // namespace
}  // namespace kw
