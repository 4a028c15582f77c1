// kwcli mgr cfg as a child process against the simulator's management server, serving a
// configuration read from the JSON form kwcli prints.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/util_temp_dir.h"
#include "sim_mgr_server.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh folder; Run prefixes "mgr cfg" and keeps stdout and stderr in separate
// files, so the JSON on stdout parses cleanly and error text is checked on its own.
class KwcliMgrTest : public TempDirTest {
 protected:
  struct Result {
    int code = -1;
    std::string out, err;
  };
  Result Run(std::vector<std::string> args, const std::string& name) {
    args.insert(args.begin(), {KWCLI_PATH, "mgr", "cfg"});
    ChildProcess cli(args, dir_ + name + ".out", dir_ + name + ".err");
    EXPECT_TRUE(cli.Wait(60s));
    return {cli.ExitCode(), cli.Output(), cli.ErrorOutput()};
  }
};

TEST_F(KwcliMgrTest, PrintsTheServersConfigurationAndTellsARefusedLogin) {
  // Hex fields shorter than their fixed size come back zero-padded: "0102" fills a 168-byte data
  // field (4 + 2·166 digits), "ff" an 888-byte block, and "0c" a 12-byte item.
  const nlohmann::json cfg = {
      {"first", {{{"data", "0102"}, {"block", "ff"}}, {{"data", "aa"}}}},
      {"second", {{{"data", "10203040"}}}},
      {"third", {{{"text1", "east"}, {"text2", "door"}, {"value", 42}, {"items", {"0a0b", "0c"}}}}},
  };
  const std::string file = dir_ + "mgr.json";
  std::ofstream(file) << cfg.dump();
  sim::MgrServerConfig c;
  c.users = {{"admin", "admin", 3}};
  std::string error;
  ASSERT_TRUE(sim::LoadMgrCfgFile(file, c.cfgPayload, error)) << error;
  sim::SimMgrServer server(c);
  ASSERT_TRUE(server.Start()) << server.LastError();
  const std::string port = std::to_string(server.Port());

  // The login uses kwcli's default user; the server records the client id sent, checked below as
  // 12.
  const Result ok = Run({"--server", "127.0.0.1", "--port", port, "--client-id", "12"}, "ok");
  ASSERT_EQ(ok.code, 0) << ok.err;
  const nlohmann::json got = nlohmann::json::parse(ok.out);
  EXPECT_EQ(got["first_count"], 2);
  const std::string data0 = got["first"][0]["data"];
  EXPECT_EQ(data0, "0102" + std::string(2 * 166, '0'));
  const std::string block0 = got["first"][0]["block"];
  EXPECT_EQ(block0, "ff" + std::string(2 * 887, '0'));
  // The second "first" entry gave no block, so none is printed for it.
  EXPECT_TRUE(got["first"][1]["block"].is_null());
  EXPECT_EQ(got["second_count"], 1);
  // Although "10203040" was given, 520 hex digits come back: a 260-byte padded field.
  EXPECT_EQ(got["second"][0]["data"].get<std::string>().size(), 520u);
  EXPECT_EQ(got["third_count"], 1);
  EXPECT_EQ(got["third"][0]["text1"], "east");
  EXPECT_EQ(got["third"][0]["text2"], "door");
  EXPECT_EQ(got["third"][0]["value"], 42);
  // count is the number of items supplied, not a field of the file.
  EXPECT_EQ(got["third"][0]["count"], 2);
  EXPECT_EQ(got["third"][0]["items"][1], "0c0000000000000000000000");
  ASSERT_EQ(server.Logins().size(), 1u);
  EXPECT_EQ(server.Logins()[0].clientId, 12);

  // Only the password differs, so the refusal must give exit code 5, name the user on stderr and
  // print nothing on stdout.
  const Result refused = Run({"--server", "127.0.0.1", "--port", port, "--password", "x"}, "bad");
  EXPECT_EQ(refused.code, 5);
  EXPECT_NE(refused.err.find("refused the login of 'admin'"), std::string::npos) << refused.err;
  EXPECT_TRUE(refused.out.empty());
}

TEST_F(KwcliMgrTest, AConfigurationFileOfTheWrongFormIsRefused) {
  const std::string file = dir_ + "bad.json";
  // "123" has an odd number of hex digits, so the loader must refuse the file with a message
  // naming the field and its 168-byte limit.
  std::ofstream(file) << R"({"first": [{"data": "123"}]})";
  std::vector<uint8_t> payload;
  std::string error;
  EXPECT_FALSE(sim::LoadMgrCfgFile(file, payload, error));
  EXPECT_NE(error.find("first[].data must be at most 168 bytes of hex digits"), std::string::npos)
      << error;
}

}  // namespace
}  // namespace kw::test
