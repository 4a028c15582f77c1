#pragma once
// A record server for the remote dialogs' tests: a folder of record files made from one
// real recording (copies with their own start times, one of them still recording), served
// by kwsim's record server and its HTTP service.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "ui/support/sim_fixture.h"

namespace kw::test {

// Where a record file's header keeps its start and stop time (int32, seconds since
// 1970, local time; a stop time of 0: still recording).
inline constexpr long kHeaderStartTime = 8;
inline constexpr long kHeaderStopTime = 12;

inline bool PatchInt32(const std::string& path, long offset, int32_t value) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) return false;
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  const bool ok = std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
  return std::fclose(f) == 0 && ok;
}

inline int32_t ReadInt32(const std::string& path, long offset) {
  uint8_t b[4] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  const bool ok = std::fseek(f, offset, SEEK_SET) == 0 && std::fread(b, 1, 4, f) == 4;
  std::fclose(f);
  return ok ? static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24) : 0;
}

class RecSim {
 public:
  // Records `seconds` of video and serves `copies` files in ch0/ (f00.ra2 ... one second
  // apart, each as long as the recording), the last of them still recording (live.ra2),
  // search pages of `page` entries.
  RecSim(int copies, int seconds = 4, int page = 17) {
    namespace fs = std::filesystem;
    const std::string home = UiTestHome();
    const std::string source = MakeRecording(home + "recording", seconds);
    if (source.empty()) return;
    dir_ = home + "served/";
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "ch0");
    const int32_t start = ReadInt32(source, kHeaderStartTime);
    const int32_t stop = ReadInt32(source, kHeaderStopTime);
    for (int i = 0; i < copies; ++i) {
      const bool live = i == copies - 1;
      char name[32];
      std::snprintf(name, sizeof name, "f%02d.ra2", i);
      const std::string path = dir_ + "ch0/" + (live ? std::string("live.ra2") : name);
      fs::copy_file(source, path);
      PatchInt32(path, kHeaderStartTime, start + i);
      PatchInt32(path, kHeaderStopTime, live ? 0 : stop + i);
    }
    sim_ = std::make_unique<SimDevice>(
        std::vector<std::string>{"--rec-dir", dir_, "--rec-port", "0", "--http-port", "0",
                                 "--rec-page", std::to_string(page)});
    recPort_ = PortAfter("kwsim record server on 127.0.0.1 port ");
    httpPort_ = PortAfter("kwsim HTTP service on 127.0.0.1 port ");
  }
  bool Ready() const { return recPort_ > 0 && httpPort_ > 0; }
  int RecPort() const { return recPort_; }
  int HttpPort() const { return httpPort_; }
  const std::string& Dir() const { return dir_; }
  std::string Output() const { return sim_ ? sim_->Output() : std::string(); }

  // The files the server lists for channel 0, normal records, all times.
  std::vector<TRecFileEntry> Search() const {
    std::vector<TRecFileEntry> out(64);
    const int n = KwRec_Search("127.0.0.1", recPort_, "admin", "admin", "127.0.0.1", 0, 1, 0,
                               0x7FFFFFFF, out.data(), 64, nullptr, nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
  }

 private:
  int PortAfter(const std::string& said) const {
    if (!sim_ || sim_->Port() == 0) return 0;
    const std::string out = sim_->Output();
    const auto at = out.find(said);
    return at == std::string::npos ? 0 : std::stoi(out.substr(at + said.size()));
  }

  std::string dir_;
  std::unique_ptr<SimDevice> sim_;
  int recPort_ = 0;
  int httpPort_ = 0;
};

}  // namespace kw::test
