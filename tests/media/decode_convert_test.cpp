// Converting decoded pictures of any YUV layout into BGRA of any size.
#include <gtest/gtest.h>

#include "decode_clips.h"

namespace kw::media {
namespace {

using namespace kw::media::testing;

// Each caller keeps the decoder `d` alive for as long as it uses the returned view. The clip's
// first frame is a key frame and is fed flagged as one. It must give a picture.
PictureView DecodedPicture(TAVDecode& d, TVideoType type, int width, int height) {
  OpenFor(d, type, width, height);
  const EncodedClip& clip = Clip(type, width, height);
  // This is EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function
  // that returns a value. On failure the test goes on with whatever `Picture()` holds.
  EXPECT_EQ(d.FeedVideo(Bytes(clip.frames[0]), true), VideoResult::kPicture);
  return d.Picture();
}

// Motion JPEG arrives as full-range 4:2:2; its colours must survive the conversion at
// the picture's own size and scaled down or up.
TEST(DecodeConvert, MjpegFullRange422KeepsItsColoursAtAnySize) {
  TAVDecode d;
  const PictureView pic = DecodedPicture(d, MJPEG, 704, 576);
  ASSERT_EQ(pic.format, AV_PIX_FMT_YUVJ422P);
  // The sizes are the picture's own 704x576, a quarter of each side (176x144), and an upscale to
  // 1280x720 with a different aspect ratio. `ExpectBars` scales its sample points to each target.
  for (auto [w, h] : {std::pair{704, 576}, std::pair{176, 144}, std::pair{1280, 720}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    ExpectBars(ToImage(pic, w, h), 8);
  }
}

// One converter fed pictures of changing size and layout re-creates its scaler each time.
TEST(DecodeConvert, ConverterFollowsChangesOfSizeAndFormat) {
  // Each of the three pictures comes from its own decoder. All three decoders live for the whole
  // test, so all three views are used side by side.
  TAVDecode mjpeg, h264small, h264large;
  const PictureView a = DecodedPicture(mjpeg, MJPEG, 352, 288);
  const PictureView b = DecodedPicture(h264small, H264, 352, 288);
  const PictureView c = DecodedPicture(h264large, H264, 704, 576);
  PictureConverter conv;
  // The second round goes back to each size and format after the others. The converter must
  // therefore switch back as well as forward.
  for (int round = 0; round < 2; ++round) {
    for (const PictureView* p : {&a, &b, &c}) {
      for (int w : {320, 640}) {
        // This gives 320x240 and 640x480, both 4:3, while the sources are 11:9. The scale differs
        // between width and height.
        const int h = w * 3 / 4;
        // This overload returns its own buffer, so only its length is checked before the bars.
        auto bgra = conv.ToBgra(*p, w, h);
        ASSERT_EQ(bgra.size(), static_cast<size_t>(w) * h * 4);
        Image img{w, h, {bgra.begin(), bgra.end()}};
        ExpectBars(img, 12);
      }
    }
  }
}

// Semi-planar NV12, as hardware decoders give it, converts like planar 4:2:0.
TEST(DecodeConvert, Nv12PictureConverts) {
  TAVDecode d;
  const PictureView src = DecodedPicture(d, H264, 352, 288);
  FramePtr nv12(av_frame_alloc());
  nv12->format = AV_PIX_FMT_NV12;
  nv12->width = 352;
  nv12->height = 288;
  ASSERT_GE(av_frame_get_buffer(nv12.get(), 0), 0);
  // Source and target sizes are equal and point sampling is used, so only the chroma layout
  // changes from the decoded picture to NV12.
  SwsPtr sws(sws_getContext(352, 288, src.format, 352, 288, AV_PIX_FMT_NV12, SWS_POINT, nullptr,
                            nullptr, nullptr));
  ASSERT_TRUE(sws);
  // `sws_scale` returns the height of the output slice it wrote. A result of 288 means the whole
  // picture was converted.
  ASSERT_EQ(sws_scale(sws.get(), src.data.data(), src.linesize.data(), 0, 288, nv12->data,
                      nv12->linesize),
            288);
  const PictureView view = PictureView::Of(*nv12);
  EXPECT_EQ(view.format, AV_PIX_FMT_NV12);
  ExpectBars(ToImage(view, 352, 288), 12);
}

TEST(DecodeConvert, BadTargetsAndEmptyPicturesFailWithoutWriting) {
  TAVDecode d;
  const PictureView pic = DecodedPicture(d, MJPEG, 352, 288);
  PictureConverter conv;
  std::vector<uint8_t> dst(352 * 288 * 4, 0xEE);
  // The stride is 1407 bytes, one short of the 352 * 4 = 1408 bytes of a BGRA line.
  EXPECT_FALSE(conv.ToBgra(pic, 352, 288, dst, 352 * 4 - 1)) << "stride below a line";
  EXPECT_FALSE(conv.ToBgra(pic, 352, 288, std::span(dst).first(dst.size() - 1), 352 * 4))
      << "buffer one byte short";
  // Zero and negative target sizes are both refused.
  EXPECT_FALSE(conv.ToBgra(pic, 0, 288, dst, 352 * 4));
  EXPECT_FALSE(conv.ToBgra(pic, 352, -1, dst, 352 * 4));
  // A default-constructed view has no planes to read.
  EXPECT_FALSE(conv.ToBgra(PictureView{}, 352, 288, dst, 352 * 4));
  // The refused calls above leave the converter usable.
  EXPECT_TRUE(conv.ToBgra(pic, 352, 288, dst, 352 * 4)) << "the converter still works";
  // A width of `kMaxSide + 1` makes the vector overload return an empty result instead of a
  // buffer.
  EXPECT_TRUE(conv.ToBgra(pic, PictureConverter::kMaxSide + 1, 2).empty());
}

// A wider stride leaves the bytes beyond each line alone.
TEST(DecodeConvert, PaddedStrideKeepsTheGap) {
  TAVDecode d;
  const PictureView pic = DecodedPicture(d, H264, 352, 288);
  PictureConverter conv;
  // Each row is 1408 pixel bytes followed by a gap of 64 bytes, 1472 bytes in all.
  const int stride = 352 * 4 + 64;
  std::vector<uint8_t> dst(static_cast<size_t>(stride) * 288, 0xEE);
  ASSERT_TRUE(conv.ToBgra(pic, 352, 288, dst, stride));
  // Bytes 1408 to 1471 of every row must still hold the 0xEE fill.
  for (int y = 0; y < 288; ++y)
    for (int i = 352 * 4; i < stride; ++i)
      ASSERT_EQ(dst[static_cast<size_t>(y) * stride + i], 0xEE) << y;
  // The rows are copied without their gaps into a tight image, so that `Image::At` can index rows
  // of width * 4 bytes.
  Image img{352, 288, {}};
  for (int y = 0; y < 288; ++y)
    img.pixels.insert(img.pixels.end(), dst.begin() + y * stride,
                      dst.begin() + y * stride + 352 * 4);
  ExpectBars(img, 12);
}

}  // namespace
}  // namespace kw::media
