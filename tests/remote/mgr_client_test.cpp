// The management client through its exported functions against the simulator's
// management server on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "remote/svr_cfg.h"
#include "sim_mgr_server.h"
#include "support/free_port.h"
#include "support/wait_util.h"

namespace {

using kw::sim::MgrServerConfig;
using kw::sim::SimMgrServer;
using kw::test::WaitUntil;

// What the callback saw, per UserCustom.
struct Seen {
  // mu guards records and firstBlockSet, which the callback writes on the library's thread while
  // the test reads them; the counters and flags are atomics so WaitUntil can poll them without
  // taking the lock.
  std::mutex mu;
  std::vector<std::vector<uint8_t>> records;  // each record serialised during the call
  bool firstBlockSet = false;
  std::atomic<int> calls{0};
  // When nonzero, the callback frees this handle from inside itself and stores KwMgr_Free's result
  // in freeResult, which stays -1 if no free was tried.
  std::atomic<int> handleToFree{0};
  std::atomic<int> freeResult{-1};
  std::atomic<bool> returned{false};
};
// Indexed by the UserCustom value passed to KwMgr_Init, so that value must stay below 4: the
// fixture's handle uses 0, the free-inside-callback test 1.
Seen gSeen[4];

void OnCfg(int user, TSvrCfg* cfg) {
  Seen& s = gSeen[user];
  {
    std::lock_guard lock(s.mu);
    // Kept the way an application keeps it: a copy into its own zero-filled record.
    TSvrCfg copy{};
    // Serialising the copy rather than cfg checks that KwMgr_CopySvrCfg reproduces every byte the
    // server sent; only the bytes are kept, so the copy is released at once.
    if (KwMgr_CopySvrCfg(&copy, cfg)) s.records.push_back(kw::remote::SerialiseSvrCfg(copy));
    KwMgr_FreeSvrCfg(&copy);
    // Read from cfg while the call lasts, and ListA[0] is touched only when CountA > 0.
    s.firstBlockSet = cfg->CountA > 0 && cfg->ListA[0].Block != nullptr;
  }
  ++s.calls;
  // calls is raised before the free so a waiter sees the call even if freeing stops the client;
  // returned is set last, showing KwMgr_Free came back into the callback.
  if (const int h = s.handleToFree.load()) s.freeResult = KwMgr_Free(h);
  s.returned = true;
}

// The addresses a login must carry, found here independently of the library.
std::string HostAddresses() {
  char name[256] = {};
  // One byte less than the buffer keeps a terminating NUL even if the name is cut.
  gethostname(name, sizeof name - 1);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // A failed lookup gives an empty string, and the login test then expects an empty address text
  // too.
  if (getaddrinfo(name, nullptr, &hints, &list) != 0) return {};
  std::vector<std::string> seen;
  std::string out;
  for (addrinfo* a = list; a; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
    // The resolver may list one address more than once; only its first appearance is kept, and
    // addresses are joined in resolver order with single spaces.
    if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
    seen.emplace_back(text);
    out += (out.empty() ? "" : " ") + std::string(text);
  }
  freeaddrinfo(list);
  return out;
}

// A port on 127.0.0.1 where nothing listens.
int DeadPort() {
  return kw::test::FreeLoopbackPort(SOCK_STREAM);
}

class MgrClient : public ::testing::Test {
 protected:
  // gSeen is global, so each test starts from cleared entries.
  void SetUp() override {
    for (Seen& s : gSeen) {
      std::lock_guard lock(s.mu);
      s.records.clear();
      s.firstBlockSet = false;
      s.calls = 0;
      s.handleToFree = 0;
      s.freeResult = -1;
      s.returned = false;
    }
    MgrServerConfig c;
    c.users = {{"admin", "admin", 3}, {"guest", "guest", 1}};
    c.cfgPayload = kw::sim::SampleMgrCfgPayload();
    // Taken before c is moved into the server, so callback records can be compared with the exact
    // payload served.
    payload_ = c.cfgPayload;
    server_ = std::make_unique<SimMgrServer>(std::move(c));
    ASSERT_TRUE(server_->Start()) << server_->LastError();
    // UserCustom 0 sends this handle's callbacks to gSeen[0].
    ASSERT_EQ(KwMgr_Init(&h_, OnCfg, 0), 1);
    ASSERT_GT(h_, 0);
  }
  void TearDown() override {
    // h_ is still 0 if KwMgr_Init failed, and then nothing is freed.
    if (h_) KwMgr_Free(h_);
    server_->Stop();
  }
  int Connect(const char* user, const char* password, int clientId = 5) {
    return KwMgr_Connect(h_, user, password, "127.0.0.1", server_->Port(), clientId);
  }

  std::unique_ptr<SimMgrServer> server_;
  std::vector<uint8_t> payload_;
  int h_ = 0;
};

TEST_F(MgrClient, LoginAcceptedCarriesIdUserAndTheHostsAddresses) {
  ASSERT_EQ(Connect("admin", "admin", 31), 1);
  EXPECT_EQ(KwMgr_IsConn(h_), 1);
  const auto logins = server_->Logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_TRUE(logins[0].accepted);
  EXPECT_EQ(logins[0].clientId, 31);
  EXPECT_EQ(logins[0].user, "admin");
  EXPECT_EQ(logins[0].password, "admin");
  EXPECT_EQ(logins[0].addresses, HostAddresses());
}

TEST_F(MgrClient, RefusedLoginGivesZeroClosesAndSendsNoRequest) {
  // A configuration request without a connection gives 0.
  EXPECT_EQ(KwMgr_GetCfg(h_), 0);  // never connected
  EXPECT_EQ(Connect("admin", "wrong"), 0);
  EXPECT_EQ(KwMgr_IsConn(h_), 0);
  EXPECT_EQ(KwMgr_GetCfg(h_), 0);
  const uint8_t raw[4] = {1, 2, 3, 4};
  EXPECT_EQ(KwMgr_SendPkt(h_, raw, 4), 0);
  ASSERT_EQ(server_->Logins().size(), 1u);
  EXPECT_FALSE(server_->Logins()[0].accepted);
  // The server closed the refused connection and got nothing after the login.
  EXPECT_TRUE(WaitUntil([&] { return server_->Clients() == 0; }));
  EXPECT_EQ(server_->CfgRequests(), 0);
  EXPECT_EQ(server_->OtherRequests(), 0);
}

TEST_F(MgrClient, ConfigurationArrivesThroughTheCallback) {
  ASSERT_EQ(Connect("guest", "guest"), 1);
  ASSERT_EQ(KwMgr_GetCfg(h_), 1);
  ASSERT_TRUE(WaitUntil([] { return gSeen[0].calls.load() == 1; }));
  std::lock_guard lock(gSeen[0].mu);
  ASSERT_EQ(gSeen[0].records.size(), 1u);
  EXPECT_EQ(gSeen[0].records[0], payload_);
  EXPECT_TRUE(gSeen[0].firstBlockSet);
  EXPECT_EQ(server_->CfgRequests(), 1);
}

TEST_F(MgrClient, RawPacketsGoOutAsTheyAre) {
  ASSERT_EQ(Connect("admin", "admin"), 1);
  std::vector<uint8_t> raw(1460, 0);
  // Marker, length 1452 (the 1460 bytes less the 8-byte marker and length), marker, then command
  // 77, which is neither login (1) nor configuration (2), so the server counts it under
  // OtherRequests.
  const uint32_t words[] = {0xAAAAAAAA, 1452, 0xAAAAAAAA, 77};
  std::memcpy(raw.data(), words, sizeof words);
  EXPECT_EQ(KwMgr_SendPkt(h_, raw.data(), static_cast<int>(raw.size())), 1);
  EXPECT_TRUE(WaitUntil([&] { return server_->OtherRequests() == 1; }));
  // Null data or zero length is refused without sending.
  EXPECT_EQ(KwMgr_SendPkt(h_, nullptr, 4), 0);
  EXPECT_EQ(KwMgr_SendPkt(h_, raw.data(), 0), 0);
}

TEST_F(MgrClient, DroppedClientReconnectsAndLogsInAgain) {
  ASSERT_EQ(Connect("admin", "admin", 9), 1);
  server_->DropClients();
  EXPECT_TRUE(WaitUntil([&] { return KwMgr_IsConn(h_) == 0; }));
  // The client notices the loss and logs in again by itself with the same client id; up to 10 s is
  // allowed for that.
  ASSERT_TRUE(server_->WaitLogins(2, 10000));
  EXPECT_TRUE(WaitUntil([&] { return KwMgr_IsConn(h_) == 1; }));
  const auto logins = server_->Logins();
  EXPECT_TRUE(logins[1].accepted);
  EXPECT_EQ(logins[1].clientId, 9);
  // The new connection serves configuration requests.
  ASSERT_EQ(KwMgr_GetCfg(h_), 1);
  EXPECT_TRUE(WaitUntil([] { return gSeen[0].calls.load() == 1; }));
}

TEST_F(MgrClient, ConnectToADeadPortEndsWithZero) {
  EXPECT_EQ(KwMgr_Connect(h_, "admin", "admin", "127.0.0.1", DeadPort(), 1), 0);
  EXPECT_EQ(KwMgr_IsConn(h_), 0);
  // An empty host, port 0 and a null user are each refused.
  EXPECT_EQ(KwMgr_Connect(h_, "admin", "admin", "", 1, 1), 0);
  EXPECT_EQ(KwMgr_Connect(h_, "admin", "admin", "127.0.0.1", 0, 1), 0);
  EXPECT_EQ(KwMgr_Connect(h_, nullptr, "admin", "127.0.0.1", server_->Port(), 1), 0);
}

TEST_F(MgrClient, FreeFromInsideItsOwnCallback) {
  int h = 0;
  ASSERT_EQ(KwMgr_Init(&h, OnCfg, 1), 1);
  // Set before connecting, so the first configuration callback frees its own handle.
  gSeen[1].handleToFree = h;
  ASSERT_EQ(KwMgr_Connect(h, "admin", "admin", "127.0.0.1", server_->Port(), 2), 1);
  ASSERT_EQ(KwMgr_GetCfg(h), 1);
  ASSERT_TRUE(WaitUntil([] { return gSeen[1].returned.load(); }));
  EXPECT_EQ(gSeen[1].freeResult.load(), 1);
  EXPECT_EQ(KwMgr_IsConn(h), 0);  // the handle is dead
  EXPECT_EQ(KwMgr_Free(h), 0);
  // The client was stopped: its connection ends.
  EXPECT_TRUE(WaitUntil([&] { return server_->Clients() == 0; }));
}

TEST_F(MgrClient, StaleHandlesGiveZero) {
  int h = 0;
  // A null callback is accepted; UserCustom 2 keeps it apart from the other entries.
  ASSERT_EQ(KwMgr_Init(&h, nullptr, 2), 1);
  ASSERT_EQ(KwMgr_Free(h), 1);
  // A freed handle, 0, -1 and the largest int all count as unknown.
  for (int stale : {h, 0, -1, 0x7FFFFFFF}) {
    EXPECT_EQ(KwMgr_Free(stale), 0);
    EXPECT_EQ(KwMgr_IsConn(stale), 0);
    EXPECT_EQ(KwMgr_GetCfg(stale), 0);
    EXPECT_EQ(KwMgr_Connect(stale, "admin", "admin", "127.0.0.1", server_->Port(), 1), 0);
    const uint8_t b = 1;
    EXPECT_EQ(KwMgr_SendPkt(stale, &b, 1), 0);
  }
  EXPECT_EQ(KwMgr_Init(nullptr, OnCfg, 0), 0);
  // None of the stale handles' connects reached the server.
  EXPECT_TRUE(server_->Logins().empty());
}

}  // namespace
