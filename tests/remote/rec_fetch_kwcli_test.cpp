// kwcli remote download and remote backfill against an in-process simulated record
// server and the simulated device's HTTP service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http_file_server.h"
#include "rec_fixture.h"
#include "remote/rec_backfill.h"
#include "tools/child_process.h"

#ifdef KWCLI_PATH
namespace kw::remote {
namespace {

namespace fs = std::filesystem;
using testing::Seconds;

class RecFetchKwcliTest : public testing::RecServerTest {
 protected:
  // The server's files are in dir_; the local archive is a folder of its own, which the
  // record server does not see.
  void SetUp() override {
    testing::RecServerTest::SetUp();
    char tmpl[] = "/tmp/kw_fetch_local_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    out_ = std::string(tmpl) + "/";
  }
  void StartHttp() {
    sim::HttpFileServerConfig c;
    c.root = dir_;
    http_ = std::make_unique<sim::HttpFileServer>(c);
    std::string error;
    ASSERT_TRUE(http_->Start(&error)) << error;
  }
  void TearDown() override {
    http_.reset();
    fs::remove_all(out_);
    testing::RecServerTest::TearDown();
  }
  // Runs "kwcli remote ARGS" against the record server, with the device on the same host
  // (downloads by HTTP); its exit code, stdout into out.
  int Kwcli(std::vector<std::string> args, std::string& out) {
    args.insert(args.begin(), {KWCLI_PATH, "remote"});
    args.insert(args.end(), {"--port", std::to_string(server_->Port()), "--http-port",
                             std::to_string(http_->Port())});
    kw::test::ChildProcess p(args, dir_ + "out.txt", dir_ + "err.txt");
    EXPECT_TRUE(p.Wait(std::chrono::seconds(60)));
    out = p.Output() + p.ErrorOutput();
    return p.ExitCode();
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string out_;
  std::unique_ptr<sim::HttpFileServer> http_;
};

TEST_F(RecFetchKwcliTest, DownloadFetchesTheFileUnderItsLocalName) {
  AddFile("ch0/a.ra2", Seconds(1000, 1005), 1000, 1004);
  StartServer();
  StartHttp();
  std::string out;
  ASSERT_EQ(Kwcli({"download", "/ch0/a.ra2", "--out", out_}, out), 0) << out;
  EXPECT_EQ(Read(out_ + "_ch0_a.ra2"), Read(dir_ + "ch0/a.ra2"));

  EXPECT_EQ(Kwcli({"download", "/ch0/missing.ra2", "--out", out_}, out), 1) << out;
  EXPECT_NE(out.find("download of /ch0/missing.ra2 failed"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(out_ + "_ch0_missing.ra2"));
  EXPECT_FALSE(fs::exists(out_ + "_ch0_missing.ra2.part"));
}

TEST_F(RecFetchKwcliTest, BackfillClosesTheHoleOnceAndOnlyOnce) {
  // The device kept the whole minute; the local archive lost 1010..1030.
  AddFile("ch0/dev.ra2", Seconds(1000, 1060), 1000, 1059);
  recfile::testing::WriteRecord(out_ + "19700101_001640_0.ra2", Seconds(1000, 1010));
  recfile::testing::WriteRecord(out_ + "19700101_001710_0.ra2", Seconds(1030, 1060));
  StartServer();
  StartHttp();

  std::string out;
  ASSERT_EQ(Kwcli({"backfill", "--from", "1000", "--to", "1060", "--out", out_}, out), 0) << out;
  EXPECT_NE(out.find("1 hole, 1 recording fetched, 1 file written"), std::string::npos) << out;
  EXPECT_EQ(LocalCoverage(out_, 0), (std::vector<Stretch>{{1000, 1060}}));
  int files = 0;
  for (const auto& e : fs::directory_iterator(out_)) files += e.path().extension() == ".ra2";
  EXPECT_EQ(files, 3);

  ASSERT_EQ(Kwcli({"backfill", "--from", "1000", "--to", "1060", "--out", out_}, out), 0) << out;
  EXPECT_NE(out.find("0 holes, 0 recordings fetched, 0 files written"), std::string::npos) << out;
  EXPECT_EQ(http_->Observations().Get().filesSent, 1);

  EXPECT_EQ(Kwcli({"backfill", "--from", "1060", "--to", "1000", "--out", out_}, out), 2) << out;
}

}  // namespace
}  // namespace kw::remote
#endif
