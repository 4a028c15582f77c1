// The exported KwWnd_, Kw_SetAppWindow and KwDC_ functions, called as a C program would.
#include <gtest/gtest.h>

#include <climits>
#include <future>
#include <mutex>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "platform/kwdc.h"
#include "platform/window_table.h"
#include "support/wait_util.h"

namespace {

// Collects the arguments of each Proc call under mu; posted lets the test wait for the posted
// message to arrive.
struct Seen {
  std::mutex mu;
  std::vector<std::vector<int>> calls;  // hwnd, msg, wParam, lParam, user
  std::promise<void> posted;
};
Seen* g_seen = nullptr;

// Records each call and sets posted when the posted message 0x2B73 arrives, so the test can wait
// for that asynchronous delivery.
void Proc(int hwnd, unsigned msg, int wParam, int lParam, int user) {
  std::lock_guard lock(g_seen->mu);
  g_seen->calls.push_back({hwnd, static_cast<int>(msg), wParam, lParam, user});
  if (msg == 0x2B73) g_seen->posted.set_value();
}

// Present appends the window and user value it was given, in that order.
std::vector<int> g_presents;
void Present(int hwnd, int user) {
  g_presents.push_back(hwnd);
  g_presents.push_back(user);
}

TEST(KwWndApi, CreateRefusesBadSizes) {
  struct Case {
    int w, h;
    bool ok;
  } cases[] = {{-1, 1, false}, {1, -1, false},  {8193, 1, false}, {1, 8193, false},
               {0, 0, true},   {8192, 1, true}, {352, 288, true}};
  // Sizes from 0 up to 8192 in each dimension are accepted, while negative sizes and 8193 get
  // handle 0. Each window that was made is destroyed again.
  for (const Case& c : cases) {
    int h = KwWnd_Create(c.w, c.h, nullptr, 0);
    EXPECT_EQ(h > 0, c.ok) << c.w << "x" << c.h;
    if (h) {
      EXPECT_EQ(KwWnd_Destroy(h), 1);
    }
  }
}

TEST(KwWndApi, ProcedureGetsMessagesAndUserValue) {
  Seen seen;
  g_seen = &seen;
  auto postedF = seen.posted.get_future();
  int h = KwWnd_Create(0, 0, Proc, 4242);
  ASSERT_GT(h, 0);
  // SendMessage returns only after Proc has run, so it is recorded first.
  EXPECT_EQ(KwWnd_SendMessage(h, 1124, 50, 100), 1);
  EXPECT_EQ(KwWnd_PostMessage(h, 0x2B73, 1, 2), 1);
  // Waits for the posted message, so both calls are recorded before the vector is read.
  ASSERT_TRUE(kw::test::Ready(postedF));
  {
    std::lock_guard lock(seen.mu);
    ASSERT_EQ(seen.calls.size(), 2u);
    EXPECT_EQ(seen.calls[0], (std::vector<int>{h, 1124, 50, 100, 4242}));
    EXPECT_EQ(seen.calls[1], (std::vector<int>{h, 0x2B73, 1, 2, 4242}));
  }
  EXPECT_EQ(Kw_SetAppWindow(h), 1);
  EXPECT_EQ(kw::AppWindow(), h);
  // Setting the application window to 0 clears it again.
  EXPECT_EQ(Kw_SetAppWindow(0), 1);
  EXPECT_EQ(kw::AppWindow(), 0);
  EXPECT_EQ(KwWnd_Destroy(h), 1);

  // A window without a procedure returns 0 from both SendMessage and PostMessage.
  int deaf = KwWnd_Create(1, 1, nullptr, 0);
  EXPECT_EQ(KwWnd_SendMessage(deaf, 1, 0, 0), 0);
  EXPECT_EQ(KwWnd_PostMessage(deaf, 1, 0, 0), 0);
  KwWnd_Destroy(deaf);
  g_seen = nullptr;
}

TEST(KwWndApi, HookDrawsThroughTheDcAndTheWindowPresents) {
  int h = KwWnd_Create(64, 32, nullptr, 0);
  ASSERT_EQ(KwWnd_SetPresent(h, Present, 77), 1);
  g_presents.clear();
  // PaintWindow runs the hook on the window's surface and then calls the present function once
  // with the window and user value 77.
  ASSERT_TRUE(kw::PaintWindow(h, [](kw::SurfaceView& s) {
    KwDC dc{s};
    void* bits = nullptr;
    int w = 0, ht = 0, stride = 0;
    EXPECT_EQ(KwDC_GetBits(&dc, &bits, &w, &ht, &stride), 1);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(ht, 32);
    // 64 pixels of 4 bytes each give a stride of 256.
    EXPECT_EQ(stride, 256);
    // The rectangle starts at (60, 28) and runs past the 64x32 surface, so it is cut at the edges:
    // (63, 31) is filled and (59, 31) is not.
    EXPECT_EQ(KwDC_FillRect(&dc, 60, 28, 100, 100, 0x0000FF00), 1);
    EXPECT_EQ(KwDC_FrameRect(&dc, 0, 0, 4, 4, 0x00FF0000, 1), 1);
    EXPECT_EQ(KwDC_TextOut(&dc, 10, 4, 0x00FFFFFF, 10, "Kw"), 1);
  }));
  EXPECT_EQ(g_presents, (std::vector<int>{h, 77}));

  std::vector<uint8_t> px(64 * 32 * 4);
  // The pixels are read back into a tightly packed buffer with 64 * 4 bytes a row.
  ASSERT_EQ(KwWnd_ReadPixels(h, px.data(), 64 * 4), 1);
  auto at = [&](int x, int y) { return &px[(y * 64 + x) * 4]; };
  EXPECT_EQ(at(63, 31)[1], 255) << "green fill, clipped at the corner";
  EXPECT_EQ(at(59, 31)[1], 0);
  EXPECT_EQ(at(0, 0)[0], 255) << "blue frame";
  EXPECT_EQ(at(1, 1)[0], 0) << "inside the frame";
  bool text = false, stray = false;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 56; ++x) {
      // lit needs all three bytes set, which only the white text gives, because the fill and the
      // frame each set one byte. x < 56 also keeps the scan left of the fill.
      const bool lit = at(x, y)[0] && at(x, y)[1] && at(x, y)[2];
      // The text is expected inside x 9..39, y 4..20, one pixel left of where it was drawn at (10,
      // 4).
      const bool inBox = x >= 9 && x < 40 && y >= 4 && y < 4 + 17;
      if (lit && inBox) text = true;
      if (lit && !inBox) stray = true;
    }
  EXPECT_TRUE(text);
  EXPECT_FALSE(stray);
  EXPECT_EQ(KwWnd_Destroy(h), 1);
}

TEST(KwWndApi, NullAndStaleArgumentsGiveZero) {
  EXPECT_EQ(KwDC_GetBits(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(KwDC_TextOut(nullptr, 0, 0, 0, 10, "x"), 0);
  EXPECT_EQ(KwDC_FillRect(nullptr, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(KwDC_FrameRect(nullptr, 0, 0, 1, 1, 0, 1), 0);
  std::vector<uint8_t> buf(16 * 16 * 4);
  // A DC over a 16x16 buffer with 64 bytes a row.
  KwDC dc{{buf.data(), 16, 16, 64}};
  EXPECT_EQ(KwDC_TextOut(&dc, 0, 0, 0, 10, nullptr), 0);
  // A last argument of 0 is refused, where 1 drew a frame in the test above.
  EXPECT_EQ(KwDC_FrameRect(&dc, 0, 0, 4, 4, 0, 0), 0);

  int h = KwWnd_Create(4, 4, Proc, 0);
  ASSERT_EQ(KwWnd_Destroy(h), 1);
  // h has already been destroyed, so each call must treat it like 0, a negative value or an
  // unknown handle.
  for (int dead : {0, -7, INT_MAX, h}) {
    SCOPED_TRACE(dead);
    EXPECT_EQ(KwWnd_Destroy(dead), 0);
    EXPECT_EQ(KwWnd_SetSize(dead, 2, 2), 0);
    EXPECT_EQ(KwWnd_ReadPixels(dead, buf.data(), 64), 0);
    EXPECT_EQ(KwWnd_SetPresent(dead, Present, 0), 0);
    EXPECT_EQ(KwWnd_PostMessage(dead, 1, 0, 0), 0);
    EXPECT_EQ(KwWnd_SendMessage(dead, 1, 0, 0), 0);
  }
}

}  // namespace
