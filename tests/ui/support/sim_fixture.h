#pragma once
// The simulated device (kwsim) as a child process on loopback, and record files made
// from it by `kwcli record`: the recordings the user-interface tests play are written
// by the library's own recorder from the device's real encoded video and sound.
#include <QString>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/child_process.h"

namespace kw::test {

// The folder of this test program's own files (the build gives each program its own).
inline std::string UiTestHome() {
  const char* home = std::getenv("KW_TEST_HOME");
  std::string dir = home ? home : std::filesystem::temp_directory_path().string() + "/kw-ui-test";
  std::filesystem::create_directories(dir);
  return dir + "/";
}

class SimDevice {
 public:
  // Starts kwsim with args on a free port; Port() is 0 when it did not start.
  explicit SimDevice(std::vector<std::string> args = {}, std::string log = "kwsim.log") {
    std::vector<std::string> argv{KWSIM_PATH, "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    process_ = std::make_unique<ChildProcess>(argv, UiTestHome() + log);
    const std::string said = "kwsim listening on 127.0.0.1 port ";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end && process_->Running()) {
      const std::string out = process_->Output();
      if (const auto at = out.find(said);
          at != std::string::npos && out.find('\n', at) != out.npos) {
        port_ = std::stoi(out.substr(at + said.size()));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  int Port() const { return port_; }
  std::string Output() const { return process_->Output(); }

 private:
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

// Records `seconds` of channel 0 of a fresh simulated device into folder (created) and
// returns the record file's path; empty on failure.
inline std::string MakeRecording(const std::string& folder, int seconds = 4) {
  SimDevice sim;
  if (sim.Port() == 0) return {};
  std::filesystem::create_directories(folder);
  ChildProcess rec({KWCLI_PATH, "record", "--seconds", std::to_string(seconds), "--out", folder,
                    "--port", std::to_string(sim.Port())},
                   folder + "/kwcli.log");
  if (!rec.Wait(std::chrono::seconds(60)) || rec.ExitCode() != 0) return {};
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().extension() == ".ra2") return e.path().string();
  return {};
}

}  // namespace kw::test
