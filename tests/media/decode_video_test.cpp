// Video decoding of the three stream types, the decode styles, the wait for a key frame
// and the picture size-change rule.
#include <gtest/gtest.h>

#include "decode_clips.h"

namespace kw::media {
namespace {

using namespace kw::media::testing;

// `tolerance` is the per-channel allowance handed to `ExpectBars` and `Near`.
struct TypeCase {
  TVideoType type;
  AVPixelFormat format;  // what the decoder gives for our clips
  int tolerance;
};

class DecodeEachType : public ::testing::TestWithParam<TypeCase> {};

// Each frame of the clip is fed with its own key flag and must give a picture of exactly that
// frame.
TEST_P(DecodeEachType, EveryFrameGivesThePictureOfThatFrame) {
  const auto [type, format, tolerance] = GetParam();
  const EncodedClip& clip = Clip(type, 352, 288);
  // The clip helper's defaults are 10 frames with a GOP of 5, so frames 0 and 5 are key frames.
  // For MJPEG, frame 1's key flag is not checked.
  ASSERT_EQ(clip.frames.size(), 10u);
  EXPECT_TRUE(clip.frames[0].key);
  EXPECT_TRUE(clip.frames[5].key);
  if (type != MJPEG) {
    EXPECT_FALSE(clip.frames[1].key);
  }

  TAVDecode d;
  OpenFor(d, type, 352, 288);
  for (size_t i = 0; i < clip.frames.size(); ++i) {
    ASSERT_EQ(d.FeedVideo(Bytes(clip.frames[i]), clip.frames[i].key), VideoResult::kPicture)
        << "frame " << i;
    const PictureView pic = d.Picture();
    ASSERT_EQ(pic.width, 352);
    ASSERT_EQ(pic.height, 288);
    EXPECT_EQ(pic.format, format);
    const Image img = ToImage(pic, 352, 288);
    ExpectBars(img, tolerance);
    // The moving square sits where frame i put it, so this is frame i's picture.
    const auto [sx, sy] = SquareCentre(static_cast<int>(i), 352, 288);
    EXPECT_TRUE(Near(img.At(sx, sy), kTestPatternSquare, tolerance)) << "frame " << i;
    // The spot the square will reach four frames later is expected to be black. A picture from a
    // later frame, or a blend of frames, would fail here.
    const auto [px, py] = SquareCentre(static_cast<int>(i) + 4, 352, 288);
    EXPECT_TRUE(Near(img.At(px, py), Bgra{0, 0, 0, 255}, tolerance)) << "frame " << i;
  }
  // The decoder's stored size stays at the clip's size after all ten frames.
  EXPECT_EQ(d.Width(), 352);
  EXPECT_EQ(d.Height(), 288);
}

INSTANTIATE_TEST_SUITE_P(Types, DecodeEachType,
                         ::testing::Values(TypeCase{MPEG4, AV_PIX_FMT_YUV420P, 12},
                                           TypeCase{MJPEG, AV_PIX_FMT_YUVJ422P, 12},
                                           TypeCase{H264, AV_PIX_FMT_YUV420P, 12}),
                         [](const auto& p) {
                           // Any type other than MPEG4 or MJPEG is named H264.
                           return std::string(p.param.type == MPEG4   ? "Mpeg4"
                                              : p.param.type == MJPEG ? "Mjpeg"
                                                                      : "H264");
                         });

class SizeChange : public ::testing::TestWithParam<TVideoType> {};

// A new picture size is stored and reported by one frame that is not shown; the
// previous picture stays, and the next frame shows the new size.
TEST_P(SizeChange, FirstFrameOfNewSizeIsHeldBackAndTheNextShown) {
  const TVideoType type = GetParam();
  const EncodedClip& small = Clip(type, 352, 288);
  const EncodedClip& large = Clip(type, 704, 576);

  // Unlike `OpenFor`, no width or height is set here.
  TAVDecode d;
  d.SetVideoType(type);
  ASSERT_TRUE(d.OpenVideo());
  d.SetDecodeStyle(Decode_All);
  // Nothing expected yet: the first picture is a size change from 0 x 0.
  EXPECT_EQ(d.FeedVideo(Bytes(small.frames[0]), true), VideoResult::kSizeChanged);
  // The size is stored even though no picture is exposed.
  EXPECT_EQ(d.Width(), 352);
  EXPECT_EQ(d.Height(), 288);
  EXPECT_TRUE(d.Picture().empty());
  // Further frames at the stored size give pictures without a new size report.
  for (size_t i = 1; i < 5; ++i)
    ASSERT_EQ(d.FeedVideo(Bytes(small.frames[i]), small.frames[i].key), VideoResult::kPicture);

  // The stream switches to the large clip's key frame.
  EXPECT_EQ(d.FeedVideo(Bytes(large.frames[0]), true), VideoResult::kSizeChanged);
  EXPECT_EQ(d.Width(), 704);
  EXPECT_EQ(d.Height(), 576);
  EXPECT_EQ(d.Picture().width, 352) << "the picture shown stays the last good one";
  // The held-back 352x288 picture still converts at its own size.
  ExpectBars(ToImage(d.Picture(), 352, 288), 12);

  // The frame after the new size was reported is shown at 704x576.
  ASSERT_EQ(d.FeedVideo(Bytes(large.frames[1]), large.frames[1].key), VideoResult::kPicture);
  EXPECT_EQ(d.Picture().width, 704);
  EXPECT_EQ(d.Picture().height, 576);
  ExpectBars(ToImage(d.Picture(), 704, 576), 12);
}

INSTANTIATE_TEST_SUITE_P(Types, SizeChange, ::testing::Values(MPEG4, MJPEG, H264));

// Which frames of a 10-frame clip with key frames at 0 and 5 are decoded, by style.
struct StyleCase {
  const char* name;
  uint8_t style;
  size_t firstFrame;          // feeding starts here
  std::vector<size_t> shown;  // frames that give a picture
};

class DecodeStyles : public ::testing::TestWithParam<StyleCase> {};

// Every frame fed that gives no picture must report `kSkipped`, never a failure.
TEST_P(DecodeStyles, DecodeOnlyTheAdmittedFrames) {
  const StyleCase& c = GetParam();
  const EncodedClip& clip = Clip(H264, 352, 288);
  TAVDecode d;
  OpenFor(d, H264, 352, 288);
  d.SetDecodeStyle(c.style);
  std::vector<size_t> shown;
  for (size_t i = c.firstFrame; i < clip.frames.size(); ++i) {
    const VideoResult r = d.FeedVideo(Bytes(clip.frames[i]), clip.frames[i].key);
    if (r == VideoResult::kPicture)
      shown.push_back(i);
    else
      EXPECT_EQ(r, VideoResult::kSkipped) << "frame " << i;
  }
  EXPECT_EQ(shown, c.shown);
  // Audio follows the style too: nothing is decoded under Decode_None.
  d.SetAudioType(kAudioPcm);
  const uint8_t pcm[4] = {1, 2, 3, 4};
  EXPECT_EQ(d.FeedAudio(pcm), c.style != Decode_None);
}

// Starting at frame 1 under `Decode_All`, the freshly opened decoder waits for a key frame, so
// frames 1 to 4 are skipped until frame 5.
INSTANTIATE_TEST_SUITE_P(
    Styles, DecodeStyles,
    ::testing::Values(StyleCase{"None", Decode_None, 0, {}},
                      StyleCase{"IFrameOnlyKeys", Decode_IFrame, 0, {0, 5}},
                      StyleCase{"AllFromStart", Decode_All, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      StyleCase{"AllWaitsForKey", Decode_All, 1, {5, 6, 7, 8, 9}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DecodeStyle, ReturningToAllWaitsForTheNextKeyFrameButRepeatingAStyleDoesNot) {
  const EncodedClip& clip = Clip(H264, 352, 288);
  TAVDecode d;
  OpenFor(d, H264, 352, 288);
  ASSERT_EQ(d.FeedVideo(Bytes(clip.frames[0]), true), VideoResult::kPicture);
  ASSERT_EQ(d.FeedVideo(Bytes(clip.frames[1]), false), VideoResult::kPicture);

  // Setting the style already in force does not start a wait for a key frame.
  d.SetDecodeStyle(Decode_All);  // same style: still not waiting
  EXPECT_FALSE(d.WaitingForKeyFrame());
  EXPECT_EQ(d.FeedVideo(Bytes(clip.frames[2]), false), VideoResult::kPicture);

  d.SetDecodeStyle(Decode_IFrame);
  // Under `Decode_IFrame` a non-key frame is skipped.
  EXPECT_EQ(d.FeedVideo(Bytes(clip.frames[3]), false), VideoResult::kSkipped);
  d.SetDecodeStyle(Decode_All);
  // Changing back to `Decode_All` from another style starts the wait. Frame 4 is skipped, and
  // decoding resumes at key frame 5.
  EXPECT_TRUE(d.WaitingForKeyFrame());
  EXPECT_EQ(d.FeedVideo(Bytes(clip.frames[4]), false), VideoResult::kSkipped);
  EXPECT_EQ(d.FeedVideo(Bytes(clip.frames[5]), true), VideoResult::kPicture);
  EXPECT_EQ(d.FeedVideo(Bytes(clip.frames[6]), false), VideoResult::kPicture);

  // The value 7 is not one of the styles, so the call leaves `Decode_All` in place.
  d.SetDecodeStyle(7);  // not a style: ignored
  EXPECT_EQ(d.DecodeStyle(), Decode_All);
}

TEST(DecodeOpen, ReopeningWaitsForAKeyFrameAgain) {
  const EncodedClip& clip = Clip(MPEG4, 352, 288);
  TAVDecode d;
  OpenFor(d, MPEG4, 352, 288);
  ASSERT_EQ(d.FeedVideo(Bytes(clip.frames[0]), true), VideoResult::kPicture);
  // `OpenVideo` on a decoder that is already open succeeds and resets it. It waits for a key frame
  // again and drops the picture.
  ASSERT_TRUE(d.OpenVideo());
  EXPECT_TRUE(d.WaitingForKeyFrame());
  EXPECT_EQ(d.FeedVideo(Bytes(clip.frames[1]), false), VideoResult::kSkipped);
  EXPECT_TRUE(d.Picture().empty()) << "reopening starts without a picture";
  EXPECT_EQ(d.FeedVideo(Bytes(clip.frames[5]), true), VideoResult::kPicture);
}

TEST(DecodeOpen, UnknownVideoTypesFailAndAClosedDecoderDecodesNothing) {
  const EncodedClip& clip = Clip(H264, 352, 288);
  // These values lie outside the three known video types.
  for (int type : {-1, 3, 255}) {
    TAVDecode d;
    d.SetVideoType(type);
    EXPECT_FALSE(d.OpenVideo()) << type;
    EXPECT_FALSE(d.VideoOpen());
    // A decoder whose open failed reports `kFailed` for every payload.
    EXPECT_EQ(d.DecodeVideo(Bytes(clip.frames[0])), VideoResult::kFailed);
  }
  TAVDecode d;
  OpenFor(d, H264, 352, 288);
  // After `CloseVideo` nothing decodes and no earlier picture remains.
  d.CloseVideo();
  EXPECT_EQ(d.DecodeVideo(Bytes(clip.frames[0])), VideoResult::kFailed);
  EXPECT_TRUE(d.Picture().empty());
}

TEST(DecodeVideo, EmptyPayloadSucceedsAndKeepsThePicture) {
  const EncodedClip& clip = Clip(MJPEG, 352, 288);
  TAVDecode d;
  OpenFor(d, MJPEG, 352, 288);
  // This is an MJPEG clip, so frame 3 decodes with no frame before it.
  ASSERT_EQ(d.DecodeVideo(Bytes(clip.frames[3])), VideoResult::kPicture);
  const PictureView before = d.Picture();
  // An empty payload reports `kEmpty`, which counts as success.
  EXPECT_EQ(d.DecodeVideo({}), VideoResult::kEmpty);
  EXPECT_TRUE(Succeeded(VideoResult::kEmpty));
  // The same plane pointers show that the picture was not replaced.
  EXPECT_EQ(d.Picture().data, before.data);
}

}  // namespace
}  // namespace kw::media
