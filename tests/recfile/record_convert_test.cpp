// Conversion of record files holding real encoded frames into AVI, MP4 and Matroska,
// read back with ffprobe; the progress calls, cancelling and failures of the C entry.
#include "recfile/record_convert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kwsdk/kwsdk.h"
#include "media/decode_clips.h"
#include "platform/util_temp_dir.h"
#include "recfile/ffprobe_util.h"
#include "recfile/record_fixture.h"

namespace kw::recfile {
namespace {

using testing::FrameDesc;

constexpr int kWidth = 160, kHeight = 120, kFrames = 12;
constexpr uint64_t kStart = 1'700'000'000'000'000ull;  // microseconds
constexpr uint64_t kFrameUs = 40'000;

enum class Sound { kNone, kPcm, kMp3 };

const media::EncodedAudio& Mp3() {
  static const media::EncodedAudio tone = media::EncodeToneMp3(44100, 1, 440, 500);
  return tone;
}

// The payloads of one audio frame each, as many as there are video frames.
std::vector<std::vector<uint8_t>> SoundFrames(Sound s) {
  if (s == Sound::kMp3) return Mp3().frames;
  if (s == Sound::kPcm)
    return std::vector<std::vector<uint8_t>>(kFrames, std::vector<uint8_t>(640, 7));
  return {};
}

RecordHeader HeaderFor(TVideoType type, Sound s, int fps = 25) {
  RecordHeader h = testing::SampleHeader(kWidth, kHeight, type);
  h.SetI32(RHL::kFrameRate, fps);
  if (s == Sound::kPcm) {
    h.SetI32(RHL::kAudioCodec, kAudioPcm);
    h.SetI32(RHL::kChannels, 1);
    h.SetI32(RHL::kSamplesPerSec, 8000);
    h.SetI32(RHL::kBytesPerSec, 16000);
    h.SetI32(RHL::kBlockAlign, 2);
    h.SetI32(RHL::kBitsPerSample, 16);
  } else if (s == Sound::kMp3) {
    h.SetI32(RHL::kAudioCodec, kAudioMp3Alt);
    h.SetI32(RHL::kChannels, Mp3().channels);
    h.SetI32(RHL::kSamplesPerSec, Mp3().sampleRate);
    h.SetI32(RHL::kBytesPerSec, 8000);
    h.SetI32(RHL::kBlockAlign, 1);
    h.SetI32(RHL::kBitsPerSample, 16);
  }
  return h;
}

// Frames of a real clip, 40 ms apart, each video frame followed by an audio frame.
std::vector<FrameDesc> ClipFrames(const media::EncodedClip& clip, Sound s) {
  const auto sound = SoundFrames(s);
  std::vector<FrameDesc> v;
  uint64_t t = kStart;
  for (std::size_t i = 0; i < clip.frames.size(); ++i, t += kFrameUs) {
    v.push_back({true, clip.frames[i].key, 0, t, clip.frames[i].bytes});
    if (i < sound.size()) v.push_back({false, false, 0, t + 1000, sound[i]});
  }
  return v;
}

int Keys(const media::EncodedClip& clip) {
  int n = 0;
  for (const auto& f : clip.frames) n += f.key ? 1 : 0;
  return n;
}

// Every progress call of the C entry, in order.
struct Call {
  int id, position, size, done, user;
};
std::vector<Call> gCalls;
int* gCancelFlag = nullptr;
int gCancelAt = 0;  // sets *gCancelFlag in this call (1 = the first)

void OnProgress(int id, int position, int size, int done, int user) {
  gCalls.push_back({id, position, size, done, user});
  if (gCancelFlag && static_cast<int>(gCalls.size()) == gCancelAt) *gCancelFlag = 1;
}

class RecordConvertTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
    gCalls.clear();
    gCancelFlag = nullptr;
    gCancelAt = 0;
  }
  std::string Path(const std::string& name) { return dir_ + name; }

  // The C entry with the progress recorder; cancelAt > 0 cancels in that call.
  bool Transform(const std::string& src, const std::string& dst, int cancelAt = 0) {
    int cancel = 7;  // cleared by the call
    gCancelFlag = &cancel;
    gCancelAt = cancelAt;
    const bool ok = KwFile_TransformToAVI(src.c_str(), dst.c_str(), &cancel, OnProgress, 4242) != 0;
    gCancelFlag = nullptr;
    return ok;
  }
};

TEST_F(RecordConvertTest, CopiesRealFramesIntoEachContainerLabelledWithTheirCodec) {
  struct Case {
    const char* name;
    TVideoType type;
    int gop;
    Sound sound;
    const char* ext;
    const char* codec;
    const char* tag;         // checked when not empty
    const char* audioCodec;  // nullptr: no audio stream
    bool audioPackets;       // the audio stream holds the audio frames
  };
  const Case cases[] = {
      {"h264 avi", H264, 5, Sound::kMp3, "avi", "h264", "H264", "mp3", true},
      {"h264 key frames only avi", H264, 1, Sound::kNone, "avi", "h264", "H264", "pcm_s16le",
       false},
      {"mjpeg avi", MJPEG, 1, Sound::kPcm, "avi", "mjpeg", "MJPG", "pcm_s16le", true},
      {"mpeg4 avi", MPEG4, 5, Sound::kMp3, "avi", "mpeg4", "DIVX", "mp3", true},
      {"h264 mp4", H264, 5, Sound::kMp3, "mp4", "h264", "avc1", "mp3", true},
      {"mpeg4 mp4 (pcm left out)", MPEG4, 5, Sound::kPcm, "mp4", "mpeg4", "mp4v", nullptr, false},
      {"mjpeg mp4", MJPEG, 1, Sound::kNone, "mp4", "mjpeg", "", nullptr, false},
      {"h264 mkv", H264, 5, Sound::kPcm, "mkv", "h264", "", "pcm_s16le", true},
      {"mpeg4 mkv", MPEG4, 5, Sound::kMp3, "mkv", "mpeg4", "", "mp3", true},
      {"mjpeg mkv", MJPEG, 1, Sound::kNone, "mkv", "mjpeg", "", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& clip = media::testing::Clip(c.type, kWidth, kHeight, kFrames, c.gop);
    ASSERT_EQ(clip.frames.size(), static_cast<std::size_t>(kFrames));
    if (c.sound == Sound::kMp3 && Mp3().frames.size() < kFrames) GTEST_SKIP() << "no MP3 encoder";
    const std::string src = Path(std::string(c.name) + ".ra2");
    testing::WriteRecord(src, ClipFrames(clip, c.sound), HeaderFor(c.type, c.sound));
    const std::string dst = Path(std::string(c.name) + "." + c.ext);

    const ConvertResult res = ConvertRecord(src, dst, nullptr, {});
    ASSERT_TRUE(res.ok()) << ConvertStatusText(res.status) << " " << res.detail;
    EXPECT_EQ(res.videoPackets, static_cast<uint64_t>(kFrames));

    const testing::Probed p = testing::Probe(dst);
    ASSERT_TRUE(p.ok);
    const auto* v = p.Of("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, c.codec);
    if (*c.tag) {
      EXPECT_EQ(v->tag, c.tag);
    }
    EXPECT_EQ(v->packets, kFrames);
    EXPECT_EQ(v->keyPackets, Keys(clip));
    if (c.gop == 1) {
      EXPECT_EQ(v->keyPackets, kFrames);
    }
    EXPECT_EQ(v->decodedFrames, kFrames);  // the stream is whole and decodable
    const auto* a = p.Of("audio");
    if (!c.audioCodec) {
      EXPECT_EQ(a, nullptr);
      continue;
    }
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, c.audioCodec);
    EXPECT_EQ(a->packets, c.audioPackets ? kFrames : 0);
    EXPECT_EQ(a->keyPackets, a->packets);
  }
}

// MP4 and Matroska take the capture times: the first frame at 0, and stamps that repeat
// or go back are moved just behind the one before, so the muxer takes every frame.
TEST_F(RecordConvertTest, Mp4AndMkvTimesStartAtZeroAndOnlyGrow) {
  const auto& clip = media::testing::Clip(H264, kWidth, kHeight, 8, 4);
  ASSERT_EQ(clip.frames.size(), 8u);
  const uint64_t ms[] = {0, 40, 40, 30, 160, 200, 240, 280};
  std::vector<FrameDesc> frames;
  for (std::size_t i = 0; i < 8; ++i)
    frames.push_back({true, clip.frames[i].key, 0, kStart + ms[i] * 1000, clip.frames[i].bytes});
  const std::string src = Path("times.ra2");
  testing::WriteRecord(src, frames, HeaderFor(H264, Sound::kNone));
  for (const char* ext : {"mp4", "mkv"}) {
    SCOPED_TRACE(ext);
    const std::string dst = Path(std::string("times.") + ext);
    ASSERT_TRUE(ConvertRecord(src, dst, nullptr, {}).ok());
    const auto p = testing::Probe(dst);
    ASSERT_TRUE(p.ok);
    const auto* v = p.Of("video");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->pts.size(), 8u);
    EXPECT_DOUBLE_EQ(v->pts[0], 0.0);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_GT(v->pts[i], v->pts[i - 1]) << i;
    for (std::size_t i : {1u, 4u, 7u}) EXPECT_NEAR(v->pts[i], ms[i] / 1000.0, 0.0015) << i;
  }
}

// The progress calls: (id, 0, size, 0) first, then one before every frame and one at the
// end of the source, all with done 0, then the last call: done 1 only when the
// conversion ran to the end.
TEST_F(RecordConvertTest, ProgressCallsCancellingAndADamagedTail) {
  const auto& clip = media::testing::Clip(H264, kWidth, kHeight, kFrames, 5);
  const std::string whole = Path("whole.ra2");
  const auto built =
      testing::WriteRecord(whole, ClipFrames(clip, Sound::kNone), HeaderFor(H264, Sound::kNone));
  // A 257-byte source: the header and one stray byte.
  const std::string tiny = Path("tiny.ra2");
  {
    std::ofstream out(tiny, std::ios::binary);
    out.write(reinterpret_cast<const char*>(HeaderFor(H264, Sound::kNone).bytes().data()), 256);
    out.put('\x01');
  }
  // The last frame cut short.
  const std::string cut = Path("cut.ra2");
  std::filesystem::copy_file(whole, cut);
  std::filesystem::resize_file(cut, built.size - 10);

  struct Case {
    const char* name;
    std::string src;
    int cancelAt;
    bool ok;
    int packets;
    uint64_t endsAt;  // position of the last call
  };
  const uint64_t last = built.offsets.back();
  const Case cases[] = {
      {"whole file", whole, 0, true, kFrames, built.size},
      {"257 bytes", tiny, 0, true, 0, 256},
      {"damaged tail", cut, 0, true, kFrames - 1, last},
      {"cancel in the first call", whole, 1, false, 0, 256},
      {"cancel before the second frame", whole, 3, false, 1, built.offsets[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    const std::string dst = Path(std::string(c.name) + ".avi");
    EXPECT_EQ(Transform(c.src, dst, c.cancelAt), c.ok);
    const auto size = static_cast<int>(std::filesystem::file_size(c.src));
    ASSERT_GE(gCalls.size(), 2u);
    EXPECT_EQ(gCalls.front().position, 0);
    EXPECT_EQ(gCalls.back().position, static_cast<int>(c.endsAt));
    EXPECT_EQ(gCalls.back().done, c.ok ? 1 : 0);
    for (std::size_t i = 0; i < gCalls.size(); ++i) {
      EXPECT_EQ(gCalls[i].id, gCalls[0].id);
      EXPECT_EQ(gCalls[i].size, size);
      EXPECT_EQ(gCalls[i].user, 4242);
      if (i + 1 < gCalls.size()) {
        EXPECT_EQ(gCalls[i].done, 0) << i;
      }
      if (i > 0) {
        EXPECT_GE(gCalls[i].position, gCalls[i - 1].position) << i;
      }
    }
    EXPECT_GE(gCalls[0].id, 0);
    EXPECT_LE(gCalls[0].id, 0x7FFFFFFE);
    if (c.cancelAt == 0) {
      // Start, one before each whole frame, one at the end, and the last.
      EXPECT_EQ(gCalls.size(), static_cast<std::size_t>(c.packets) + 3);
    }
    // The output is a complete AVI with both streams, however the conversion ended.
    const auto p = testing::Probe(dst);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.streams.size(), 2u);
    ASSERT_NE(p.Of("video"), nullptr);
    EXPECT_EQ(p.Of("video")->packets, c.packets);
    ASSERT_NE(p.Of("audio"), nullptr);
    EXPECT_EQ(p.Of("audio")->packets, 0);
  }
}

TEST_F(RecordConvertTest, NothingThatCannotStartCallsBackOrLeavesAFile) {
  const std::string good = Path("good.ra2");
  const auto goodSize =
      testing::WriteRecord(good, testing::Gops(3, 3), HeaderFor(H264, Sound::kNone)).size;
  const std::string header = Path("header.ra2");
  { std::ofstream(header, std::ios::binary) << std::string(256, '\0'); }
  struct Case {
    const char* name;
    std::string src, dst;
  };
  const Case cases[] = {
      {"missing source", Path("none.ra2"), Path("a.avi")},
      {"header-only source", header, Path("b.avi")},
      {"source is a folder", dir_, Path("c.avi")},
      {"output folder missing", good, Path("no/such/folder/d.avi")},
      {"output is a folder", good, dir_},
      {"output is the source", good, good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    EXPECT_FALSE(Transform(c.src, c.dst));
    EXPECT_TRUE(gCalls.empty());
    if (c.dst == good) {
      EXPECT_EQ(std::filesystem::file_size(good), goodSize);  // the source is untouched
    } else if (c.dst != dir_) {
      EXPECT_FALSE(std::filesystem::exists(c.dst));
    }
  }
  EXPECT_FALSE(KwFile_TransformToAVI(nullptr, Path("e.avi").c_str(), nullptr, nullptr, 0));
}

// A write that fails part-way ends with one call whose done is 1, and a false result.
TEST_F(RecordConvertTest, AWriteFailureIsReportedAsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const auto& clip = media::testing::Clip(MJPEG, kWidth, kHeight, kFrames, 1);
  const std::string src = Path("full.ra2");
  testing::WriteRecord(src, ClipFrames(clip, Sound::kNone), HeaderFor(MJPEG, Sound::kNone));
  const auto res = ConvertRecord(src, "/dev/full", nullptr, {});
  EXPECT_EQ(res.status, ConvertStatus::kWriteFailed);
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  gCalls.clear();
  EXPECT_FALSE(Transform(src, "/dev/full"));
  ASSERT_GE(gCalls.size(), 2u);
  EXPECT_EQ(gCalls.back().done, 1);
  EXPECT_EQ(std::count_if(gCalls.begin(), gCalls.end(), [](const Call& c) { return c.done; }), 1);
}

// The AVI video stream runs at the header's frame rate (0 or nonsense: 25).
TEST_F(RecordConvertTest, AviVideoRateFollowsTheHeader) {
  const auto& clip = media::testing::Clip(MJPEG, kWidth, kHeight, kFrames, 1);
  struct Case {
    int headerFps, fps;
  };
  for (const Case c : {Case{25, 25}, Case{30, 30}, Case{0, 25}, Case{-5, 25}}) {
    SCOPED_TRACE(c.headerFps);
    const std::string src = Path("rate" + std::to_string(c.headerFps) + ".ra2");
    const std::string dst = src + ".avi";
    testing::WriteRecord(src, ClipFrames(clip, Sound::kNone),
                         HeaderFor(MJPEG, Sound::kNone, c.headerFps));
    const auto res = ConvertRecord(src, dst, nullptr, {});
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res.fpsGuessed, c.headerFps != c.fps);
    const auto p = testing::Probe(dst);
    ASSERT_TRUE(p.ok && p.Of("video"));
    EXPECT_EQ(p.Of("video")->frameRate, std::to_string(c.fps) + "/1");
    // The video stream header ("strh", its size, "vids", ...): rate / scale is the frame rate.
    std::ifstream in(dst, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto at = bytes.find("strh");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.compare(at + 8, 4, "vids"), 0);
    uint32_t scale = 0, rate = 0;
    std::memcpy(&scale, bytes.data() + at + 8 + 20, 4);
    std::memcpy(&rate, bytes.data() + at + 8 + 24, 4);
    ASSERT_NE(scale, 0u);
    EXPECT_EQ(rate, static_cast<uint32_t>(c.fps) * scale);
  }
}

// The 32-bit callback's values: bytes up to 2 GiB - 1, KiB beyond, never negative.
TEST(ProgressUnitsTest, StayPositiveAndKeepTheRatio) {
  struct Case {
    uint64_t value, size;
    int32_t expected;
  };
  constexpr uint64_t kMax = 0x7FFFFFFF;
  const Case cases[] = {
      {0, 257, 0},
      {256, 257, 256},
      {kMax, kMax, 0x7FFFFFFF},
      {0, kMax + 1, 0},
      {3ull << 30, 3ull << 30, 3 << 20},
      {1ull << 30, 3ull << 30, 1 << 20},
      {5ull << 40, 5ull << 40, 0x7FFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressUnits(c.value, c.size), c.expected) << c.value << " of " << c.size;
}

}  // namespace
}  // namespace kw::recfile
