// kwcli search against two kwsim programs answering LAN searches (one of each family).
// Multicast: runs only in a private network namespace (ctest: search_lan_namespace_tools).
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "child_process.h"
#include "platform/util_temp_dir.h"
#include "remote/search_namespace.h"
#include "support/wait_util.h"

namespace kw::test {
namespace {

// The private-network check runs before the base SetUp, so it comes ahead of the temporary
// directory being made.
class KwcliSearch : public TempDirTest {
 protected:
  void SetUp() override {
    KW_REQUIRE_PRIVATE_NETWORK();
    TempDirTest::SetUp();
  }
};

TEST_F(KwcliSearch, FindsBothFamiliesAsTableAndJson) {
  ChildProcess simA({KWSIM_PATH, "--port", "0", "--lan-search", "127.0.0.21"}, dir_ + "a.txt");
  ChildProcess simB({KWSIM_PATH, "--family", "b", "--port", "0", "--lan-search", "127.0.0.22"},
                    dir_ + "b.txt");
  for (ChildProcess* sim : {&simA, &simB}) {
    // Stops waiting at the ready line or as soon as the program has exited, so a failed start is
    // reported at once with its output.
    ASSERT_TRUE(WaitUntil([&] {
      return sim->Output().find("answering LAN searches") != std::string::npos || !sim->Running();
    }));
    ASSERT_TRUE(sim->Running()) << sim->Output();
  }

  ChildProcess json({KWCLI_PATH, "search", "--seconds", "1", "--json", "--local", "127.0.0.1"},
                    dir_ + "json.txt", dir_ + "json.err");
  ASSERT_TRUE(json.Wait(std::chrono::seconds(20)));
  ASSERT_EQ(json.ExitCode(), 0) << json.ErrorOutput();
  const auto found = nlohmann::json::parse(json.Output());
  ASSERT_TRUE(found.is_array());
  // Exactly one answer per simulator, so a repeated answer or a stray third responder fails here
  // before the per-address checks.
  ASSERT_EQ(found.size(), 2u) << json.Output();
  bool a = false, b = false;
  for (const auto& d : found) {
    if (d["ip"] == "127.0.0.21") {
      a = true;
      EXPECT_EQ(d["type"], 11);
      EXPECT_EQ(d["name"], "kwsim");
    } else if (d["ip"] == "127.0.0.22") {
      b = true;
      EXPECT_EQ(d["type"], 12);
      EXPECT_EQ(d["name"], "kwsim-b");
      EXPECT_EQ(d["mac"], "02:4b:57:53:49:42");
    }
    // These hold for every entry, whichever family answered: a data port was given and each
    // simulator has one channel.
    EXPECT_GT(d["dataPort"].get<int>(), 0);
    EXPECT_EQ(d["channels"], 1);
  }
  EXPECT_TRUE(a && b) << json.Output();

  // The same search without --json prints a table; only the two addresses and the device count
  // line are checked.
  ChildProcess table({KWCLI_PATH, "search", "--seconds", "1"}, dir_ + "table.txt");
  ASSERT_TRUE(table.Wait(std::chrono::seconds(20)));
  ASSERT_EQ(table.ExitCode(), 0) << table.Output();
  const std::string text = table.Output();
  EXPECT_NE(text.find("127.0.0.21"), std::string::npos) << text;
  EXPECT_NE(text.find("127.0.0.22"), std::string::npos) << text;
  EXPECT_NE(text.find("2 devices"), std::string::npos) << text;
}

}  // namespace
}  // namespace kw::test
