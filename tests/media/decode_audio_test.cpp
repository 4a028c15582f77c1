// Audio decoding: PCM passed through in place, both MPEG-audio tags through the MP3
// decoder into 16-bit interleaved PCM.
#include <gtest/gtest.h>

#include "decode_clips.h"

namespace kw::media {
namespace {

TEST(DecodeAudio, PcmIsPassedThroughInPlaceWithoutAnOpenDecoder) {
  TAVDecode d;
  d.SetAudioType(kAudioPcm);
  std::vector<uint8_t> block(4096, 0x5A);
  ASSERT_TRUE(d.DecodeAudio(block));
  EXPECT_EQ(d.Sound().data(), block.data());
  EXPECT_EQ(d.Sound().size(), block.size());
  const uint8_t odd[3] = {1, 2, 3};
  ASSERT_TRUE(d.DecodeAudio(odd));
  EXPECT_EQ(d.Sound().data(), odd);
  EXPECT_TRUE(d.DecodeAudio({}));
  EXPECT_TRUE(d.Sound().empty());
}

TEST(DecodeAudio, OtherTypesAndAClosedMp3DecoderFail) {
  const uint8_t data[8] = {};
  for (int type : {-1, 0, 2, 0x51, 0x56}) {
    TAVDecode d;
    d.SetAudioType(type);
    EXPECT_FALSE(d.DecodeAudio(data)) << type;
    EXPECT_TRUE(d.Sound().empty());
  }
  TAVDecode d;
  d.SetAudioType(kAudioMp3);
  EXPECT_FALSE(d.DecodeAudio(data)) << "MP3 before OpenAudio";
}

struct Mp3Case {
  int tag;
  int rate;
  int channels;
};

class DecodeMp3 : public ::testing::TestWithParam<Mp3Case> {};

// A 1 kHz tone decodes to the right rate, channel count, length and pitch.
TEST_P(DecodeMp3, ToneComesBackAsInterleavedPcm) {
  const auto [tag, rate, channels] = GetParam();
  av_log_set_level(AV_LOG_FATAL);
  const EncodedAudio tone = EncodeToneMp3(rate, channels, 1000.0, 500);
  ASSERT_FALSE(tone.empty()) << "no MP3 encoder";

  TAVDecode d;
  d.SetAudioType(tag);
  ASSERT_TRUE(d.OpenAudio());
  std::vector<int16_t> pcm;
  for (const auto& f : tone.frames) {
    if (!d.DecodeAudio(f)) continue;  // the first frame may only prime the decoder
    ASSERT_EQ(d.Sound().size() % (2 * channels), 0u);
    const auto* s = reinterpret_cast<const int16_t*>(d.Sound().data());
    pcm.insert(pcm.end(), s, s + d.Sound().size() / 2);
  }
  EXPECT_EQ(d.SoundRate(), rate);
  EXPECT_EQ(d.SoundChannels(), channels);
  const size_t perChannel = pcm.size() / channels;
  EXPECT_GE(perChannel, static_cast<size_t>(rate / 2));         // at least the 500 ms
  EXPECT_LE(perChannel, static_cast<size_t>(rate / 2 + 4608));  // plus codec delay

  // Pitch: count sign changes of the first channel over 200 ms in the middle.
  const size_t from = perChannel / 4, count = static_cast<size_t>(rate) / 5;
  ASSERT_LT(from + count, perChannel);
  int crossings = 0, peak = 0;
  for (size_t i = from; i + 1 < from + count; ++i) {
    const int a = pcm[i * channels], b = pcm[(i + 1) * channels];
    crossings += (a < 0) != (b < 0);
    peak = std::max(peak, std::abs(a));
  }
  EXPECT_NEAR(crossings, 400, 8);  // 1000 Hz: two sign changes a period
  EXPECT_NEAR(peak, 16384, 2500);
}

INSTANTIATE_TEST_SUITE_P(Tags, DecodeMp3,
                         ::testing::Values(Mp3Case{kAudioMp3, 16000, 1},
                                           Mp3Case{kAudioMp3Alt, 44100, 2},
                                           Mp3Case{kAudioMp3, 8000, 1}));

}  // namespace
}  // namespace kw::media
