// kwcli against a family-B device: the commands that make sense for it work with the
// same options and JSON form as for family A, with --type 12 or found by themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "kwcli_fixture.h"
#include "sim_device_b.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh folder and a family-B simulator started with its default configuration; a
// failed Start ends the test in SetUp with the simulator's error.
class KwcliFamilyBTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    device_ = std::make_unique<sim::SimDeviceB>(sim::SimConfigB{});
    ASSERT_TRUE(device_->Start()) << device_->LastError();
  }
  void TearDown() override {
    device_->Stop();
    TempDirTest::TearDown();
  }
  struct Result {
    int code = -1;
    std::string output;
  };
  // Runs kwcli to the end (up to 60 s) with the connection options appended, logging stdout and
  // stderr together to name.log in the folder; typed adds --type 12, otherwise kwcli must find the
  // family itself.
  Result Run(std::vector<std::string> args, const std::string& name, bool typed = true) {
    args.insert(args.begin(), KWCLI_PATH);
    for (const char* a : {"--port", "--user", "admin", "--password", "admin"}) args.push_back(a);
    // end() - 4 is the slot of "--user", so the port lands right after "--port": {"info",
    // "--json"} becomes KWCLI_PATH info --json --port <port> --user admin --password admin.
    args.insert(args.end() - 4, std::to_string(device_->Port()));
    if (typed) args.insert(args.end(), {"--type", "12"});
    ChildProcess cli(args, dir_ + name + ".log");
    EXPECT_TRUE(cli.Wait(60s));
    return {cli.ExitCode(), cli.Output()};
  }
  std::unique_ptr<sim::SimDeviceB> device_;
};

TEST_F(KwcliFamilyBTest, InfoFindsTheFamilyWithoutAType) {
  // The same query with and without --type; both must report device type 12 and the simulator's
  // one channel at 704x288.
  for (const bool typed : {true, false}) {
    const Result r = Run({"info", "--json"}, typed ? "typed" : "found", typed);
    ASSERT_EQ(r.code, 0) << r.output;
    const auto doc = nlohmann::json::parse(r.output);
    EXPECT_EQ(doc.at("device").at("devType"), 12);
    EXPECT_EQ(doc.at("device").at("channels"), 1);
    EXPECT_EQ(doc.at("picture").at("width"), 704);
    EXPECT_EQ(doc.at("picture").at("height"), 288);
  }
}

TEST_F(KwcliFamilyBTest, ConfigurationInTheSameJsonForm) {
  const Result get = Run({"cfg", "get", "VideoCfg"}, "get");
  ASSERT_EQ(get.code, 0) << get.output;
  auto video = nlohmann::json::parse(get.output);
  EXPECT_EQ(video.at("codec"), 2);
  const std::string file = dir_ + "video.json";
  std::ofstream(file) << R"({"title": "yard", "titleOsd": {"show": true}})";
  const Result set = Run({"cfg", "set", "VideoCfg", "--json", file}, "set");
  ASSERT_EQ(set.code, 0) << set.output;
  // The new title must reach the simulator's parameter block 115 as a NUL-ended string starting at
  // byte 8.
  const auto osd = device_->Block(115);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(osd.data() + 8)), "yard");
  // A channel the device does not have is an error before anything is sent.
  const auto before = device_->Observations().params.size();
  const Result chl = Run({"cfg", "get", "VideoCfg", "--chl", "1"}, "chl");
  EXPECT_EQ(chl.code, 2) << chl.output;
  EXPECT_EQ(device_->Observations().params.size(), before + 15);  // only the connect's
}

TEST_F(KwcliFamilyBTest, SnapshotRecordTimeAndPtz) {
  const Result shot = Run({"snapshot", "--out", dir_ + "a.jpg"}, "snapshot");
  ASSERT_EQ(shot.code, 0) << shot.output;
  EXPECT_GT(std::filesystem::file_size(dir_ + "a.jpg"), 1000u);

  // A two-second recording must yield exactly one file, which kwcli file info then checks:
  // family-B header, over 20 audio frames, a key frame and no faults.
  const Result rec = Run({"record", "--seconds", "2", "--out", dir_ + "rec"}, "record");
  ASSERT_EQ(rec.code, 0) << rec.output;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir_ + "rec")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  ChildProcess fileInfo({KWCLI_PATH, "file", "info", files[0].string(), "--json"},
                        dir_ + "fileinfo.log");
  ASSERT_TRUE(fileInfo.Wait(60s));
  ASSERT_EQ(fileInfo.ExitCode(), 0) << fileInfo.Output();
  const auto doc = nlohmann::json::parse(fileInfo.Output());
  EXPECT_EQ(doc.at("header").at("device_type"), 12);
  EXPECT_GT(doc.at("frames").at("audio").get<int>(), 20);
  EXPECT_GT(doc.at("frames").at("video_key").get<int>(), 0);
  EXPECT_TRUE(doc.at("faults").empty());

  EXPECT_EQ(Run({"time", "get"}, "time").code, 0);
  EXPECT_EQ(Run({"ptz", "up"}, "ptz").code, 0);
  // The PTZ command reaches the simulator asynchronously, so its observations are polled for up to
  // 5 s before the first command's action is checked.
  EXPECT_TRUE(device_->WaitFor([](const auto& o) { return !o.ptz.empty(); }, 5s));
  EXPECT_EQ(device_->Observations().ptz[0].action, 2);
}

}  // namespace
}  // namespace kw::test
