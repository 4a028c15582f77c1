// kwcli run as a child process tells what happened: each cause of a failure has its own
// message and exit status, a lost connection is told as it happens, --json output is one
// JSON document, options a command does not take and surplus arguments are usage errors,
// and the device's own type decides its channels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "fama/loopback_server.h"
#include "kwcli_fixture.h"
#include "support/wait_util.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;
using fama::test::LoopbackServer;
using fama::test::PeerScript;
using fama::test::ScriptedPeer;

// Adds a runner and the fixture device's port as text, for building kwcli command lines.
class KwcliTruthTest : public KwcliTest {
 protected:
  struct Result {
    int code = -1;
    std::string output;  // stdout and stderr together
  };
  // Runs kwcli with args and logs to dir_ plus name. A run that does not end within 60 s is
  // recorded as a failure, but its status and output are still returned so the caller's checks
  // show what happened.
  Result Run(std::vector<std::string> args, const std::string& name) {
    args.insert(args.begin(), KWCLI_PATH);
    ChildProcess cli(args, dir_ + name + ".log");
    EXPECT_TRUE(cli.Wait(60s));
    return {cli.ExitCode(), cli.Output()};
  }
  std::string Port() const { return std::to_string(device_->Port()); }
};

TEST_F(KwcliTruthTest, EachCauseOfAFailureHasItsMessageAndExitStatus) {
  const std::string json = dir_ + "fields.json";
  // An empty object is valid JSON, so the no-rights cases fail on rights and not on reading the
  // file.
  std::ofstream(json) << "{}";
  const std::string noUsers = dir_ + "no_users.json";
  std::ofstream(noUsers) << R"({"count": 0})";  // a user table the device does not take
  const std::string existing = dir_ + "existing.jpg";
  // A file already at the snapshot's --out path, for the "output exists" case.
  std::ofstream(existing) << "x";
  // One peer answers the login with something other than a login answer and the other never
  // answers; they give the "not a device" and "time-out" cases.
  ScriptedPeer garbage(PeerScript::Garbage);
  ScriptedPeer silent(PeerScript::Silent);
  // The server is a temporary destroyed at the end of this statement, so its port has no listener
  // when the "nothing listening" case runs.
  const std::string closedPort = std::to_string(LoopbackServer().Port());
  // Exit statuses by cause: 2 usage, 3 no listener, 4 not a device, 5 login refused, 6 time-out, 7
  // refused by the device, 8 no rights, 9 a local file problem.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {"nothing listening", {"info", "--port", closedPort}, 3, "nothing is listening"},
      {"not a device",
       {"info", "--port", std::to_string(garbage.Port())},
       4,
       "is not a device: it answered the login with something else"},
      {"login refused", {"info", "--port", Port(), "--password", "wrong"}, 5, "refused the login"},
      {"time-out",
       {"info", "--port", std::to_string(silent.Port()), "--timeout", "300"},
       6,
       "timed out"},
      {"no rights",
       {"cfg", "set", "VideoCfg", "--json", json, "--port", Port(), "--user", "guest", "--password",
        "guest"},
       8,
       "no rights for setting VideoCfg"},
      {"no rights",
       {"time", "set", "--port", Port(), "--user", "guest", "--password", "guest"},
       8,
       "no rights for setting the device time"},
      {"refused by the device",
       {"cfg", "set", "UserCfg", "--json", noUsers, "--port", Port()},
       7,
       "the device refused setting UserCfg"},
      {"file missing",
       {"cfg", "set", "VideoCfg", "--json", dir_ + "none.json", "--port", Port()},
       9,
       "none.json: No such file or directory"},
      {"output exists", {"snapshot", "--out", existing, "--port", Port()}, 9, "exists already"},
      {"no such channel",
       {"snapshot", "--chl", "1", "--port", Port()},
       2,
       "the device has 1 channel; channel 1 is not one of them"},
      {"unknown option", {"info", "--bogus", "--port", Port()}, 2, "unknown option --bogus"},
      {"option of another command", {"info", "--chl", "0"}, 2, "unknown option --chl for info"},
      {"surplus argument", {"info", "extra"}, 2, "surplus: extra"},
      {"surplus argument", {"convert", "a.ra2", "b.avi", "c"}, 2, "surplus: c"},
      {"missing argument", {"serial"}, 2, "serial needs 1 argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Run's output joins stdout and stderr, so the message may appear on either.
    const Result r = Run(c.args, "case");
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // Status 2 is the usage status, so those cases must also print the usage line.
    if (c.code == 2) {
      EXPECT_NE(r.output.find("usage: kwcli "), std::string::npos) << r.output;
    }
  }
  // Neither the missing channel nor the existing output got as far as playing.
  EXPECT_TRUE(device_->Observations().plays.empty());
}

TEST_F(KwcliTruthTest, ALostConnectionIsToldAtOnceAndALastingLossEndsWithItsStatus) {
  // The first pass drops the device's connections, which it then accepts again, so kwcli
  // reconnects and ends its five seconds with 0. The second pass stops the device, so reconnecting
  // fails and kwcli exits with 10.
  for (const bool back : {true, false}) {
    SCOPED_TRACE(back ? "regained" : "lost for good");
    ChildProcess watch({KWCLI_PATH, "watch", "--seconds", "5", "--port", Port()},
                       dir_ + "watch.log");
    // Waiting for the first one-second report makes the loss happen during the watch, on an
    // established connection.
    ASSERT_TRUE(WaitUntil([&] { return watch.Output().find("[ 1s]") != std::string::npos; }, 20s))
        << watch.Output();
    if (back)
      device_->DropConnections();
    else
      device_->Stop();
    ASSERT_TRUE(watch.Wait(60s));
    const std::string out = watch.Output();
    const std::string at = "127.0.0.1:" + Port();
    EXPECT_NE(out.find("kwcli: connection to " + at + " lost; reconnecting"), std::string::npos)
        << out;
    if (back) {
      EXPECT_NE(out.find("kwcli: reconnected to " + at), std::string::npos) << out;
      EXPECT_EQ(watch.ExitCode(), 0) << out;
    } else {
      EXPECT_NE(out.find("lost and not regained"), std::string::npos) << out;
      EXPECT_EQ(watch.ExitCode(), 10) << out;
    }
  }
}

TEST_F(KwcliTruthTest, AProgressBarEndsAtAHundredPercentOnALineOfItsOwn) {
  // Records two seconds into dir_/rec; the .ra2 file found there is then converted, the last one
  // listed if there are several.
  const Result rec =
      Run({"record", "--seconds", "2", "--out", dir_ + "rec", "--port", Port()}, "record");
  ASSERT_EQ(rec.code, 0) << rec.output;
  std::string file;
  for (const auto& e : std::filesystem::directory_iterator(dir_ + "rec"))
    if (e.path().extension() == ".ra2") file = e.path().string();
  ASSERT_FALSE(file.empty()) << rec.output;

  const Result ok = Run({"convert", file, dir_ + "out.avi"}, "convert");
  ASSERT_EQ(ok.code, 0) << ok.output;
  // The bar's last drawing is 100 % and its line ends right after it.
  const std::size_t last = ok.output.rfind('\r');
  ASSERT_NE(last, std::string::npos) << ok.output;
  const std::size_t end = ok.output.find('\n', last);
  ASSERT_NE(end, std::string::npos) << ok.output;
  const std::string line = ok.output.substr(last + 1, end - last - 1);
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[#{40}\] 100% [0-9.]+/[0-9.]+ MB)"))) << line;
}

TEST_F(KwcliTruthTest, JsonOutputIsOneDocument) {
  // Run joins stdout and stderr, so a diagnostic line on either would make the parse below throw.
  const Result info = Run({"info", "--json", "--port", Port()}, "info");
  ASSERT_EQ(info.code, 0) << info.output;
  const auto doc = nlohmann::json::parse(info.output);  // throws on anything around it
  EXPECT_EQ(doc.at("device").at("channels"), 1);
  EXPECT_EQ(doc.at("picture").at("width"), 352);
  EXPECT_GE(doc.at("user_connections").get<int>(), 1);

  // cfg get prints JSON without --json, and it must be an object.
  const Result cfg = Run({"cfg", "get", "VideoCfg", "--chl", "0", "--port", Port()}, "cfg");
  ASSERT_EQ(cfg.code, 0) << cfg.output;
  EXPECT_TRUE(nlohmann::json::parse(cfg.output).is_object());
}

TEST_F(KwcliTruthTest, TheDevicesOwnTypeGivesItsChannels) {
  // A second device with four channels: kwcli must take the count from the device, so channel 3
  // works and channel 4 is refused with the plural message.
  sim::SimConfig config;
  config.channels = 4;
  sim::SimDevice four(config);
  ASSERT_TRUE(four.Start()) << four.LastError();
  const std::string port = std::to_string(four.Port());
  const Result shot =
      Run({"snapshot", "--chl", "3", "--out", dir_ + "chl3.jpg", "--port", port}, "chl3");
  EXPECT_EQ(shot.code, 0) << shot.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ + "chl3.jpg")) << shot.output;
  const Result none = Run({"snapshot", "--chl", "4", "--port", port}, "chl4");
  EXPECT_EQ(none.code, 2) << none.output;
  EXPECT_NE(none.output.find("the device has 4 channels"), std::string::npos) << none.output;
}

}  // namespace
}  // namespace kw::test
