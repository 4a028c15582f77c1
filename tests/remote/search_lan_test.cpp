// The LAN search end to end against simulated devices of both families, through the C
// interface. Multicast: these tests run only in a private network namespace (see
// search_namespace.h); ctest runs them through search_namespace.sh.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "famb/block_net.h"
#include "famb/c2_commands.h"
#include "famb/c2_text.h"
#include "kwsdk/kwsdk.h"
#include "remote/lan_search.h"
#include "remote/search_reply_a.h"
#include "remote/search_reply_b.h"
#include "search_namespace.h"
#include "sim_device.h"
#include "sim_device_b.h"
#include "sim_lan_search.h"
#include "support/wait_util.h"

namespace kw::remote {
namespace {

using kw::test::WaitUntil;

// The callback's strings are copied into std::string because its char pointers are only guaranteed
// during the call.
struct Report {
  int type, channels, dataPort, webPort;
  std::string name, ip, mac, mask, gateway, dns;
};

// The C callbacks are plain functions, so their results live in globals; g_mu guards g_reports
// because reports can arrive while the test is polling ReportCount.
std::mutex g_mu;
std::vector<Report> g_reports;
// Counts calls to OnOther, the callback a second Init must not install.
std::atomic<int> g_otherCalls{0};
// -1 until OnReportAndFree has run and stored what KwSearch_Free returned.
std::atomic<int> g_freeResult{-1};

void OnReport(int type, int channels, int dataPort, int webPort, const char* name, const char* ip,
              const char* mac, const char* mask, const char* gateway, const char* dns) {
  std::lock_guard lock(g_mu);
  g_reports.push_back({type, channels, dataPort, webPort, name, ip, mac, mask, gateway, dns});
}

void OnOther(int, int, int, int, const char*, const char*, const char*, const char*, const char*,
             const char*) {
  ++g_otherCalls;
}

void OnReportAndFree(int type, int channels, int dataPort, int webPort, const char* name,
                     const char* ip, const char* mac, const char* mask, const char* gateway,
                     const char* dns) {
  OnReport(type, channels, dataPort, webPort, name, ip, mac, mask, gateway, dns);
  // Frees the search from inside its own callback; FreeFromInsideTheCallback expects this to
  // succeed and return 1.
  g_freeResult = KwSearch_Free();
}

std::size_t ReportCount() {
  std::lock_guard lock(g_mu);
  return g_reports.size();
}

std::vector<Report> Reports() {
  std::lock_guard lock(g_mu);
  return g_reports;
}

// Reports may come in either order, so tests find each device by IP; the pointer is into the
// vector passed in and lasts only as long as it does.
const Report* FindIp(const std::vector<Report>& reports, const std::string& ip) {
  for (const Report& r : reports)
    if (r.ip == ip) return &r;
  return nullptr;
}

class SearchLan : public ::testing::Test {
 protected:
  // The globals outlive each test, so they are reset here, under the lock, before any search
  // starts.
  void SetUp() override {
    KW_REQUIRE_PRIVATE_NETWORK();
    std::lock_guard lock(g_mu);
    g_reports.clear();
    g_otherCalls = 0;
    g_freeResult = -1;
  }
  void TearDown() override {
    // Free runs even if the test already freed; NotInitialised shows it then returns 0. The
    // responders are reset here, and the devices go with the fixture afterwards.
    KwSearch_Free();
    ra_.reset();
    rb_.reset();
  }

  // A family-A device reporting 127.0.0.11.
  void StartA() {
    a_ = std::make_unique<sim::SimDevice>(sim::SimConfig{});
    ASSERT_TRUE(a_->Start()) << a_->LastError();
    ra_ = std::make_unique<sim::LanSearchResponder>(*a_, "127.0.0.11");
    std::string error;
    ASSERT_TRUE(ra_->Start(error)) << error;
  }
  // A family-B device reporting 127.0.0.12, its mask set to 255.255.255.0.
  void StartB() {
    b_ = std::make_unique<sim::SimDeviceB>(sim::SimConfigB{});
    ASSERT_TRUE(b_->Start()) << b_->LastError();
    std::array<uint8_t, famb::TC2Net::kAddressWidth> mask{};
    famb::PutC2Text(mask, 0, mask.size(), "255.255.255.0");
    ASSERT_TRUE(b_->PatchBlock(famb::Code(famb::ParamCommand::Net), famb::TC2Net::kMask, mask));
    rb_ = std::make_unique<sim::LanSearchResponder>(*b_, "127.0.0.12");
    std::string error;
    ASSERT_TRUE(rb_->Start(error)) << error;
  }

  std::unique_ptr<sim::SimDevice> a_;
  std::unique_ptr<sim::SimDeviceB> b_;
  std::unique_ptr<sim::LanSearchResponder> ra_, rb_;
};

TEST_F(SearchLan, BothFamiliesAnswerOneSearchAndAgainTheNext) {
  StartA();
  StartB();
  ASSERT_EQ(KwSearch_Init(OnReport), 1);
  // A null local address searches on any address; both families are asked in one call.
  ASSERT_EQ(KwSearch_SearchDevice(nullptr), 1);
  ASSERT_TRUE(WaitUntil([] { return ReportCount() == 2; }));
  const auto reports = Reports();
  const Report* a = FindIp(reports, "127.0.0.11");
  const Report* b = FindIp(reports, "127.0.0.12");
  ASSERT_TRUE(a && b);
  // The type tells the families apart in a report: 11 for family A, 12 for family B.
  EXPECT_EQ(a->type, 11);
  EXPECT_EQ(a->channels, 1);
  EXPECT_EQ(a->dataPort, a_->Port());
  EXPECT_EQ(a->webPort, 80);
  EXPECT_EQ(a->name, "kwsim");
  EXPECT_EQ(a->mac, "00:16:3E:4B:57:01");
  EXPECT_EQ(a->mask, "255.0.0.0");
  EXPECT_EQ(b->type, 12);
  EXPECT_EQ(b->channels, 1);
  EXPECT_EQ(b->dataPort, b_->Port());
  EXPECT_EQ(b->webPort, 80);
  EXPECT_EQ(b->name, "kwsim-b");
  EXPECT_EQ(b->mac, "02:4b:57:53:49:42");
  EXPECT_EQ(b->mask, "255.255.255.0");  // sent as bytes 0, 255, 255, 255
  EXPECT_EQ(b->gateway, "127.0.0.1");
  EXPECT_EQ(b->dns, "127.0.0.1");
  // Without a local address both sockets are bound to any address and send from lo's.
  EXPECT_EQ(ra_->LastRequester(), "127.0.0.1:1899");
  EXPECT_EQ(rb_->LastRequester(), "127.0.0.1:10002");

  // A new search forgets what was reported: both come again.
  ASSERT_EQ(KwSearch_SearchDevice(nullptr), 1);
  ASSERT_TRUE(WaitUntil([] { return ReportCount() == 4; }));
  EXPECT_EQ(ra_->Answered(), 2);
  EXPECT_EQ(rb_->Answered(), 2);
}

TEST_F(SearchLan, OneCallbackPerAddressAndSearch) {
  // No simulated devices here: replies are fed straight into the LanSearch instance, so the counts
  // are exact right after each call.
  ASSERT_EQ(KwSearch_Init(OnReport), 1);
  ASSERT_EQ(KwSearch_SearchDevice(nullptr), 1);
  std::array<uint8_t, rec::NetCfg::kSize> net{};
  std::array<uint8_t, rec::DevInfo::kSize> dev{};
  fama::PutTextField(net, rec::NetCfg::kIp, rec::NetCfg::kAddressWidth, "127.0.0.11");
  const auto replyA = BuildSearchReplyA(dev, net);
  SearchDeviceB devB;
  devB.ip = {127, 0, 0, 11};
  const auto replyB = BuildSearchReplyB(devB);
  auto& search = LanSearch::Instance();
  // The same address twice from family A and once from family B: one callback.
  search.OnReplyA(replyA.Slice(0, SRA::kSize));
  search.OnReplyA(replyA.Slice(0, SRA::kSize));
  search.OnReplyB(replyB);
  EXPECT_EQ(ReportCount(), 1u);
  // 0.0.0.0 is never reported.
  devB.ip = {0, 0, 0, 0};
  search.OnReplyB(BuildSearchReplyB(devB));
  EXPECT_EQ(ReportCount(), 1u);
  // After a new search the same device is reported again.
  ASSERT_EQ(KwSearch_SearchDevice(nullptr), 1);
  search.OnReplyB(replyB);
  search.OnReplyA(replyA.Slice(0, SRA::kSize));
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].ip, "127.0.0.11");
  // After the new search family B answered first, so the report for that address has type 12: the
  // first reply per address wins.
  EXPECT_EQ(reports[1].type, 12);
}

TEST_F(SearchLan, SecondInitKeepsTheFirstCallback) {
  StartA();
  ASSERT_EQ(KwSearch_Init(OnReport), 1);
  // A second Init returns 0 and leaves OnReport in place, so OnOther is never called for that
  // search.
  EXPECT_EQ(KwSearch_Init(OnOther), 0);
  ASSERT_EQ(KwSearch_SearchDevice(nullptr), 1);
  ASSERT_TRUE(WaitUntil([] { return ReportCount() == 1; }));
  EXPECT_EQ(g_otherCalls.load(), 0);
  // After Free a new Init takes its callback.
  ASSERT_EQ(KwSearch_Free(), 1);
  ASSERT_EQ(KwSearch_Init(OnOther), 1);
  ASSERT_EQ(KwSearch_SearchDevice(nullptr), 1);
  ASSERT_TRUE(WaitUntil([] { return g_otherCalls.load() == 1; }));
  // The new search goes only to OnOther, so the report count stays at 1.
  EXPECT_EQ(ReportCount(), 1u);
}

TEST_F(SearchLan, LocalAddressBindsBothSockets) {
  StartA();
  StartB();
  ASSERT_EQ(KwSearch_Init(OnReport), 1);
  ASSERT_EQ(KwSearch_SearchDevice("127.0.0.5"), 1);
  ASSERT_TRUE(WaitUntil([] { return ReportCount() == 2; }));
  EXPECT_EQ(ra_->LastRequester(), "127.0.0.5:1899");
  EXPECT_EQ(rb_->LastRequester(), "127.0.0.5:10002");
}

TEST_F(SearchLan, FreeFromInsideTheCallback) {
  StartA();
  ASSERT_EQ(KwSearch_Init(OnReportAndFree), 1);
  ASSERT_EQ(KwSearch_SearchDevice(nullptr), 1);
  ASSERT_TRUE(WaitUntil([] { return g_freeResult.load() != -1; }));
  EXPECT_EQ(g_freeResult.load(), 1);
  // After the free inside the callback, SearchDevice and Free both return 0, as when never
  // initialised.
  EXPECT_EQ(ReportCount(), 1u);
  EXPECT_EQ(KwSearch_SearchDevice(nullptr), 0);
  EXPECT_EQ(KwSearch_Free(), 0);
  // The search can be opened again and finds the device.
  ASSERT_EQ(KwSearch_Init(OnReport), 1);
  ASSERT_EQ(KwSearch_SearchDevice(nullptr), 1);
  // Two reports in all: the one before the free and one from the new search.
  ASSERT_TRUE(WaitUntil([] { return ReportCount() == 2; }));
}

TEST_F(SearchLan, BusyPortLeavesThatFamilySilent) {
  StartA();
  StartB();
  // Another program holds the family-A port without address reuse.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(LanSearch::kLocalPortA);
  // Bound without address reuse, so the search cannot take this port for family A.
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // Init and SearchDevice still return 1: only family B, type 12, gets a socket and reports.
  EXPECT_EQ(KwSearch_Init(OnReport), 1);
  EXPECT_EQ(KwSearch_SearchDevice(nullptr), 1);
  ASSERT_TRUE(WaitUntil([] { return ReportCount() == 1; }));
  EXPECT_EQ(Reports()[0].type, 12);
  EXPECT_EQ(ra_->Answered(), 0);  // no family-A request went out
  ::close(holder);
}

TEST(SearchLanApi, NotInitialised) {
  // Without Init both calls return 0, with or without a local address, and Free returns 0 too.
  EXPECT_EQ(KwSearch_SearchDevice(nullptr), 0);
  EXPECT_EQ(KwSearch_SearchDevice("127.0.0.1"), 0);
  EXPECT_EQ(KwSearch_Free(), 0);
}

}  // namespace
}  // namespace kw::remote
