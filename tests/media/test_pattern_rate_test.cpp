// The test-pattern encoder's bit-rate setting: the camera scene needs more bits than the
// rates asked for here, so each codec's rate control has to hold it near the rate.
#include <gtest/gtest.h>

#include <string>

#include "media/test_pattern_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kw::media {
namespace {

constexpr int kW = 352, kH = 288, kFps = 25;
constexpr int kSeconds = 3;

// Average bits a second of kSeconds of the camera scene at bitRate (0: the default).
double MeasuredRate(TVideoType type, int64_t bitRate) {
  TestPatternEncoder enc(type, kW, kH, kFps, kFps, TestScene::kCamera, bitRate);
  EXPECT_TRUE(enc.ok());
  if (!enc.ok()) return 0;
  std::size_t bytes = 0;
  for (int i = 0; i < kSeconds * kFps; ++i) {
    auto f = enc.Next();
    EXPECT_TRUE(f);
    if (!f) return 0;
    bytes += f->bytes.size();
  }
  return static_cast<double>(bytes) * 8 / kSeconds;
}

TEST(TestPatternBitRate, EachCodecKeepsNearTheRateAskedFor) {
  struct Case {
    TVideoType type;
    int kbps;  // kilobits of 1024 bits
  } cases[] = {{MPEG4, 256},  {MPEG4, 1024}, {MJPEG, 2048},
               {MJPEG, 4096}, {H264, 256},   {H264, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.kbps) + " kbit/s");
    if (c.type == H264 && !avcodec_find_encoder_by_name("libx264")) {
      std::printf("skipped: no libx264\n");
      continue;
    }
    const double target = c.kbps * 1024.0;
    const double rate = MeasuredRate(c.type, static_cast<int64_t>(target));
    EXPECT_GT(rate, target * 0.7);
    EXPECT_LT(rate, target * 1.25);
  }
}

}  // namespace
}  // namespace kw::media
