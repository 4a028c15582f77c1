// TKwConn::UploadFile against the simulated device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fama/command_codes.h"
#include "fama/kw_conn.h"
#include "kw_conn_fixture.h"

namespace kw::fama::test {
namespace {

namespace fs = std::filesystem;

class UploadTest : public ConnTest {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A file of size bytes (a counting pattern) in a folder of its own.
  std::string MakeFile(const std::string& name, std::size_t size) {
    fs::create_directories(dir_);
    const std::string path = (dir_ / name).string();
    std::ofstream f(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) f.put(static_cast<char>(i % 251));
    return path;
  }
  // A file whose size is set without writing its bytes (they read as zeros).
  std::string MakeSparseFile(const std::string& name, uintmax_t size) {
    const std::string path = MakeFile(name, 0);
    fs::resize_file(path, size);
    return path;
  }
  static std::vector<uint8_t> Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  // A folder per process and test: ctest runs tests of this suite side by side, and one
  // test's TearDown must not remove another's file.
  fs::path dir_ = fs::path(::testing::TempDir()) /
                  ("kw_conn_upload_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(UploadTest, FileGoesOutInBlocksOfAtMost8192BytesWithProgress) {
  auto conn = Connect();
  const std::string file = MakeFile("fw.bin", 20000);
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  ASSERT_TRUE(conn->UploadFile(
      file, 2, [&](uint64_t sent, uint64_t total) { progress.emplace_back(sent, total); }));
  ASSERT_TRUE(Dev().WaitFor(
      [](const sim::SimObservations& o) { return !o.uploads.empty() && o.uploads[0].ended; }, 2s));
  const sim::UploadObservation u = Dev().Observations().uploads[0];
  EXPECT_EQ(u.kind, 2u);
  EXPECT_EQ(u.declaredSize, 20000u);
  EXPECT_EQ(u.localName, file);
  EXPECT_EQ(u.remotePath, "/img.bin");
  EXPECT_EQ(u.blockSizes, (std::vector<uint32_t>{8192, 8192, 3616}));
  EXPECT_EQ(u.data, Contents(file));
  EXPECT_EQ(progress, (std::vector<std::pair<uint64_t, uint64_t>>{
                          {8192, 20000}, {16384, 20000}, {20000, 20000}}));
}

TEST_F(UploadTest, EmptyFileSendsOnlyTheStartAndTheEnd) {
  auto conn = Connect();
  int progressCalls = 0;
  ASSERT_TRUE(
      conn->UploadFile(MakeFile("empty.bin", 0), 2, [&](uint64_t, uint64_t) { ++progressCalls; }));
  ASSERT_TRUE(Dev().WaitFor(
      [](const sim::SimObservations& o) { return !o.uploads.empty() && o.uploads[0].ended; }, 2s));
  EXPECT_TRUE(Dev().Observations().uploads[0].blockSizes.empty());
  EXPECT_EQ(progressCalls, 0);
  EXPECT_EQ(Dev().Observations().commands.back(), cmd::kUploadEnd);
}

TEST_F(UploadTest, DestinationOfAProtocolFileFollowsTheFirmwareVersion) {
  struct Case {
    const char* version;
    int kind;
    const char* remote;  // nullptr: refused, nothing sent
  };
  for (const Case c :
       {Case{"V2.300.0001", 1, "/mnt/mtd/pelco.ptz"}, Case{"V2.257.0000", 1, "/mnt/mtd/pelco.ptz"},
        Case{"V2.210.0000", 1, "/mnt/mtd/ptz_custom.ptz"}, Case{"V2.100.0000", 1, nullptr},
        Case{"V2.100.0000", 2, "/img.bin"}}) {
    SCOPED_TRACE(std::string(c.version) + " kind " + std::to_string(c.kind));
    StartDevice();
    PatchDevInfoText(rec::DevInfo::kSoftwareVersion, c.version, rec::DevInfo::kVersionWidth);
    auto conn = Connect();
    const std::size_t before = CommandsSeen();
    EXPECT_EQ(conn->UploadFile(MakeFile("pelco.ptz", 300), c.kind, {}), c.remote != nullptr);
    const auto uploads = Dev().Observations().uploads;
    if (c.remote) {
      ASSERT_EQ(uploads.size(), 1u);
      EXPECT_EQ(uploads[0].remotePath, c.remote);
    } else {
      EXPECT_TRUE(uploads.empty());
      EXPECT_EQ(CommandsSeen(), before);
    }
  }
}

TEST_F(UploadTest, RefusedWithoutSendingForBadFilesAndLongNames) {
  auto conn = Connect();
  fs::create_directories(dir_);
  // Paths of 255 and 256 characters: the name field holds 255 and its NUL.
  const std::size_t room = 255 - (dir_.string().size() + 1);
  ASSERT_GT(room, 10u);
  const std::string longest = MakeFile(std::string(room, 'a'), 10);
  const std::string tooLong = MakeFile(std::string(room + 1, 'b'), 10);
  ASSERT_EQ(longest.size(), 255u);
  ASSERT_EQ(tooLong.size(), 256u);

  EXPECT_FALSE(conn->UploadFile((dir_ / "missing.bin").string(), 2, {}));
  EXPECT_FALSE(conn->UploadFile(dir_.string(), 2, {}));  // a folder
  EXPECT_FALSE(conn->UploadFile(tooLong, 2, {}));
  EXPECT_TRUE(Dev().Observations().uploads.empty());
  EXPECT_TRUE(conn->UploadFile(longest, 2, {}));
  EXPECT_EQ(Dev().Observations().uploads.size(), 1u);
}

TEST_F(UploadTest, StartRefusedByTheDeviceSendsNoData) {
  auto conn = Connect();
  // Larger than the device takes: it answers the start with result 0.
  const std::string big = MakeSparseFile("big.bin", (64u << 20) + 1);
  EXPECT_FALSE(conn->UploadFile(big, 2, {}));
  EXPECT_EQ(Dev().Observations().commands.back(), cmd::kUploadStart);
  EXPECT_EQ(Dev().Observations().uploads.size(), 0u);
}

TEST_F(UploadTest, FileShrinkingDuringTheUploadIsAFailure) {
  auto conn = Connect();
  const std::string file = MakeFile("shrinks.bin", 20000);
  bool cut = false;
  EXPECT_FALSE(conn->UploadFile(file, 2, [&](uint64_t, uint64_t) {
    if (!cut) fs::resize_file(file, 10000);
    cut = true;
  }));
  // The end packet still went out, after the 10000 bytes there were.
  ASSERT_TRUE(Dev().WaitFor(
      [](const sim::SimObservations& o) { return !o.uploads.empty() && o.uploads[0].ended; }, 2s));
  EXPECT_EQ(Dev().Observations().uploads[0].data.size(), 10000u);
}

// The device stops reading after the first block; the socket fills, one block cannot be
// sent within its time-out, the device reads again and the end packet goes out. The
// upload failed, whatever the end packet's send says.
TEST_F(UploadTest, BlockThatCouldNotBeSentFailsTheUploadDespiteTheEndPacket) {
  sim::SimFaults faults;
  faults.uploadStallMs = 4500;
  Dev().SetFaults(faults);
  auto conn = Connect();
  const std::string big = MakeSparseFile("big.bin", 60u << 20);
  EXPECT_FALSE(conn->UploadFile(big, 2, {}));
  ASSERT_FALSE(Dev().Observations().uploads.empty());
  EXPECT_LT(Dev().Observations().uploads[0].data.size(), 60u << 20);
}

}  // namespace
}  // namespace kw::fama::test
