// kwcli remote search and remote play against an in-process simulated record server.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "rec_fixture.h"
#include "tools/child_process.h"

#ifdef KWCLI_PATH
namespace kw::remote {
namespace {

using recfile::testing::FrameDesc;

// Gives the record-server fixture a way to run the kwcli binary against the server the test
// started; the file compiles only when KWCLI_PATH is defined.
class RecKwcliTest : public testing::RecServerTest {
 protected:
  // Runs kwcli with args; its exit code, stdout into out, stderr into err.
  int Kwcli(std::vector<std::string> args, std::string& out, std::string* err = nullptr) {
    // The command line becomes KWCLI_PATH remote, then the test's arguments, then --port with the
    // running server's port, so StartServer must come before any call.
    args.insert(args.begin(), {KWCLI_PATH, "remote"});
    args.insert(args.end(), {"--port", std::to_string(server_->Port())});
    // Every call passes the same out.txt and err.txt names under dir_.
    kw::test::ChildProcess p(args, dir_ + "out.txt", dir_ + "err.txt");
    // This is EXPECT, not ASSERT: a child still running after 60 s fails the test, but its output
    // and exit code are still read.
    EXPECT_TRUE(p.Wait(std::chrono::seconds(60)));
    // out is assigned, not appended, so each call's output replaces the previous call's.
    out = p.Output();
    if (err) *err = p.ErrorOutput();
    return p.ExitCode();
  }
};

TEST_F(RecKwcliTest, SearchListsTheFilesNewestNumberFirst) {
  const std::vector<FrameDesc> frames = {{true, true, 100, 0}};
  // Start 1000 and end 1060 give the duration of 60 checked below.
  AddFile("ch0/a.ra2", frames, 1000, 1060);
  // An end time of 0 is the still-recording case: its row has recording true and no duration key
  // at all.
  AddFile("ch0/b.ra2", frames, 2000, 0);
  AddFile("ch1/c.ra2", frames, 1000, 1060);
  StartServer();
  std::string out;
  ASSERT_EQ(Kwcli({"search", "--json"}, out), 0) << out;
  const auto doc = nlohmann::json::parse(out);
  EXPECT_TRUE(doc["complete"].get<bool>());
  // Without --chl only the two ch0 files come back; the ch1 file is found by --chl 1 below.
  ASSERT_EQ(doc["files"].size(), 2u);
  EXPECT_EQ(doc["files"][0]["name"], "/ch0/a.ra2");
  // The first row, a.ra2, carries the highest number, 2, and the numbers count down from there.
  EXPECT_EQ(doc["files"][0]["index"], 2);
  EXPECT_EQ(doc["files"][0]["duration"], 60);
  EXPECT_EQ(doc["files"][1]["index"], 1);
  EXPECT_TRUE(doc["files"][1]["recording"].get<bool>());
  EXPECT_FALSE(doc["files"][1].contains("duration"));

  ASSERT_EQ(Kwcli({"search", "--chl", "1"}, out), 0) << out;
  EXPECT_NE(out.find("/ch1/c.ra2"), std::string::npos) << out;
  ASSERT_EQ(Kwcli({"search"}, out), 0);
  EXPECT_NE(out.find("Recording"), std::string::npos) << out;
}

TEST_F(RecKwcliTest, AnIncompleteSearchPrintsWhatCameAndFails) {
  AddFile("ch0/a.ra2", {{true, true, 100, 0}}, 1000, 1060);
  StartServer({false, 3, 17});
  std::string out, err;
  // Exit code 6 marks an incomplete search, and the entries that did arrive are still printed on
  // stdout.
  EXPECT_EQ(Kwcli({"search"}, out, &err), 6);
  EXPECT_NE(out.find("/ch0/a.ra2"), std::string::npos) << out;
  EXPECT_NE(err.find("incomplete (1 of 4 entries)"), std::string::npos) << err;
}

TEST_F(RecKwcliTest, PlayStreamsTheFileToItsEnd) {
  using recfile::testing::kPicH;
  using recfile::testing::kPicW;
  AddFile("ch0/clip.ra2", recfile::testing::RealVideo(recfile::testing::Times(40, 40'000), 10),
          1000, 1002, recfile::testing::SampleHeader(kPicW, kPicH, H264));
  StartServer({}, true);
  std::string out, err;
  // --png makes kwcli write decoded frames as numbered PNG files into that directory.
  ASSERT_EQ(Kwcli({"play", "/ch0/clip.ra2", "--png", dir_ + "png"}, out, &err), 0) << out << err;
  EXPECT_NE(out.find("end of the file: 40 frames (40 video)"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "png/frame_1.png"));
  EXPECT_NE(err.find("100%"), std::string::npos) << err;
  // A name the server does not have gives exit code 1 and names the file on stderr.
  EXPECT_EQ(Kwcli({"play", "/ch0/none.ra2"}, out, &err), 1);
  EXPECT_NE(err.find("no file /ch0/none.ra2"), std::string::npos) << err;
}

}  // namespace
}  // namespace kw::remote
#endif
