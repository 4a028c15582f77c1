// TRender::SaveToJpg: files that libturbojpeg reads back at the expected size, with the
// cut border removed and the overlays included.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "render_fixture.h"

namespace kw::media::testing {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test its own temporary directory, a TRender and a target list that stays
// empty unless the test adds a window.
class RenderSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins the process id and the test name, so concurrent runs and different tests
    // never share a directory; removing it first clears files left by an earlier run that stopped
    // before TearDown.
    dir = fs::path(::testing::TempDir()) /
          ("kw_render_snap_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string File(const char* name) const { return (dir / name).string(); }

  fs::path dir;
  TRender render;
  TDspInfoLst targets;
};

TEST_F(RenderSnapshot, SizesNativeGivenAndLineDoubled) {
  struct Case {
    int w, h, askW, askH, wantW, wantH;
  };
  // Each case gives the decoded size, the size asked for (0 keeps the picture's own) and the
  // expected file size; the 704 x 288 picture comes out 704 x 576, its height doubled.
  const Case cases[] = {
      {352, 288, 0, 0, 352, 288},    {352, 288, 1600, 1200, 1600, 1200},
      {704, 288, 0, 0, 704, 576},    {1600, 1200, 1600, 1200, 1600, 1200},
      {352, 288, 1600, 0, 352, 288},  // a size is used only when both sides are given
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.askW << "x" << c.askH);
    DecodedPicture pic(MJPEG, c.w, c.h);
    ASSERT_TRUE(pic.ok());
    render.Render(pic.View(), 0, targets);
    const std::string path = File("snap.jpg");
    ASSERT_TRUE(render.SaveToJpg(0, path, c.askW, c.askH));
    const Image img = ReadJpeg(path);
    ASSERT_FALSE(img.pixels.empty());
    EXPECT_EQ(img.width, c.wantW);
    EXPECT_EQ(img.height, c.wantH);
    // The bars survive compression and scaling.
    const int y = img.height * 3 / 8;
    // Points at 1/16 and 11/16 of the width, on the row at 3/8 of the height, are compared with
    // bar colours 0 and 5 at a tolerance of 16.
    EXPECT_TRUE(Near(img.At(img.width / 16, y), TestPatternBarColour(0), 16));
    EXPECT_TRUE(Near(img.At(img.width * 11 / 16, y), TestPatternBarColour(5), 16));
  }
}

TEST_F(RenderSnapshot, BorderIsCutAndOverlaysAreKept) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  // An orange frame inside the 11 x 9 pixel cut border, a green block in the middle.
  render.SetRenderAfter([](KwDC* dc, int) {
    dc->FrameRect(0, 0, 352, 288, 0x0080FF, 7);
    dc->FillRect(150, 120, 200, 160, 0x00FF00);
  });
  render.Render(pic.View(), 0, targets);
  const std::string path = File("cut.jpg");
  ASSERT_TRUE(render.SaveToJpg(0, path));
  const Image img = ReadJpeg(path);
  ASSERT_EQ(img.width, 352);
  ASSERT_EQ(img.height, 288);
  // Counts pixels in an orange range; none may remain, since the frame lies wholly inside the
  // border that the snapshot cuts off.
  int orange = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Bgra p = img.At(x, y);
      orange += p.r > 225 && p.g > 90 && p.g < 170 && p.b < 70;
    }
  EXPECT_EQ(orange, 0);
  // (175, 140) of the picture lands at ((175 - 11) * 352 / 330, (140 - 9) * 288 / 270).
  EXPECT_TRUE(Near(img.At(175, 140), {0, 255, 0, 255}, 24));
}

TEST_F(RenderSnapshot, FailuresReturnFalseAndLeaveNoFile) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  // Before any Render there is nothing to save, so the call fails and creates no file.
  EXPECT_FALSE(render.SaveToJpg(0, File("before.jpg"))) << "no picture yet";
  EXPECT_FALSE(fs::exists(dir / "before.jpg"));
  render.Render(pic.View(), 0, targets);
  // An empty path, a missing directory, a negative width and an oversized width must each fail;
  // only the two size cases are checked for a leftover file.
  EXPECT_FALSE(render.SaveToJpg(0, ""));
  EXPECT_FALSE(render.SaveToJpg(0, File("missing/dir/x.jpg")));
  EXPECT_FALSE(render.SaveToJpg(0, File("neg.jpg"), -1, 100));
  EXPECT_FALSE(render.SaveToJpg(0, File("huge.jpg"), 100000, 100));
  EXPECT_FALSE(fs::exists(dir / "neg.jpg"));
  EXPECT_FALSE(fs::exists(dir / "huge.jpg"));
  EXPECT_TRUE(render.SaveToJpg(0, File("ok.jpg")));
}

TEST_F(RenderSnapshot, FromInsideTheHookItWritesThePictureAsDrawnSoFar) {
  DecodedPicture pic(H264, 352, 288);
  ASSERT_TRUE(pic.ok());
  const std::string path = File("inside.jpg");
  // Starts at -1 so that the assertion below also fails if the hook never ran; the bool from
  // SaveToJpg is stored as 0 or 1.
  int result = -1;
  // The hook draws a green block, takes the snapshot on its own thread (which holds the
  // surface), then paints the block red: the file shows green.
  render.SetRenderAfter([&](KwDC* dc, int) {
    dc->FillRect(150, 120, 200, 160, 0x00FF00);
    result = render.SaveToJpg(0, path);
    dc->FillRect(150, 120, 200, 160, 0x0000FF);
  });
  render.Render(pic.View(), 0, targets);
  ASSERT_EQ(result, 1);
  const Image img = ReadJpeg(path);
  ASSERT_EQ(img.width, 352);
  EXPECT_TRUE(Near(img.At(175, 140), {0, 255, 0, 255}, 24));
}

TEST_F(RenderSnapshot, SafeBesideRenderingOnAnotherThread) {
  DecodedPicture small(H264, 352, 288), field(MPEG4, 704, 288);
  ASSERT_TRUE(small.ok() && field.ok());
  TestWindow win(320, 240);
  TxDspInfo t = Target(win.hwnd(), 0, {0, 0, 320, 240});
  targets.Add(&t);
  render.Render(small.View(), 0, targets);
  std::atomic<bool> stop{false};
  std::thread renderer([&] {
    // Odd turns render the 704 x 288 picture and even turns the 352 x 288 one, so every snapshot
    // races with a change of size.
    for (int i = 0; !stop; ++i) render.Render((i % 2 ? field : small).View(), 0, targets);
  });
  int ok = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string path = File("c.jpg");
    ok += render.SaveToJpg(0, path);
    const Image img = ReadJpeg(path);
    EXPECT_TRUE(img.width == 352 || img.width == 704);
    // The height must belong to the same picture as the width: 288 with 352, or 576 (doubled) with
    // 704, so a file mixing both pictures fails.
    EXPECT_EQ(img.height, img.width == 352 ? 288 : 576);
  }
  stop = true;
  renderer.join();
  // All twelve saves must succeed while the other thread keeps rendering.
  EXPECT_EQ(ok, 12);
}

}  // namespace
}  // namespace kw::media::testing
