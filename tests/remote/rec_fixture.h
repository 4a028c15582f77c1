#pragma once
// A simulated record server over a fresh folder of record files, for the record client
// and player tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/util_temp_dir.h"
#include "rec_server.h"
#include "recfile/file_player_fixture.h"
#include "recfile/record_fixture.h"
#include "remote/rec_client.h"

namespace kw::remote::testing {

using recfile::testing::FrameDesc;

// Video at 25 frames a second with a key frame every second and an audio frame after
// each video frame, from second `from` to second `to`, all of channel 0.
inline std::vector<FrameDesc> Seconds(int64_t from, int64_t to) {
  std::vector<FrameDesc> v;
  for (int64_t us = from * 1'000'000; us < to * 1'000'000; us += 40'000) {
    v.push_back({true, us % 1'000'000 == 0, 200, static_cast<uint64_t>(us)});
    v.push_back({false, false, 40, static_cast<uint64_t>(us + 1000)});
  }
  return v;
}

class RecServerTest : public TempDirTest {
 protected:
  void TearDown() override {
    server_.reset();
    TempDirTest::TearDown();
  }

  // Writes frames as dir_/rel (folders made) with the given header times.
  recfile::testing::BuiltFile AddFile(
      const std::string& rel, const std::vector<FrameDesc>& frames, uint32_t start, uint32_t stop,
      recfile::RecordHeader header = recfile::testing::SampleHeader()) {
    const std::string path = dir_ + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    header.SetStartTime(start);
    auto built = recfile::testing::WriteRecord(path, frames, header, recfile::testing::Close::kNo);
    // The header's stop time as the recorder leaves it (0: still recording).
    recfile::RecordHeader h = header;
    h.SetStopTime(stop);
    h.SetFileLength(static_cast<uint32_t>(built.size));
    FILE* f = std::fopen(path.c_str(), "r+b");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(h.bytes().data(), 1, h.bytes().size(), f);
      std::fclose(f);
    }
    return built;
  }

  void StartServer(sim::RecServerFaults faults = {}, bool unpaced = false) {
    sim::RecServerConfig c;
    c.dir = dir_;
    c.faults = faults;
    c.unpaced = unpaced;
    server_ = std::make_unique<sim::RecServer>(c);
    ASSERT_TRUE(server_->Start()) << server_->LastError();
  }

  RecServerLogin Server(const std::string& user = "admin",
                        const std::string& password = "admin") const {
    return {"127.0.0.1", static_cast<uint16_t>(server_->Port()), user, password, "127.0.0.1"};
  }

  std::unique_ptr<sim::RecServer> server_;
};

}  // namespace kw::remote::testing
