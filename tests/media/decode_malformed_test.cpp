// Malformed payloads: random bytes, cut frames and damaged frames give a failure result
// or a concealed picture, never a crash or a read past the payload (run under ASan), and
// the decoder goes on decoding the next good frames.
#include <gtest/gtest.h>

#include <random>

#include "decode_clips.h"

namespace kw::media {
namespace {

using namespace kw::media::testing;

// Exactly-sized heap copies, so any read past the end is caught by ASan.
std::unique_ptr<uint8_t[]> Copy(std::span<const uint8_t> bytes) {
  auto p = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), p.get());
  return p;
}

class MalformedVideo : public ::testing::TestWithParam<TVideoType> {};

TEST_P(MalformedVideo, PureNoiseGivesNoPicture) {
  const TVideoType type = GetParam();
  std::mt19937 rng(1234 + type);
  TAVDecode d;
  OpenFor(d, type, 352, 288);
  for (int i = 0; i < 50; ++i) {
    std::vector<uint8_t> noise(1 + rng() % 4000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    auto buf = Copy(noise);
    const VideoResult r = d.DecodeVideo({buf.get(), noise.size()});
    EXPECT_TRUE(r == VideoResult::kFailed || r == VideoResult::kNoPicture)
        << "noise " << i << " gave " << int(r);
  }
  EXPECT_TRUE(d.Picture().empty());
}

TEST_P(MalformedVideo, DamagedFramesNeverCrashAndTheStreamRecovers) {
  const TVideoType type = GetParam();
  const EncodedClip& clip = Clip(type, 352, 288);
  std::mt19937 rng(99 + type);
  TAVDecode d;
  OpenFor(d, type, 352, 288);
  ASSERT_EQ(d.DecodeVideo(Bytes(clip.frames[0])), VideoResult::kPicture);

  for (int round = 0; round < 200; ++round) {
    const EncodedFrame& f = clip.frames[rng() % clip.frames.size()];
    std::vector<uint8_t> bad = f.bytes;
    switch (round % 4) {
      case 0:  // cut short
        bad.resize(rng() % bad.size());
        break;
      case 1:  // bytes flipped
        for (int k = 0; k < 8; ++k)
          bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        break;
      case 2:  // tail replaced with noise
        for (size_t k = bad.size() / 2; k < bad.size(); ++k) bad[k] = static_cast<uint8_t>(rng());
        break;
      default:  // two frames glued together
        bad.insert(bad.end(), clip.frames[1].bytes.begin(), clip.frames[1].bytes.end());
        break;
    }
    auto buf = Copy(bad);
    const VideoResult r = d.DecodeVideo({buf.get(), bad.size()});
    // Whatever the decoder made of it, the picture it exposes is whole and readable. A
    // damaged header may declare another size, which counts as a size change.
    if (r == VideoResult::kPicture) {
      ASSERT_EQ(d.Picture().width, d.Width());
      ASSERT_FALSE(ToImage(d.Picture(), 64, 48).pixels.empty());
    }
  }

  // From the next key frame on the right pictures come back; the key frame itself may
  // report the size change back to the real size.
  const VideoResult atKey = d.DecodeVideo(Bytes(clip.frames[5]));
  EXPECT_TRUE(atKey == VideoResult::kPicture || atKey == VideoResult::kSizeChanged);
  for (size_t i = 6; i < clip.frames.size(); ++i)
    ASSERT_EQ(d.DecodeVideo(Bytes(clip.frames[i])), VideoResult::kPicture) << i;
  ExpectBars(ToImage(d.Picture(), 352, 288), 12);
}

TEST_P(MalformedVideo, FailedDecodeKeepsTheLastGoodPicture) {
  const TVideoType type = GetParam();
  const EncodedClip& clip = Clip(type, 352, 288);
  TAVDecode d;
  OpenFor(d, type, 352, 288);
  ASSERT_EQ(d.DecodeVideo(Bytes(clip.frames[0])), VideoResult::kPicture);
  const auto before = ToImage(d.Picture(), 352, 288).pixels;
  const uint8_t junk[16] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  auto buf = Copy(junk);
  const VideoResult r = d.DecodeVideo({buf.get(), sizeof junk});
  EXPECT_FALSE(r == VideoResult::kPicture || Succeeded(r));
  EXPECT_EQ(ToImage(d.Picture(), 352, 288).pixels, before);
}

INSTANTIATE_TEST_SUITE_P(Types, MalformedVideo, ::testing::Values(MPEG4, MJPEG, H264));

TEST(MalformedAudio, NoiseAndCutMp3FramesFailCleanly) {
  av_log_set_level(AV_LOG_FATAL);
  const EncodedAudio tone = EncodeToneMp3(16000, 1, 440.0, 300);
  ASSERT_FALSE(tone.empty());
  TAVDecode d;
  d.SetAudioType(kAudioMp3);
  ASSERT_TRUE(d.OpenAudio());
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> bad = tone.frames[rng() % tone.frames.size()];
    if (i % 2)
      bad.resize(rng() % bad.size());
    else
      for (auto& b : bad) b = static_cast<uint8_t>(rng());
    auto buf = Copy(bad);
    if (d.DecodeAudio({buf.get(), bad.size()})) {
      ASSERT_EQ(d.Sound().size() % 2, 0u);
    } else {
      EXPECT_TRUE(d.Sound().empty());
    }
  }
  // Good frames decode again afterwards.
  int decoded = 0;
  for (const auto& f : tone.frames) decoded += d.DecodeAudio(f) && !d.Sound().empty();
  EXPECT_GE(decoded, static_cast<int>(tone.frames.size()) - 2);
}

}  // namespace
}  // namespace kw::media
