// The kwsim program run as a child process: its help, its refusal of bad arguments, its
// defaults, the login time-out and the alarms raised from outside with signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "famb/c2_alarm_codes.h"
#include "famb/device_port.h"
#include "famb/param_link.h"
#include "platform/util_temp_dir.h"
#include "raw_client.h"
#include "sim_options.h"
#include "stream/le_bytes.h"

namespace kw::sim {
namespace {

using namespace std::chrono_literals;
using kw::test::ChildProcess;
using test::RawClient;
using test::WaitUnit;

// The line of text that starts with prefix, or empty.
std::string LineStarting(const std::string& text, const std::string& prefix) {
  // The match is at 0 when text begins with prefix; otherwise the prefix must follow a newline, so
  // a match inside a line does not count. Example: text "a\n  --fps N x" with prefix "  --fps N"
  // is found at 1 and gives "  --fps N x".
  std::size_t at = text.starts_with(prefix) ? 0 : text.find("\n" + prefix);
  if (at == std::string::npos) return {};
  // Steps past the newline that was matched with the prefix; a match at 0 is already on the
  // prefix.
  if (text[at] == '\n') ++at;
  // On the last line find gives npos, and substr then takes the rest of the text.
  return text.substr(at, text.find('\n', at) - at);
}

// Runs the kwsim program. Run is for programs that end by themselves; Start keeps one running in
// device_ until the test signals it or ends.
class KwsimProgramTest : public TempDirTest {
 protected:
  // Runs kwsim with args to its end; stdout and stderr are kept apart.
  std::unique_ptr<ChildProcess> Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KWSIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // stdout and stderr go to separate files so the bad-argument cases can require an empty
    // stdout.
    auto p = std::make_unique<ChildProcess>(argv, dir_ + "out.txt", dir_ + "err.txt");
    // A run that does not end in 30 s is a failure, but the process is still returned for the
    // caller's checks.
    EXPECT_TRUE(p->Wait(30s));
    return p;
  }

  // Starts kwsim on a free port with args; the port it listens on, 0 when it says none.
  int Start(const std::vector<std::string>& args) {
    // --port 0 lets the system choose a free port; the line the program prints tells which one.
    std::vector<std::string> argv{KWSIM_PATH, "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    device_ = std::make_unique<ChildProcess>(argv, dir_ + "kwsim.log");
    const std::string said = "kwsim listening on 127.0.0.1 port ";
    const auto end = std::chrono::steady_clock::now() + 30s;
    // Polls every 20 ms until the line appears, the program exits or 30 s pass.
    while (std::chrono::steady_clock::now() < end && device_->Running()) {
      const std::string out = device_->Output();
      // The number is complete only once the newline follows it; reading earlier could take a
      // partly written number, such as 41 of 41873.
      if (const auto at = out.find(said); at != std::string::npos && out.find('\n', at) != out.npos)
        return std::stoi(out.substr(at + said.size()));
      std::this_thread::sleep_for(20ms);
    }
    // 0 also marks failure, so callers assert a positive port.
    ADD_FAILURE() << "kwsim did not start: " << device_->Output();
    return 0;
  }

  std::unique_ptr<ChildProcess> device_;
};

// Both help spellings must print the full usage on stdout; afterwards each bad command line must
// exit 2.
TEST_F(KwsimProgramTest, HelpListsEveryOptionWithItsDefaultAndBadArgumentsExit2) {
  // Every option a user may give, the fault switches included.
  const char* const options[] = {"--family",
                                 "--b-alarm-kind",
                                 "--b-split-login",
                                 "--b-refuse-param",
                                 "--b-stall-streams",
                                 "--b-bad-magic",
                                 "--b-bad-length",
                                 "--b-cut-block",
                                 "--port",
                                 "--bind",
                                 "--user",
                                 "--password",
                                 "--login-timeout",
                                 "--max-connections",
                                 "--channels",
                                 "--type",
                                 "--block",
                                 "--seed",
                                 "--clip",
                                 "--codec",
                                 "--size",
                                 "--fps",
                                 "--sub-clip",
                                 "--sub-codec",
                                 "--sub-size",
                                 "--sub-kbps",
                                 "--alarm-type",
                                 "--alarm-channel",
                                 "--alarm-route",
                                 "--refuse-login",
                                 "--stall",
                                 "--drop-after",
                                 "--truncate-config",
                                 "--garbage-units",
                                 "--oversized-units",
                                 "--oversized-length",
                                 "--reset-mid-frame",
                                 "--stop-keepalive",
                                 "--stop-frames",
                                 "--alarms-before-reply",
                                 "--upload-stall-ms"};
  // Option lines of the help and the default each must state.
  const std::pair<const char*, const char*> defaults[] = {
      {"  --port N", "(default 3001)"},
      {"  --family F", "(default a)"},
      {"  --b-alarm-kind N", "(default 2)"},
      {"  --user U", "(default admin)"},
      {"  --password P", "(default admin)"},
      {"  --login-timeout S", "(default 10)"},
      {"  --max-connections N", "(default 32)"},
      {"  --channels N", "(default 1)"},
      {"  --codec CODEC", "(default mpeg4)"},
      {"  --size WxH", "(default 352x288)"},
      {"  --fps N", "(default 25)"},
      {"  --sub-codec CODEC", "(default h264)"},
      {"  --sub-size WxH", "(default 704x576)"},
      {"  --sub-kbps N", "(default 1024)"},
      {"  --alarm-type N", "(default 1)"},
      {"  --alarm-channel N", "(default 0)"},
      {"  --alarm-route ROUTE", "(default stream)"},
      {"  --bind ADDR", "(default 127.0.0.1)"},
      {"  SIGUSR1", "alarm"},
      {"  SIGUSR2", "clear"}};
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    // Help wins over the other options: status 0, usage on stdout and nothing on stderr.
    auto p = Run({"--port", "1", help});
    EXPECT_EQ(p->ExitCode(), 0);
    const std::string out = p->Output();
    EXPECT_TRUE(out.starts_with("usage: kwsim")) << out;
    EXPECT_EQ(p->ErrorOutput(), "");
    for (const char* o : options)
      EXPECT_NE(out.find("\n  " + std::string(o) + " "), std::string::npos) << o << "\n" << out;
    for (const auto& [line, text] : defaults)
      EXPECT_NE(LineStarting(out, line).find(text), std::string::npos) << line << "\n" << out;
  }

  // Each bad command line must exit 2 with its reason and the usage on stderr, and nothing on
  // stdout.
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  } bad[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--port", "3002", "surplus"}, "unexpected argument surplus"},
      {{"--port"}, "--port needs a value"},
      {{"--port", "65536"}, "--port needs a number from 0 to 65535"},
      {{"--channels", "2x"}, "--channels needs a number"},
      {{"--block", "4000"}, "--block needs 3048, 4140 or 5216"},
      {{"--codec", "vp8"}, "--codec needs mpeg4, mjpeg or h264"},
      {{"--size", "0x288"}, "--size needs WxH"},
      {{"--bind", "localhost"}, "--bind needs an IPv4 address"},
      {{"--password", std::string(21, 'p')}, "--password needs 1 to 20 bytes"},
      {{"--user", ""}, "--user needs 1 to 20 bytes"},
      {{"--alarm-route", "none"}, "--alarm-route needs stream, command or all"},
      {{"--alarm-channel", "1"}, "--alarm-channel 1 is not below --channels 1"},
      {{"--drop-after"}, "--drop-after needs a number"},
      {{"--family", "c"}, "--family needs a or b"},
      {{"--b-cut-block", "0"}, "--b-cut-block needs a number"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.says);
    auto p = Run(b.args);
    EXPECT_EQ(p->ExitCode(), 2);
    EXPECT_EQ(p->Output(), "") << "nothing on stdout, and no device started";
    const std::string err = p->ErrorOutput();
    // The reason must appear in stderr, and the usage check follows it.
    EXPECT_NE(err.find(b.says), std::string::npos) << err;
    EXPECT_NE(err.find("usage: kwsim"), std::string::npos) << err;
  }
}

// The parsed options are what the program starts the device with; the default port is
// checked there, since port 3001 may be in use on the machine.
TEST(KwsimCommandLine, DefaultsAndTheAdministratorAccount) {
  // Each case parses in process and must give a run. --user and --password change only the first
  // account's fields, and the other two accounts stay.
  struct Case {
    std::vector<const char*> args;
    uint16_t port;
    const char* user;
    const char* password;
  } cases[] = {
      {{}, 3001, "admin", "admin"},
      {{"--password", "s3cret"}, 3001, "admin", "s3cret"},
      {{"--user", "root"}, 3001, "root", "admin"},
      {{"--port", "0", "--user", "root", "--password", "pw"}, 0, "root", "pw"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine p = ParseCommandLine(c.args);
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.error;
    const SimConfig& cfg = p.options.config;
    EXPECT_EQ(cfg.port, c.port);
    // The help's 10-second default appears here in milliseconds.
    EXPECT_EQ(cfg.loginTimeoutMs, 10000);
    // Three accounts: the administrator first with right 3, then operator and guest.
    ASSERT_EQ(cfg.users.size(), 3u);
    EXPECT_EQ(cfg.users[0].name, c.user);
    EXPECT_EQ(cfg.users[0].password, c.password);
    EXPECT_EQ(cfg.users[0].right, 3);
    EXPECT_EQ(cfg.users[1].name, "operator");
    EXPECT_EQ(cfg.users[2].name, "guest");
  }
}

// Family B takes the shared options; its fault options set only its own switches.
TEST(KwsimCommandLine, FamilyBConfigurationFromTheSharedOptions) {
  // Family B's picture defaults to 704x576, and --size overrides it. ConfigB builds its
  // configuration from the shared options, port included.
  struct Case {
    std::vector<const char*> args;
    int width, height;
    const char* user;
  } cases[] = {
      {{"--family", "b"}, 704, 576, "admin"},
      {{"--family", "b", "--size", "352x288", "--user", "root"}, 352, 288, "root"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine p = ParseCommandLine(c.args);
    ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.error;
    EXPECT_EQ(p.options.family, 'b');
    const SimConfigB b = ConfigB(p.options);
    EXPECT_EQ(b.port, 3001);
    EXPECT_EQ(b.pattern.width, c.width);
    EXPECT_EQ(b.pattern.height, c.height);
    ASSERT_FALSE(b.users.empty());
    EXPECT_EQ(b.users[0].name, c.user);
  }
  // --refuse-login is shared and sets the switch in both fault sets, while the --b- options set
  // only faultsB. --b-cut-block and --b-bad-magic take counts (3 and 2 here); the other B switches
  // take none.
  const std::vector<const char*> faults = {"--family",
                                           "b",
                                           "--refuse-login",
                                           "--b-split-login",
                                           "--b-cut-block",
                                           "3",
                                           "--b-refuse-param",
                                           "--b-bad-magic",
                                           "2"};
  const ParsedCommandLine p = ParseCommandLine(faults);
  ASSERT_EQ(p.outcome, ParsedCommandLine::Outcome::Run) << p.error;
  const SimFaultsB& f = p.options.faultsB;
  EXPECT_TRUE(f.refuseLogin && f.splitLoginAnswer && f.refuseParam);
  EXPECT_EQ(f.cutBlockReplies, 3);
  EXPECT_EQ(f.badFrameMagic, 2);
  // Not given, so it stays off.
  EXPECT_FALSE(f.stallStreams);
  EXPECT_TRUE(p.options.faults.refuseLogin);
  EXPECT_FALSE(p.options.faults.stall);
}

// Start returns the command port; the program answers a login there and its parameter service on
// the next port.
TEST_F(KwsimProgramTest, FamilyBAnswersALoginItsParameterPortAndRaisesAnAlarmOnSignal) {
  const int port = Start({"--family", "b", "--size", "352x288", "--b-alarm-kind", "7"});
  ASSERT_GT(port, 0);
  famb::TCSkt cmd;
  ASSERT_EQ(cmd.OpenWait("127.0.0.1", static_cast<uint16_t>(port), 5000),
            platform::ConnectResult::Connected);
  ASSERT_TRUE(famb::Login(cmd, "admin", "admin"));

  // Built from the command port and account; the log check at the end confirms the parameter port
  // as port + 1.
  famb::ParamLink link({"127.0.0.1", static_cast<uint16_t>(port), "admin", "admin"}, nullptr);
  ASSERT_TRUE(link.Open()) << "the parameter port is the next one";
  std::array<uint8_t, 376> net{};
  const auto r = link.Read(famb::ParamCommand::Net, net);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->reply.status, 0);
  // The network block holds, at byte 104, the same port that Start reported.
  EXPECT_EQ(stream::LoadLE<uint16_t>(net, 104), port) << "the data port of the network block";

  // SIGUSR1 raises the alarm, which the logged-in command connection must receive within 10 s.
  ASSERT_TRUE(device_->Signal(SIGUSR1));
  std::array<uint8_t, 1460> read{};
  ASSERT_TRUE(cmd.WaitReadable(10000)) << device_->Output();
  const long n = cmd.ReadOnce(read);
  // One read of exactly 48 bytes, so the notification arrives alone and is not joined to other
  // data.
  ASSERT_EQ(n, 48);
  EXPECT_EQ(famb::ParseAlarmNotification(std::span(read).first(48)), Alm_VideoBlind);

  // SIGTERM ends the program with status 0. The log is read only after the exit, so every line is
  // already written.
  ASSERT_TRUE(device_->Signal(SIGTERM));
  ASSERT_TRUE(device_->Wait(30s));
  EXPECT_EQ(device_->ExitCode(), 0);
  const std::string out = device_->Output();
  EXPECT_NE(out.find("parameter port " + std::to_string(port + 1)), std::string::npos) << out;
  // The log gives the kind from --b-alarm-kind and one receiving connection.
  EXPECT_NE(out.find("alarm kind 7 raised, sent to 1 connection\n"), std::string::npos) << out;
  EXPECT_NE(out.find("kwsim stopped"), std::string::npos) << out;
}

// The new administrator password is accepted and the old default refused, while the operator
// account keeps its own.
TEST_F(KwsimProgramTest, PasswordAloneChangesTheAdministratorsPassword) {
  const int port = Start({"--password", "s3cret"});
  ASSERT_GT(port, 0);
  struct Case {
    const char* user;
    const char* password;
    bool accepted;
  } cases[] = {
      {"admin", "s3cret", true}, {"admin", "admin", false}, {"operator", "operator", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    RawClient cl;
    ASSERT_TRUE(cl.Connect(port));
    auto r = cl.Login(c.user, c.password, 0);
    ASSERT_TRUE(r);
    // A non-zero result means the login was accepted.
    EXPECT_EQ(r->Result() != 0, c.accepted);
  }
}

TEST_F(KwsimProgramTest, SilentConnectionIsClosedAfterTheLoginTimeoutALoggedInOneStays) {
  // With a one-second login time-out, the idle connection is closed within 15 s while the
  // logged-in one still answers a request.
  const int port = Start({"--login-timeout", "1"});
  ASSERT_GT(port, 0);
  RawClient silent, client;
  ASSERT_TRUE(silent.Connect(port));
  ASSERT_TRUE(client.Connect(port));
  ASSERT_TRUE(client.Login("admin", "admin", 0));
  EXPECT_TRUE(silent.WaitClosed(15s));
  EXPECT_TRUE(client.Exchange(client.Request(1028))) << "the logged-in connection is open";
}

TEST_F(KwsimProgramTest, SignalsRaiseAndClearTheAlarmOnLoggedInConnections) {
  // Two channels so that channel 1 exists; with one channel, --alarm-channel 1 is a usage error.
  const int port = Start({"--channels", "2", "--alarm-type", "3", "--alarm-channel", "1"});
  ASSERT_GT(port, 0);
  RawClient av;
  ASSERT_TRUE(av.Connect(port));
  ASSERT_TRUE(av.Login("admin", "admin", 1));

  // The raise reaches the stream connection (login kind 1) as command 1020, with the type at byte
  // 24 and the channel at byte 32.
  ASSERT_TRUE(device_->Signal(SIGUSR1));
  auto alarm = WaitUnit(av, fama::kMarkerCmd, 1020, 10s);
  ASSERT_TRUE(alarm) << device_->Output();
  EXPECT_EQ(stream::LoadU32(alarm->bytes, 24), 3u);
  EXPECT_EQ(stream::LoadU32(alarm->bytes, 32), 1u);
  EXPECT_EQ(stream::LoadU32(alarm->bytes, 56), 1u);

  // SIGUSR2 sends command 1021 for the same channel.
  ASSERT_TRUE(device_->Signal(SIGUSR2));
  auto cleared = WaitUnit(av, fama::kMarkerCmd, 1021, 10s);
  ASSERT_TRUE(cleared) << device_->Output();
  EXPECT_EQ(stream::LoadU32(cleared->bytes, 32), 1u);

  ASSERT_TRUE(device_->Signal(SIGTERM));
  ASSERT_TRUE(device_->Wait(30s));
  EXPECT_EQ(device_->ExitCode(), 0);
  const std::string out = device_->Output();
  // The log names the type and channel and counts one receiving connection.
  EXPECT_NE(out.find("alarm type 3 on channel 1 raised, sent to 1 connection\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("kwsim stopped"), std::string::npos) << out;
}

}  // namespace
}  // namespace kw::sim
