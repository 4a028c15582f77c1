// kwcli play run as a child process against the simulated device on loopback: it draws
// the channel's main stream, or with --sub its sub-stream, and reports the picture size.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "kwcli_fixture.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

using KwcliPlayTest = KwcliTest;

TEST_F(KwcliPlayTest, PlaysTheMainStreamOrWithSubTheSubStream) {
  struct Case {
    bool sub;
    const char* size;  // the simulator's main stream and its default sub-stream
  } cases[] = {{false, "picture 352x288"}, {true, "picture 704x576"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    if (c.sub && !device_->HasSubStream()) continue;  // no H.264 encoder here
    std::vector<std::string> argv{KWCLI_PATH, "play",   "--seconds",
                                  "2",        "--port", std::to_string(device_->Port())};
    if (c.sub) argv.push_back("--sub");
    ChildProcess play(argv, dir_ + (c.sub ? "sub.log" : "main.log"));
    ASSERT_TRUE(play.Wait(30s));
    const std::string out = play.Output();
    EXPECT_EQ(play.ExitCode(), 0) << out;
    // The last second's line: pictures were drawn, at the stream's size.
    const std::size_t last = out.rfind("[ 2s]");
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_NE(out.find(c.size, last), std::string::npos) << out;
    EXPECT_EQ(out.find("(0 in the last second)", last), std::string::npos) << out;
  }
  const auto plays = device_->Observations().plays;
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(plays.front().videoMask, 1u);
  EXPECT_EQ(plays.front().subVideoMask, 0u);
  if (device_->HasSubStream()) {
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays.back().videoMask, 0u);
    EXPECT_EQ(plays.back().subVideoMask, 1u);
  }
}

}  // namespace
}  // namespace kw::test
