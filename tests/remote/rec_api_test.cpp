// The exported record-server functions (KwRec_) against the simulated record server and
// the simulated device's HTTP service: a paged search into the caller's entries, the
// row texts, a download by HTTP with its progress, a cancelled search, and a player
// with its buttons, status and progress callback, closed from its own callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fama/loopback_server.h"
#include "http_file_server.h"
#include "kwsdk/kwsdk.h"
#include "rec_fixture.h"
#include "support/wait_util.h"

namespace kw::remote {
namespace {

using kw::test::WaitUntil;
using recfile::testing::kPicH;
using recfile::testing::kPicW;

class RecApiTest : public testing::RecServerTest {
 protected:
  int Port() const { return server_->Port(); }
  int Search(std::vector<TRecFileEntry>& out, int* total, int* complete, int* cancel = nullptr,
             const char* password = "admin") {
    return KwRec_Search("127.0.0.1", Port(), "admin", password, "127.0.0.1", 0, 1, 0, 2'000'000'000,
                        out.data(), static_cast<int>(out.size()), total, complete, cancel);
  }
  static std::string Row(const TRecFileEntry& e, int number, int column) {
    char buf[128];
    std::memset(buf, 'x', sizeof buf);
    const int n = KwRec_GetRowText(&e, number, column, buf, sizeof buf);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    return buf;
  }
};

TEST_F(RecApiTest, APagedSearchFillsTheEntriesAndTheirRows) {
  for (int i = 0; i < 19; ++i)
    AddFile("ch0/f" + std::to_string(i) + ".ra2", testing::Seconds(1000 + i, 1001 + i), 1000 + i,
            1001 + i);
  AddFile("ch0/live.ra2", testing::Seconds(1100, 1102), 1100, 0);
  sim::RecServerFaults faults;
  faults.entriesPerPacket = 17;
  StartServer(faults);

  std::vector<TRecFileEntry> all(30);
  int total = -1, complete = -1;
  ASSERT_EQ(Search(all, &total, &complete), 20);
  EXPECT_EQ(total, 20);
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(server_->Observations().searches.size(), 1u);

  // Fewer places than entries: the first ones, the total as announced.
  std::vector<TRecFileEntry> five(5);
  ASSERT_EQ(Search(five, &total, &complete), 5);
  EXPECT_EQ(total, 20);
  EXPECT_EQ(std::memcmp(five.data(), all.data(), 5 * sizeof(TRecFileEntry)), 0);

  const TRecFileEntry& done = all[0];
  EXPECT_STREQ(done.FileName, "/ch0/f0.ra2");
  EXPECT_EQ(Row(done, 20, 0), " 20");
  EXPECT_EQ(Row(done, 20, 1), "/ch0/f0.ra2");
  EXPECT_EQ(Row(done, 20, 5), "1");
  EXPECT_EQ(Row(done, 20, 2).substr(Row(done, 20, 2).size() - 2), " M");
  const TRecFileEntry& live = all[19];
  EXPECT_STREQ(live.FileName, "/ch0/live.ra2");
  EXPECT_EQ(live.EndTime, 0);
  EXPECT_EQ(Row(live, 1, 0), "  1");
  EXPECT_EQ(Row(live, 1, 4), "Recording");
  EXPECT_EQ(Row(live, 1, 5), "");
  EXPECT_EQ(Row(live, 1, 3).size(), 19u);  // "yyyy-MM-dd hh:nn:ss"

  // Columns outside 0..5 and buffers too small give 0 and an empty text.
  char small[4] = "abc";
  EXPECT_EQ(KwRec_GetRowText(&done, 1, 6, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(KwRec_GetRowText(&done, 1, 1, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

TEST_F(RecApiTest, FailedSearchesSayWhy) {
  StartServer();
  std::vector<TRecFileEntry> out(4);
  int total = -1, complete = -1;
  EXPECT_EQ(Search(out, &total, &complete, nullptr, "wrong"), -Rec_Refused);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(complete, 0);
  const int port = Port();
  server_.reset();  // nothing listens on its port now
  EXPECT_EQ(KwRec_Search("127.0.0.1", port, "admin", "admin", "127.0.0.1", 0, 1, 0, 1, out.data(),
                         4, &total, &complete, nullptr),
            -Rec_CannotConnect);

  // Arguments no request can carry.
  EXPECT_EQ(KwRec_Search(nullptr, port, "admin", "admin", "127.0.0.1", 0, 1, 0, 1, out.data(), 4,
                         &total, &complete, nullptr),
            -Rec_BadText);
  EXPECT_EQ(KwRec_Search("127.0.0.1", 70000, "admin", "admin", "127.0.0.1", 0, 1, 0, 1, out.data(),
                         4, &total, &complete, nullptr),
            -Rec_BadText);
  EXPECT_EQ(KwRec_Search("127.0.0.1", port, "admin", "admin", "127.0.0.1", 256, 1, 0, 1, out.data(),
                         4, &total, &complete, nullptr),
            -Rec_BadText);

  // A server that takes the connection and never answers: a set cancel flag ends the
  // login's wait (else it would end by its time-out, as Rec_NoReply).
  fama::test::LoopbackServer silent;
  int cancel = 1;
  EXPECT_EQ(KwRec_Search("127.0.0.1", silent.Port(), "admin", "admin", "127.0.0.1", 0, 1, 0, 1,
                         out.data(), 4, &total, &complete, &cancel),
            -Rec_Cancelled);
}

// Progress calls of the current download (UserCustom is an int: the test keeps one).
std::vector<std::pair<uint64_t, uint64_t>> g_progress;
void RecordProgress(unsigned long long bytes, unsigned long long total, int user) {
  if (user == 7) g_progress.emplace_back(bytes, total);
}

TEST_F(RecApiTest, ADownloadFromTheDeviceArrivesWholeWithItsProgress) {
  const auto built = AddFile("ch0/clip.ra2", testing::Seconds(1000, 1030), 1000, 1030);
  StartServer();
  sim::HttpFileServerConfig hc;
  hc.root = dir_;
  sim::HttpFileServer http(hc);
  std::string error;
  ASSERT_TRUE(http.Start(&error)) << error;
  std::vector<TRecFileEntry> found(2);
  ASSERT_EQ(Search(found, nullptr, nullptr), 1);

  char folder[4096];
  ASSERT_GT(KwRec_GetDownloadFolder(folder, sizeof folder), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  char local[256];
  ASSERT_EQ(KwRec_GetLocalFileName(found[0].FileName, local, sizeof local), 13);
  EXPECT_STREQ(local, "_ch0_clip.ra2");
  const std::string path = dir_ + "saved_" + local;

  // Server and device on one host: HTTP from the device's port.
  g_progress.clear();
  char why[128] = "x";
  ASSERT_EQ(KwRec_Download("127.0.0.1", 0, "127.0.0.1", http.Port(), &found[0], path.c_str(),
                           RecordProgress, 7, nullptr, why, sizeof why),
            1)
      << why;
  EXPECT_STREQ(why, "");
  std::ifstream a(path, std::ios::binary), b(dir_ + "ch0/clip.ra2", std::ios::binary);
  const std::string got{std::istreambuf_iterator<char>(a), {}};
  const std::string want{std::istreambuf_iterator<char>(b), {}};
  EXPECT_EQ(got.size(), built.size);
  EXPECT_TRUE(got == want);
  ASSERT_FALSE(g_progress.empty());
  EXPECT_EQ(g_progress.back().first, built.size);
  EXPECT_EQ(g_progress.back().second, built.size);

  // A file the device does not have fails with a reason and leaves nothing behind.
  TRecFileEntry missing = found[0];
  std::strcpy(missing.FileName, "/ch0/none.ra2");
  const std::string nowhere = dir_ + "none.ra2";
  EXPECT_EQ(KwRec_Download("127.0.0.1", 0, "127.0.0.1", http.Port(), &missing, nowhere.c_str(),
                           nullptr, 0, nullptr, why, sizeof why),
            0);
  EXPECT_STRNE(why, "");
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  // A set cancel flag ends a download as cancelled.
  int cancel = 1;
  EXPECT_EQ(KwRec_Download("127.0.0.1", 0, "127.0.0.1", http.Port(), &found[0], nowhere.c_str(),
                           nullptr, 0, &cancel, why, sizeof why),
            -1);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// The player through its handle; the progress callback closes the player once asked.
struct PlayerSeen {
  std::atomic<int> handle{0};
  std::atomic<int> calls{0};
  std::atomic<int> maximum{0};
  std::atomic<bool> closeNow{false};
  std::atomic<int> closeResult{-1};
};
PlayerSeen g_player;
void OnPlayProgress(int, int maximum, int user) {
  if (user != 9) return;
  g_player.maximum = maximum;
  ++g_player.calls;
  if (g_player.closeNow.exchange(false)) g_player.closeResult = KwRec_PlayClose(g_player.handle);
}

TEST_F(RecApiTest, APlayerPlaysAndFollowsItsButtonsAndClosesFromItsCallback) {
  av_log_set_level(AV_LOG_FATAL);
  const auto built =
      AddFile("ch0/clip.ra2", recfile::testing::RealVideo(recfile::testing::Times(250, 40'000), 10),
              1000, 1010, recfile::testing::SampleHeader(kPicW, kPicH, H264));
  StartServer();
  std::vector<TRecFileEntry> found(2);
  ASSERT_EQ(Search(found, nullptr, nullptr), 1);

  int h = 7;
  EXPECT_FALSE(
      KwRec_PlayOpen(&h, "127.0.0.1", 0, "admin", "admin", "127.0.0.1", &found[0], nullptr, 0));
  EXPECT_EQ(h, 0);
  TRecPlayStatus none{};
  EXPECT_FALSE(KwRec_GetPlayStatus(0, &none));
  ASSERT_TRUE(KwRec_PlayOpen(&h, "127.0.0.1", Port(), "admin", "admin", "127.0.0.1", &found[0],
                             OnPlayProgress, 9));
  ASSERT_GT(h, 0);
  g_player.handle = h;
  const int wnd = KwWnd_Create(kPicW, kPicH, nullptr, 0);
  TxDspInfo info{wnd, 0, {0, 0, kPicW, kPicH}};
  EXPECT_TRUE(KwRec_AddDspInfo(h, &info));
  EXPECT_TRUE(KwRec_AudioMute(h, 1));
  TRecPlayStatus s{};
  ASSERT_TRUE(KwRec_GetPlayStatus(h, &s));
  EXPECT_EQ(s.Connected, 0);  // nothing happens before the first play
  EXPECT_EQ(s.Maximum, 1000);

  ASSERT_TRUE(KwRec_PlayCtrl(h, PS_Play));
  ASSERT_TRUE(WaitUntil([&] { return KwRec_GetPlayStatus(h, &s) && s.VideoFrames >= 10; }));
  EXPECT_EQ(s.Connected, 1);
  EXPECT_EQ(s.Width, kPicW);
  EXPECT_EQ(s.Height, kPicH);
  EXPECT_EQ(s.Maximum, static_cast<int>(built.size));
  EXPECT_EQ(g_player.maximum.load(), static_cast<int>(built.size));
  std::vector<uint8_t> px(static_cast<std::size_t>(kPicW) * kPicH * 4);
  ASSERT_TRUE(KwWnd_ReadPixels(wnd, px.data(), kPicW * 4));
  EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](uint8_t v) { return v > 64; }));

  // The fast button's speeds, then the other fast button starting again.
  std::vector<int> speeds;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(KwRec_PlayCtrl(h, PS_FastForward));
    KwRec_GetPlayStatus(h, &s);
    speeds.push_back(s.Speed);
  }
  EXPECT_EQ(speeds, (std::vector<int>{2, 4, 8, 16, 32, 2}));
  ASSERT_TRUE(KwRec_PlayCtrl(h, PS_FastBackward));
  KwRec_GetPlayStatus(h, &s);
  EXPECT_EQ(s.Speed, 2);
  EXPECT_EQ(s.PlayCtrl, PS_FastBackward);
  EXPECT_FALSE(KwRec_PlayCtrl(h, PS_DragPos));  // not a button
  ASSERT_TRUE(server_->WaitFor([](const auto& o) { return o.controls.size() >= 8; },
                               std::chrono::seconds(10)));
  EXPECT_EQ(server_->Observations().controls.back().code, PS_FastBackward);

  // A drag by less than a hundredth of the maximum asks nothing; a long one seeks.
  ASSERT_TRUE(KwRec_PlayCtrl(h, PS_Play));
  ASSERT_TRUE(server_->WaitFor([](const auto& o) { return o.controls.size() >= 9; },
                               std::chrono::seconds(10)));
  ASSERT_TRUE(KwRec_BeginDrag(h));
  KwRec_GetPlayStatus(h, &s);
  ASSERT_TRUE(KwRec_DragTo(h, s.Position + s.Maximum / 200));
  const int far = s.Position < s.Maximum / 2 ? s.Maximum * 3 / 4 : s.Maximum / 8;
  ASSERT_TRUE(KwRec_DragTo(h, far));
  ASSERT_TRUE(KwRec_EndDrag(h));
  ASSERT_TRUE(server_->WaitFor([](const auto& o) { return o.controls.size() >= 11; },
                               std::chrono::seconds(10)));
  const auto controls = server_->Observations().controls;
  ASSERT_EQ(controls.size(), 11u);
  EXPECT_EQ(controls[9].code, PS_Pause);
  EXPECT_EQ(controls[10].code, PS_DragPos);
  EXPECT_EQ(controls[10].position, far);

  // Closed from its own progress callback: the call returns 1 and the handle is dead.
  g_player.closeNow = true;
  ASSERT_TRUE(KwRec_PlayCtrl(h, PS_Play));
  ASSERT_TRUE(WaitUntil([] { return g_player.closeResult.load() != -1; }));
  EXPECT_EQ(g_player.closeResult.load(), 1);
  EXPECT_FALSE(KwRec_GetPlayStatus(h, &s));
  EXPECT_FALSE(KwRec_PlayCtrl(h, PS_Play));
  EXPECT_FALSE(KwRec_PlayClose(h));
  KwWnd_Destroy(wnd);
}

}  // namespace
}  // namespace kw::remote
