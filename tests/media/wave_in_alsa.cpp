// Sound capture through a real ALSA PCM that reads a FIFO the test fills (see
// support/capture_source.h).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "media/wave_in.h"
#include "support/capture_source.h"
#include "support/wait_util.h"

namespace kw::media {
namespace {

using test::CaptureSource;

PcmFormat Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  return {tag, channels, rate, 1, 1, bits, 22};
}

// Collects the blocks a capture hands on.
struct Blocks {
  std::mutex mu;
  std::vector<uint8_t> bytes;
  std::vector<std::size_t> sizes;
  void Add(std::span<const uint8_t> b) {
    std::lock_guard lock(mu);
    bytes.insert(bytes.end(), b.begin(), b.end());
    sizes.push_back(b.size());
  }
  std::size_t Count() {
    std::lock_guard lock(mu);
    return sizes.size();
  }
};

class WaveIn : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(source_.Ready());
    ASSERT_EQ(Kw_SetAudioDevice(nullptr, CaptureSource::kDevice), 1);
    in_.SetOnData([this](std::span<const uint8_t> b) { blocks_.Add(b); });
  }
  void TearDown() override {
    EXPECT_TRUE(source_.StopWhileFeeding([this] { in_.SetActive(false); }));
    Kw_SetAudioDevice(nullptr, "");
  }

  CaptureSource source_;
  Blocks blocks_;
  TWaveIn in_;
};

TEST_F(WaveIn, HandsOnEveryCapturedByteInWholeBlocks) {
  const auto sound = CaptureSource::Sound(10 * TWaveIn::kBlockBytes);
  ASSERT_TRUE(source_.Feed(sound));
  in_.SetFormat(Format(1, 1, 8000, 16));
  ASSERT_TRUE(in_.SetActive(true)) << in_.Status();
  EXPECT_TRUE(in_.IsOpen());
  ASSERT_TRUE(test::WaitUntil([&] { return blocks_.Count() >= 10; }));
  // Nothing more is in the FIFO: the capture now waits in its read.
  std::lock_guard lock(blocks_.mu);
  EXPECT_TRUE(test::SameBytes(blocks_.bytes, sound));
  EXPECT_EQ(blocks_.sizes, std::vector<std::size_t>(10, TWaveIn::kBlockBytes));
  EXPECT_TRUE(source_.CapturedAt(8000, 1, 16));
}

struct FormatCase {
  std::string name;
  PcmFormat given;
  PcmFormat taken;  // what SetFormat keeps and the device is opened with
  std::size_t blockBytes;
  friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class WaveInFormat : public WaveIn, public testing::WithParamInterface<FormatCase> {};

// The tag becomes PCM, 0 bits become 16, alignment and rate follow from the rest, the
// extra size is 0; a block holds whole sample frames.
TEST_P(WaveInFormat, TakesTheFormatAsCaptureUsesIt) {
  const FormatCase& c = GetParam();
  in_.SetFormat(c.given);
  EXPECT_EQ(in_.Format(), c.taken);
  const auto sound = CaptureSource::Sound(2 * c.blockBytes, 3);
  ASSERT_TRUE(source_.Feed(sound));
  ASSERT_TRUE(in_.SetActive(true)) << in_.Status();
  ASSERT_TRUE(test::WaitUntil([&] { return blocks_.Count() >= 2; }));
  EXPECT_TRUE(source_.CapturedAt(c.taken.samplesPerSec, c.taken.channels, c.taken.bitsPerSample));
  std::lock_guard lock(blocks_.mu);
  EXPECT_EQ(blocks_.sizes, std::vector<std::size_t>(2, c.blockBytes));
  EXPECT_TRUE(test::SameBytes(blocks_.bytes, sound));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WaveInFormat,
    testing::Values(
        FormatCase{"ZeroBitsAre16", Format(1, 1, 8000, 0), {1, 1, 8000, 16000, 2, 16, 0}, 4096},
        FormatCase{
            "TagForcedToPcm", Format(0x55, 2, 16000, 16), {1, 2, 16000, 64000, 4, 16, 0}, 4096},
        FormatCase{"EightBit", Format(1, 1, 11025, 8), {1, 1, 11025, 11025, 1, 8, 0}, 4096},
        FormatCase{"PackedThreeByte", Format(1, 1, 8000, 24), {1, 1, 8000, 24000, 3, 24, 0}, 4095}),
    [](const testing::TestParamInfo<FormatCase>& i) { return i.param.name; });

TEST_F(WaveIn, ReopensWithANewFormatWhileActive) {
  const auto first = CaptureSource::Sound(TWaveIn::kBlockBytes, 4);
  ASSERT_TRUE(source_.Feed(first));
  in_.SetFormat(Format(1, 1, 8000, 16));
  ASSERT_TRUE(in_.SetActive(true)) << in_.Status();
  ASSERT_TRUE(test::WaitUntil([&] { return blocks_.Count() >= 1; }));
  // The capture waits in its read: the new format's close has to end that wait.
  EXPECT_TRUE(source_.StopWhileFeeding([&] { in_.SetFormat(Format(1, 2, 16000, 16)); }));
  EXPECT_TRUE(in_.Active());
  EXPECT_TRUE(in_.IsOpen()) << in_.Status();
  EXPECT_TRUE(source_.CapturedAt(16000, 2, 16));
}

struct ClosedCase {
  std::string name;
  const char* device;
  PcmFormat format;
  const char* statusMentions;
  friend void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }
};

class WaveInClosed : public WaveIn, public testing::WithParamInterface<ClosedCase> {};

// An open that cannot work is a clear false with the reason; the capture stays closed,
// hands on nothing and can be switched off as usual.
TEST_P(WaveInClosed, RefusesToOpenWithAReason) {
  const ClosedCase& c = GetParam();
  ASSERT_EQ(Kw_SetAudioDevice(nullptr, c.device), 1);
  in_.SetFormat(c.format);
  EXPECT_FALSE(in_.SetActive(true));
  EXPECT_FALSE(in_.SetActive(true));  // unchanged: still says it is not capturing
  EXPECT_TRUE(in_.Active());
  EXPECT_FALSE(in_.IsOpen());
  EXPECT_NE(in_.Status().find(c.statusMentions), std::string::npos) << in_.Status();
  EXPECT_TRUE(in_.SetActive(false));
  EXPECT_EQ(in_.Blocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WaveInClosed,
    testing::Values(ClosedCase{"MissingDevice", CaptureSource::kMissingDevice,
                               Format(1, 1, 8000, 16),
                               "cannot open capture device \"kwnosuchcapture\""},
                    ClosedCase{"TwelveBits", CaptureSource::kDevice, Format(1, 1, 8000, 12),
                               "unsupported PCM format"},
                    ClosedCase{"NoChannels", CaptureSource::kDevice, Format(1, 0, 8000, 16),
                               "unsupported PCM format"}),
    [](const testing::TestParamInfo<ClosedCase>& i) { return i.param.name; });

// The handler may not switch its own capture: the owner could be waiting for the thread.
TEST_F(WaveIn, RefusesToBeSwitchedFromItsOwnThread) {
  std::atomic<int> refused{-1};
  in_.SetOnData([&](std::span<const uint8_t>) {
    if (refused < 0) refused = in_.SetActive(false) ? 0 : 1;
  });
  ASSERT_TRUE(source_.Feed(CaptureSource::Sound(TWaveIn::kBlockBytes)));
  ASSERT_TRUE(in_.SetActive(true)) << in_.Status();
  ASSERT_TRUE(test::WaitUntil([&] { return refused >= 0; }));
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(in_.IsOpen());
}

}  // namespace
}  // namespace kw::media
