#pragma once
// A sound capture source for tests, through a real ALSA PCM that needs no sound
// hardware. ALSA_CONFIG_PATH points at a configuration written into a folder of its own:
// the PCM "kwcap" is ALSA's `file` plugin in front of the `null` PCM; it reads the sound
// it captures from a FIFO that the test fills (Feed), and writes what it captured into
// cap_<rate>_<channels>_<bits>.raw, so a test also sees the format it was opened with.
// A capture with nothing left in the FIFO waits in its read, as a microphone's does
// between blocks; StopWhileFeeding lets such a capture be stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kw::test {

// Equal byte strings; else their sizes and the first offset where they differ.
inline testing::AssertionResult SameBytes(std::span<const uint8_t> got,
                                          std::span<const uint8_t> want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  if (at == got.size() && at == want.size()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                     << " were expected, first difference at offset " << at;
}

class CaptureSource {
 public:
  static constexpr const char* kDevice = "kwcap";
  static constexpr const char* kMissingDevice = "kwnosuchcapture";

  // asDefault: ALSA's "default" capture is this source too (for programs that open
  // "default"); else "default" does not exist.
  explicit CaptureSource(bool asDefault = false) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kwcapXXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    const std::filesystem::path fifo = dir_ / "fifo";
    if (mkfifo(fifo.c_str(), 0600) != 0) return;
    // Read and write: the plugin's own open of the FIFO then never waits for a writer,
    // and its reads never see an end of file.
    fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
    const std::string pcm = "{ type file slave.pcm \"null\" format \"raw\" file \"" +
                            (dir_ / "cap_%r_%c_%b.raw").string() + "\" infile \"" + fifo.string() +
                            "\" }\n";
    std::ofstream conf(dir_ / "asound.conf");
    conf << "pcm.null { type null }\npcm." << kDevice << " " << pcm;
    if (asDefault) conf << "pcm.!default " << pcm;
    setenv("ALSA_CONFIG_PATH", (dir_ / "asound.conf").c_str(), 1);
  }
  ~CaptureSource() {
    if (fd_ >= 0) ::close(fd_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  CaptureSource(const CaptureSource&) = delete;
  CaptureSource& operator=(const CaptureSource&) = delete;

  bool Ready() const { return fd_ >= 0; }

  // Puts bytes into the FIFO (waiting while it is full, up to 10 s); false when they
  // did not all go in.
  bool Feed(std::span<const uint8_t> bytes) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Runs stop, which waits for a capture thread that may be waiting in its read, on a
  // thread of its own while filler sound goes into the FIFO, so that the read returns
  // and the capture thread sees the stop; true when stop returned within 10 s.
  bool StopWhileFeeding(const std::function<void()>& stop) {
    auto done = std::async(std::launch::async, stop);
    const std::vector<uint8_t> filler(4096, 0x5A);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > end) return false;
      [[maybe_unused]] const ssize_t n = ::write(fd_, filler.data(), filler.size());
    }
    Drain();
    return true;
  }

  // Empties the FIFO (filler a stopped capture did not read).
  void Drain() {
    uint8_t buf[4096];
    while (::read(fd_, buf, sizeof buf) > 0) {
    }
  }

  // Whether a capture was opened at rate, channels and bits (the plugin makes its
  // output file when it opens).
  bool CapturedAt(unsigned rate, unsigned channels, unsigned bits) const {
    return std::filesystem::exists(dir_ /
                                   ("cap_" + std::to_string(rate) + "_" + std::to_string(channels) +
                                    "_" + std::to_string(bits) + ".raw"));
  }

  // n bytes of sound that differ from block to block (seed tells sources apart).
  static std::vector<uint8_t> Sound(std::size_t n, int seed = 1) {
    std::vector<uint8_t> b(n);
    for (std::size_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>(seed * 31 + k * 7 + k / 4096);
    return b;
  }

 private:
  std::filesystem::path dir_;
  int fd_ = -1;
};

}  // namespace kw::test
