// The record client against a scripted server (paging, replies that stop, replies that
// are not search results, a refused login) and against the simulated record server
// (which files a search finds, and the paging it forces).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fama/loopback_server.h"
#include "kwsdk/kwsdk.h"
#include "rec_fixture.h"
#include "remote/rec_login.h"

namespace kw::remote {
namespace {

using fama::test::Fd;
using fama::test::LoopbackServer;
using recfile::testing::FrameDesc;

// Each entry is named /f<i>.ra2 and given size i, so two lists can be compared entry by entry;
// from shifts the numbering. The dereference assumes Named accepts these names.
std::vector<RecFileEntry> Entries(int n, int from = 0) {
  std::vector<RecFileEntry> v;
  for (int i = from; i < from + n; ++i) {
    auto e = *RecFileEntry::Named("/f" + std::to_string(i) + ".ra2");
    e.size = static_cast<uint32_t>(i);
    v.push_back(e);
  }
  return v;
}

// Serves one client: answers the login (or refuses it), reads one request and sends
// the scripted packets; then closes, or reads on until the test is done.
class ScriptedRecServer {
 public:
  // refuseLogin answers the login with status 0 instead of 1 and then sends nothing more.
  // afterRequest is sent only after one whole request has been read. closeAfter ends the thread
  // right after sending, so the client sees the connection end rather than a silence.
  struct Script {
    bool refuseLogin = false;
    std::vector<fama::CmdPacket> afterRequest;
    bool closeAfter = false;
  };
  // The thread starts inside the initializer list. It relies on server_ and done_ being declared
  // before thread_, so both exist before the lambda first touches them.
  explicit ScriptedRecServer(Script script)
      : thread_([this, s = std::move(script)] {
          // A negative descriptor means no client came within 5000 ms; the thread then ends
          // without serving.
          Fd c = server_.Accept(5000);
          if (c.get() < 0) return;
          // Each client packet is read as exactly 1460 bytes: first the login, then one request.
          std::array<uint8_t, 1460> in{};
          if (!ReadPacket(c.get(), in)) return;
          // The session 0x1234 is the value SearchOnce expects from Session().
          const auto reply = RecLoginReply{0x1234, s.refuseLogin ? 0u : 1u}.Build();
          ::send(c.get(), reply.Bytes().data(), reply.Bytes().size(), MSG_NOSIGNAL);
          // A refused login, or a request that never arrives, skips the scripted packets and goes
          // straight to the holding loop.
          if (!s.refuseLogin && ReadPacket(c.get(), in)) {
            for (const auto& p : s.afterRequest)
              ::send(c.get(), p.Bytes().data(), p.Bytes().size(), MSG_NOSIGNAL);
            if (s.closeAfter) return;
          }
          // Keeps the connection open until the destructor sets done_, so an unanswered rest ends
          // the client's search by timeout and not by a closed socket. The 10 ms poll bounds how
          // long done_ goes unnoticed, and recv <= 0 stops early once the client closes.
          while (!done_) {
            pollfd p{c.get(), POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && ::recv(c.get(), in.data(), in.size(), 0) <= 0) break;
          }
        }) {}
  // done_ must be set before join, or the holding loop would never end. If no client ever
  // connected, join can wait up to the 5 s accept timeout.
  ~ScriptedRecServer() {
    done_ = true;
    thread_.join();
  }
  RecServerLogin Login() const {
    return {"127.0.0.1", server_.Port(), "admin", "admin", "127.0.0.1"};
  }

 private:
  // recv may return part of a packet, so this loops until dst is full. It returns false on a 5 s
  // silence, an error or the peer closing.
  static bool ReadPacket(int fd, std::span<uint8_t> dst) {
    for (std::size_t at = 0; at < dst.size();) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
      const ssize_t n = ::recv(fd, dst.data() + at, dst.size() - at, 0);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  LoopbackServer server_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Short waits keep the cases that end by timeout quick.
RecTimeouts Short() {
  RecTimeouts t;
  t.nextSearchMs = 300;
  t.firstSearchMs = 2000;
  return t;
}

// Checks the login against the script's session, then runs one search whose range runs from 0 to
// 2000000000.
RecSearchResult SearchOnce(const ScriptedRecServer& server, RecTimeouts t = Short()) {
  RecClient client(t);
  EXPECT_EQ(client.Connect(server.Login()), RecStatus::kOk);
  EXPECT_EQ(client.Session(), 0x1234u);
  return client.Search({0, "127.0.0.1", 0, kRecTypeNormal, 0, 2000000000});
}

// The first reply announces a total of 20 with 17 entries; the second carries the last 3. 17 + 3
// reaches 20, so the search is complete after 2 packets, in list order.
TEST(RecClient, ReadsFurtherPacketsUntilTheTotal) {
  const auto list = Entries(20);
  ScriptedRecServer server({false,
                            {RecSearchReply::Build(20, 17, std::span(list).first(17)),
                             RecSearchReply::Build(0, 3, std::span(list).subspan(17))}});
  const RecSearchResult r = SearchOnce(server);
  EXPECT_TRUE(r.Complete());
  EXPECT_EQ(r.packets, 2);
  ASSERT_EQ(r.entries.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(r.entries[i].Name(), list[i].Name());
}

// Total 20 is announced but only 17 entries come. Without closeAfter the server holds the line
// silent, ending kTimedOut; with it the socket ends, giving kConnectionLost. Either way the status
// stays kOk and the 17 entries are kept.
TEST(RecClient, ASearchWhoseRestNeverComesEndsIncompleteWithWhatArrived) {
  struct Case {
    bool closeAfter;
    SearchEnd end;
  };
  for (const Case c : {Case{false, SearchEnd::kTimedOut}, Case{true, SearchEnd::kConnectionLost}}) {
    const auto list = Entries(17);
    ScriptedRecServer server({false, {RecSearchReply::Build(20, 17, list)}, c.closeAfter});
    const RecSearchResult r = SearchOnce(server);
    EXPECT_EQ(r.status, RecStatus::kOk);
    EXPECT_EQ(r.end, c.end) << SearchEndText(r.end);
    EXPECT_FALSE(r.Complete());
    EXPECT_EQ(r.total, 20);
    EXPECT_EQ(r.entries.size(), 17u);
  }
}

// A total of 1000000 can never be reached by 1 entry plus empty replies. With the cap at 4 the
// search stops at 5 packets, the first reply and four empty ones, leaving the sixth unread.
TEST(RecClient, EmptyFurtherPacketsEndAtTheCap) {
  std::vector<fama::CmdPacket> packets{RecSearchReply::Build(1000000, 1, Entries(1))};
  for (int i = 0; i < 5; ++i) packets.push_back(RecSearchReply::Build(0, 0, {}));
  ScriptedRecServer server({false, packets});
  RecTimeouts t = Short();
  t.maxSearchPackets = 4;
  const RecSearchResult r = SearchOnce(server, t);
  EXPECT_EQ(r.end, SearchEnd::kPacketCap);
  EXPECT_EQ(r.packets, 5);
  EXPECT_EQ(r.entries.size(), 1u);
}

// Either a changed command field (status 1) or a status of 0 (command 1009) makes the reply not
// count as a search result. The client reports kIgnored and keeps no entries.
TEST(RecClient, AReplyWithAnotherCommandOrStatusIsIgnored) {
  for (const auto& [command, status] : {std::pair{1010u, 1u}, std::pair{1009u, 0u}}) {
    fama::CmdPacket p = RecSearchReply::Build(3, 3, Entries(3));
    p.PutU32(fama::CmdPacketLayout::kCommand, command);
    p.PutU32(RecSearchLayout::kStatus, status);
    ScriptedRecServer server({false, {p}});
    const RecSearchResult r = SearchOnce(server);
    EXPECT_EQ(r.status, RecStatus::kIgnored) << command << "/" << status;
    EXPECT_TRUE(r.entries.empty());
  }
}

// After a refused login the client is not connected, so both Search and PlayControl answer
// kNotConnected.
TEST(RecClient, RefusedLoginAndSearchWithoutSession) {
  ScriptedRecServer server({true, {}});
  RecClient client(Short());
  EXPECT_EQ(client.Connect(server.Login()), RecStatus::kRefused);
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(client.Search({}).status, RecStatus::kNotConnected);
  EXPECT_EQ(client.PlayControl(PS_Play, 1, 0), RecStatus::kNotConnected);
}

// Moving the listener into a block that ends closes its socket, leaving a port with nobody on it,
// so Connect fails at once.
TEST(RecClient, NothingListeningIsReportedAtOnce) {
  LoopbackServer closed;  // bound, never accepted: take its port and let it go
  const uint16_t port = closed.Port();
  { LoopbackServer gone = std::move(closed); }
  RecClient client;
  RecServerLogin login{"127.0.0.1", port, "admin", "admin", "127.0.0.1"};
  EXPECT_EQ(client.Connect(login), RecStatus::kCannotConnect);
  // A 20-character password gives kBadText and not kCannotConnect on the same dead port, so the
  // text is checked before any connection is tried.
  login.password = std::string(20, 'x');
  EXPECT_EQ(client.Connect(login), RecStatus::kBadText);
}

class RecSimSearch : public testing::RecServerTest {};

// File i gets start 1000 + 100·(19 − i), so the files are added newest first. The results come
// back oldest first: entry i starts at 1000 + 100·i and ends 50 later. Entry 0 is file i = 19.
TEST_F(RecSimSearch, TwentyFilesComeInTwoPacketsInTimeOrder) {
  const std::vector<FrameDesc> frames = {{true, true, 100, 0}};
  for (int i = 0; i < 20; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "ch0/20261213_1%02d000.ra2", i);
    AddFile(name, frames, 1000 + 100 * static_cast<uint32_t>(19 - i), 1050 + 100 * (19 - i));
  }
  StartServer();
  RecClient client;
  ASSERT_EQ(client.Connect(Server()), RecStatus::kOk);
  const RecSearchResult r = client.Search({0, "127.0.0.1", 0, kRecTypeNormal, 0, 5000});
  EXPECT_TRUE(r.Complete());
  EXPECT_EQ(r.packets, 2);
  ASSERT_EQ(r.entries.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(r.entries[i].startTime, 1000 + 100 * static_cast<int>(i));
    EXPECT_EQ(r.entries[i].endTime, r.entries[i].startTime + 50);
  }
  EXPECT_EQ(r.entries[0].Name(), "/ch0/20261213_119000.ra2");
  const auto obs = server_->Observations();
  ASSERT_EQ(obs.searches.size(), 1u);
  EXPECT_EQ(obs.searches[0].session, client.Session());
}

TEST_F(RecSimSearch, ChannelTypeAndTimeSelectTheFiles) {
  const std::vector<FrameDesc> frames = {{true, true, 100, 0}};
  AddFile("ch0/a.ra2", frames, 1000, 2000);
  AddFile("ch0/live.ra2", frames, 2500, 0);  // still recording
  AddFile("ch1/b.ra2", frames, 1000, 2000);
  AddFile("alarm/ch0/c.ra2", frames, 1500, 1600);
  AddFile("dev_3001/20261213_101500_2.ra2", frames, 1000, 2000);  // the recorder's naming
  StartServer();
  RecClient client;
  ASSERT_EQ(client.Connect(Server()), RecStatus::kOk);
  struct Case {
    uint8_t channel, type;
    int32_t from, to;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, 1, 0, 5000, {"/ch0/a.ra2", "/ch0/live.ra2"}},
      {0, 1, 2001, 2400, {}},
      {0, 1, 2001, 999999, {"/ch0/live.ra2"}},
      {0, 1, 0, 999, {}},
      {0, 1, 2000, 2000, {"/ch0/a.ra2"}},
      {1, 1, 0, 5000, {"/ch1/b.ra2"}},
      {0, 2, 0, 5000, {"/alarm/ch0/c.ra2"}},
      {2, 1, 0, 5000, {"/dev_3001/20261213_101500_2.ra2"}},
  };
  for (const Case& c : cases) {
    const RecSearchResult r = client.Search({0, "127.0.0.1", c.channel, c.type, c.from, c.to});
    EXPECT_TRUE(r.Complete());
    std::vector<std::string> names;
    for (const auto& e : r.entries) names.push_back(e.Name());
    EXPECT_EQ(names, c.names) << int(c.channel) << "/" << int(c.type) << " " << c.from << ".."
                              << c.to;
  }
}

// With the first faults, 7 files come in 4 packets, consistent with pages of 2 (2+2+2+1).
TEST_F(RecSimSearch, SmallPagesAndAnAnnouncedRestThatNeverComes) {
  const std::vector<FrameDesc> frames = {{true, true, 100, 0}};
  for (int i = 0; i < 7; ++i) AddFile("ch0/f" + std::to_string(i) + ".ra2", frames, 1000 + i, 0);
  StartServer({false, 0, 2});
  RecClient client(Short());
  ASSERT_EQ(client.Connect(Server()), RecStatus::kOk);
  RecSearchResult r = client.Search({0, "127.0.0.1", 0, kRecTypeNormal, 0, 5000});
  EXPECT_TRUE(r.Complete());
  EXPECT_EQ(r.packets, 4);
  EXPECT_EQ(r.entries.size(), 7u);

  // With these faults the announced total is 12 while only the 7 files exist. The client waits for
  // the rest, times out and keeps the 7.
  server_->SetFaults({false, 5, 17});
  r = client.Search({0, "127.0.0.1", 0, kRecTypeNormal, 0, 5000});
  EXPECT_EQ(r.total, 12);
  EXPECT_EQ(r.end, SearchEnd::kTimedOut);
  EXPECT_EQ(r.entries.size(), 7u);
}

// The simulator accepts guest/guest and refuses admin with a wrong password; its counters record
// one of each.
TEST_F(RecSimSearch, TheSimulatorRefusesUnknownUsers) {
  StartServer();
  RecClient client;
  EXPECT_EQ(client.Connect(Server("admin", "wrong")), RecStatus::kRefused);
  EXPECT_EQ(client.Connect(Server("guest", "guest")), RecStatus::kOk);
  const auto obs = server_->Observations();
  EXPECT_EQ(obs.loginsRefused, 1);
  EXPECT_EQ(obs.loginsAccepted, 1);
}

}  // namespace
}  // namespace kw::remote
