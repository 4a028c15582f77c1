// Sound output through real ALSA PCMs that need no sound hardware: a `file` PCM that
// copies everything played into a file (or a FIFO) in front of the `null` PCM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "media/audio_devices.h"
#include "media/wave_out.h"

namespace kw::media {
namespace {

namespace fs = std::filesystem;

// Points ALSA at a configuration of its own for the whole test program:
//   kwfile: played sound goes to out_<rate>_<channels>_<bits>.raw;
//   kwfifo: played sound goes into the FIFO "fifo".
class AlsaFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/kw_alsa_XXXXXX";
    dir_ = mkdtemp(tmpl);
    const fs::path conf = dir_ / "asound.conf";
    std::ofstream(conf) << "pcm.null { type null }\n"
                        << "pcm.kwfile { type file slave.pcm \"null\" format \"raw\" file \""
                        << (dir_ / "out_%r_%c_%b.raw").string() << "\" }\n"
                        << "pcm.kwfifo { type file slave.pcm \"null\" format \"raw\" file \""
                        << (dir_ / "fifo").string() << "\" }\n";
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  }
  static void TearDownTestSuite() {
    Kw_SetAudioDevice("", "");
    fs::remove_all(dir_);
  }

  static std::vector<uint8_t> Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Waits (up to 10 s) until the device has taken `blocks` blocks in all.
  static bool PlayedAtLeast(const TWaveOut& out, uint64_t blocks) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.Stats().played + out.Stats().failed < blocks) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return out.Stats().played >= blocks;
  }

  static PcmFormat Format(uint32_t rate, uint16_t channels, uint16_t bits) {
    const uint16_t align = uint16_t(channels * bits / 8);
    return {1, channels, rate, rate * align, align, bits, 0};
  }

  // Block i of n bytes: a counting pattern that differs from block to block.
  static std::vector<uint8_t> Block(int i, std::size_t n) {
    std::vector<uint8_t> b(n);
    for (std::size_t k = 0; k < n; ++k) b[k] = uint8_t(i * 37 + k * 3);
    return b;
  }

  static inline fs::path dir_;
};

TEST_F(AlsaFiles, PlaysEveryAcceptedByteUnchanged) {
  ASSERT_EQ(Kw_SetAudioDevice("kwfile", nullptr), 1);
  TWaveOut out;
  out.SetFormat(Format(16000, 1, 16));
  out.SetActive(true);
  ASSERT_TRUE(out.IsOpen()) << out.Status();

  std::vector<uint8_t> fed;
  const std::size_t sizes[] = {1024, 4096, 8192, 2, 6000, 8192, 512, 3000};
  for (int i = 0; i < 8; ++i) {
    const auto b = Block(i, sizes[i]);
    ASSERT_TRUE(out.Write(b));
    fed.insert(fed.end(), b.begin(), b.end());
  }
  EXPECT_FALSE(out.Write(Block(9, TWaveOut::kSlotBytes + 1)));
  ASSERT_TRUE(PlayedAtLeast(out, 8)) << out.Status();
  out.SetActive(false);

  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(Read("out_16000_1_16.raw"), fed);
  const WaveOutStats s = out.Stats();
  EXPECT_EQ(s.opens, 1u);
  EXPECT_EQ(s.queued, 8u);
  EXPECT_EQ(s.played, 8u);
  EXPECT_EQ(s.dropped, 1u);
  EXPECT_FALSE(out.Write(Block(10, 100)));  // closed again
}

TEST_F(AlsaFiles, OpensOnceAndReopensOnAFormatChange) {
  ASSERT_EQ(Kw_SetAudioDevice("kwfile", nullptr), 1);
  TWaveOut out;
  out.SetFormat(Format(22050, 1, 16));  // inactive: only stored
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(out.Stats().opens, 0u);
  EXPECT_EQ(out.Format(), Format(22050, 1, 16));

  out.SetActive(true);
  out.SetActive(true);
  ASSERT_TRUE(out.IsOpen()) << out.Status();
  EXPECT_EQ(out.Stats().opens, 1u);
  const auto mono = Block(1, 4000);
  ASSERT_TRUE(out.Write(mono));
  ASSERT_TRUE(PlayedAtLeast(out, 1));

  out.SetFormat(Format(8000, 2, 8));
  ASSERT_TRUE(out.IsOpen()) << out.Status();
  EXPECT_EQ(out.Stats().opens, 2u);
  const auto stereo = Block(2, 6000);
  ASSERT_TRUE(out.Write(stereo));
  ASSERT_TRUE(PlayedAtLeast(out, 2));
  out.SetActive(false);

  EXPECT_EQ(Read("out_22050_1_16.raw"), mono);
  EXPECT_EQ(Read("out_8000_2_8.raw"), stereo);
}

struct ClosedCase {
  std::string name;
  const char* device;
  PcmFormat format;
  const char* statusMentions;
};

class ClosedOutput : public AlsaFiles, public testing::WithParamInterface<ClosedCase> {};

// Activation that cannot open leaves the output closed with a reason, and every block
// is dropped without harm.
TEST_P(ClosedOutput, StaysClosedAndDropsBlocks) {
  const ClosedCase& c = GetParam();
  ASSERT_EQ(Kw_SetAudioDevice(c.device, nullptr), 1);
  TWaveOut out;
  out.SetFormat(c.format);
  out.SetActive(true);
  EXPECT_TRUE(out.Active());
  EXPECT_FALSE(out.IsOpen());
  EXPECT_NE(out.Status().find(c.statusMentions), std::string::npos) << out.Status();
  EXPECT_FALSE(out.Write(Block(0, 1000)));
  EXPECT_FALSE(out.Write(Block(1, 8192)));
  EXPECT_EQ(out.Stats().dropped, 2u);
  EXPECT_EQ(out.Stats().opens, 0u);
  out.SetActive(true);  // asked for already: no second attempt
  EXPECT_FALSE(out.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedOutput,
    testing::Values(
        ClosedCase{
            "NoSuchDevice", "kw_no_such_pcm", {1, 1, 16000, 32000, 2, 16, 0}, "kw_no_such_pcm"},
        ClosedCase{"NotPcm", "kwfile", {0x55, 1, 16000, 2000, 1, 0, 0}, "unsupported"},
        ClosedCase{"OddSampleSize", "kwfile", {1, 1, 16000, 24000, 2, 12, 0}, "unsupported"}),
    [](const testing::TestParamInfo<ClosedCase>& i) { return i.param.name; });

TEST_F(AlsaFiles, DeviceChoiceKeepsWhatNullLeavesAndAppliesToLaterOpens) {
  ASSERT_EQ(Kw_SetAudioDevice("kwfile", "cap0"), 1);
  ASSERT_EQ(Kw_SetAudioDevice(nullptr, nullptr), 1);
  EXPECT_EQ(PlaybackDevice(), "kwfile");
  EXPECT_EQ(CaptureDevice(), "cap0");
  ASSERT_EQ(Kw_SetAudioDevice(nullptr, ""), 1);
  EXPECT_EQ(PlaybackDevice(), "kwfile");
  EXPECT_EQ(CaptureDevice(), "default");

  TWaveOut out;
  out.SetFormat(Format(16000, 1, 16));
  out.SetActive(true);
  ASSERT_TRUE(out.IsOpen()) << out.Status();
  // A later choice leaves the open output alone.
  ASSERT_EQ(Kw_SetAudioDevice("kw_no_such_pcm", nullptr), 1);
  EXPECT_TRUE(out.Write(Block(0, 100)));
  EXPECT_NE(out.Status().find("kwfile"), std::string::npos) << out.Status();
}

// A device that stops taking sound (a FIFO nobody reads): the slots fill, further
// blocks are dropped at once, and what was accepted still arrives whole and in order.
TEST_F(AlsaFiles, FullSlotsDropWithoutWaitingAndLoseNothingAccepted) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rd, 0);
  ASSERT_EQ(Kw_SetAudioDevice("kwfifo", nullptr), 1);

  TWaveOut out;
  out.SetFormat(Format(16000, 1, 16));
  out.SetActive(true);
  ASSERT_TRUE(out.IsOpen()) << out.Status();

  std::vector<uint8_t> accepted;
  int next = 0;
  bool full = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!full && std::chrono::steady_clock::now() < until) {
    const auto b = Block(next++, TWaveOut::kSlotBytes);
    if (out.Write(b))
      accepted.insert(accepted.end(), b.begin(), b.end());
    else
      full = out.QueuedBlocks() == TWaveOut::kSlots;
  }
  ASSERT_TRUE(full) << "the device never stopped taking sound";
  const uint64_t droppedBefore = out.Stats().dropped;
  EXPECT_FALSE(out.Write(Block(next++, 100)));
  EXPECT_EQ(out.Stats().dropped, droppedBefore + 1);
  EXPECT_EQ(out.QueuedBlocks(), TWaveOut::kSlots);

  // Drain the FIFO until the writer side closes.
  std::vector<uint8_t> arrived;
  std::thread reader([&] {
    ASSERT_EQ(fcntl(rd, F_SETFL, 0), 0);
    uint8_t buf[65536];
    for (ssize_t n; (n = read(rd, buf, sizeof buf)) > 0;)
      arrived.insert(arrived.end(), buf, buf + n);
  });
  const uint64_t accepts = out.Stats().queued;
  EXPECT_TRUE(PlayedAtLeast(out, accepts)) << out.Status();
  out.SetActive(false);
  reader.join();
  close(rd);
  EXPECT_EQ(arrived.size(), accepted.size());
  EXPECT_TRUE(arrived == accepted);
}

}  // namespace
}  // namespace kw::media
