// The callback contract: every exported function of the table below, called from inside
// every kind of application callback, on the session that raised the callback and on
// another one, returns without deadlock or abort and has its documented effect.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "kwsdk/kwsdk.h"
#include "sim_device.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Kind { Frame, Alarm, RenderAfter, Present, Message };
enum class Call { Free, DisConn, Stop, SaveToJpg, AddDspInfo, DelDspInfo, DestroyWindow };

const char* Name(Kind k) {
  static const char* names[] = {"Frame", "Alarm", "RenderAfter", "Present", "Message"};
  return names[static_cast<int>(k)];
}
const char* Name(Call c) {
  static const char* names[] = {"Free",       "DisConn",    "Stop",         "SaveToJpg",
                                "AddDspInfo", "DelDspInfo", "DestroyWindow"};
  return names[static_cast<int>(c)];
}

struct Case {
  Kind kind;
  Call call;
  bool other;  // on the other session rather than the one raising the callback
};

// One session with a window that shows its channel 0 and counts the presents.
struct Session {
  int handle = 0;
  int hwnd = 0;
  TxDspInfo info{};
  std::atomic<int> presents{0};
  std::atomic<int> frames{0};
};

// The state of the running test; callbacks find it through this pointer.
struct Contract {
  Case c{};
  Session s[2];       // s[0] raises the callback; s[1] is the other session
  int extraHwnd = 0;  // the window AddDspInfo adds
  TxDspInfo extra{};
  std::atomic<int> extraPresents{0};
  int messageHwnd = 0;
  std::string snapshot;
  std::atomic<bool> armed{false};
  std::mutex mu;
  std::condition_variable done;
  bool called = false;
  int result = -1;
  std::thread::id callThread;
};
std::atomic<Contract*> g_contract{nullptr};

// Runs the case's call once, from inside whichever callback of its kind comes first.
void CallFromCallback(Kind kind, int sessionIndex) {
  Contract* k = g_contract;
  if (!k || k->c.kind != kind || sessionIndex != 0 || !k->armed.exchange(false)) return;
  Session& t = k->s[k->c.other ? 1 : 0];
  int r = -1;
  switch (k->c.call) {
    case Call::Free:
      r = KwNet_Free(t.handle);
      break;
    case Call::DisConn:
      r = KwNet_DisConn(t.handle);
      break;
    case Call::Stop:
      r = KwNet_Stop(t.handle);
      break;
    case Call::SaveToJpg:
      r = KwNet_SaveToJpg(t.handle, 0, k->snapshot.c_str());
      break;
    case Call::AddDspInfo:
      r = KwNet_AddDspInfo(t.handle, &k->extra);
      break;
    case Call::DelDspInfo:
      r = KwNet_DelDspInfo(t.handle, &t.info);
      break;
    case Call::DestroyWindow:
      r = KwWnd_Destroy(t.hwnd);
      break;
  }
  std::lock_guard lock(k->mu);
  k->called = true;
  k->result = r;
  k->callThread = std::this_thread::get_id();
  k->done.notify_all();
}

int SessionOf(int user) {
  return user;
}

void OnVideo(void*, int, int, int, int user) {
  if (Contract* k = g_contract) ++k->s[SessionOf(user)].frames;
  CallFromCallback(Kind::Frame, SessionOf(user));
}
void OnAlarm(int, int, int, int user) {
  CallFromCallback(Kind::Alarm, SessionOf(user));
}
void OnRenderAfter(KwDC*, int, int user) {
  CallFromCallback(Kind::RenderAfter, SessionOf(user));
}
void OnPresent(int, int user) {
  Contract* k = g_contract;
  if (!k) return;
  if (user == 2) {
    ++k->extraPresents;
    return;
  }
  ++k->s[user].presents;
  CallFromCallback(Kind::Present, user);
}
void OnMessage(int, unsigned, int, int, int) {
  CallFromCallback(Kind::Message, 0);
}

int NewWindow(int user) {
  const int hwnd = KwWnd_Create(176, 144, nullptr, 0);
  KwWnd_SetPresent(hwnd, &OnPresent, user);
  return hwnd;
}

template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds timeout = 5s) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

class CallbackContract : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    device_ = std::make_unique<sim::SimDevice>(sim::SimConfig{});
    ASSERT_TRUE(device_->Start()) << device_->LastError();
    k_.c = GetParam();
    k_.snapshot = (std::filesystem::path(::testing::TempDir()) /
                   ("kw_contract_" + std::to_string(::getpid()) + ".jpg"))
                      .string();
    std::filesystem::remove(k_.snapshot);
    g_contract = &k_;
    for (int i = 0; i < 2; ++i) {
      Session& s = k_.s[i];
      // The first session decodes on a decode thread, the other on its receive thread.
      ASSERT_EQ(KwNet_Init(&s.handle, 11, i == 0 ? 1 : 0), 1);
      KwNet_SetCallBack(s.handle, &OnVideo, nullptr, &OnAlarm, &OnRenderAfter, i);
      s.hwnd = NewWindow(i);
      s.info = TxDspInfo{s.hwnd, 0, {0, 0, 176, 144}};
      ASSERT_EQ(KwNet_AddDspInfo(s.handle, &s.info), 1);
      ASSERT_EQ(KwNet_Connect(s.handle, "admin", "admin", "127.0.0.1", "127.0.0.1", device_->Port(),
                              3000),
                1);
      ASSERT_EQ(KwNet_Play(s.handle, 1, 0, 0), 1);
    }
    k_.extraHwnd = NewWindow(2);
    k_.extra = TxDspInfo{k_.extraHwnd, 0, {0, 0, 176, 144}};
    k_.messageHwnd = KwWnd_Create(0, 0, &OnMessage, 0);
    // Both sessions show pictures before the call is armed.
    ASSERT_TRUE(Eventually([&] { return k_.s[0].presents > 2 && k_.s[1].presents > 2; }));
  }

  void TearDown() override {
    g_contract = nullptr;
    for (Session& s : k_.s) {
      KwNet_Free(s.handle);
      KwWnd_Destroy(s.hwnd);
    }
    KwWnd_Destroy(k_.extraHwnd);
    KwWnd_Destroy(k_.messageHwnd);
    std::filesystem::remove(k_.snapshot);
    device_->Stop();
  }

  // Arms the call, provokes the callback and waits for the call to return.
  bool RunCall() {
    k_.armed = true;
    const auto deadline = Clock::now() + 5s;
    std::unique_lock lock(k_.mu);
    while (!k_.called && Clock::now() < deadline) {
      lock.unlock();
      if (k_.c.kind == Kind::Alarm) device_->PushAlarm(1, 0, 1);
      if (k_.c.kind == Kind::Message) KwWnd_PostMessage(k_.messageHwnd, 0x400, 0, 0);
      lock.lock();
      k_.done.wait_for(lock, 50ms, [&] { return k_.called; });
    }
    return k_.called;
  }

  Contract k_;
  std::unique_ptr<sim::SimDevice> device_;
};

TEST_P(CallbackContract, CallReturnsAndTakesEffect) {
  ASSERT_TRUE(RunCall()) << "the call did not return: deadlock";
  EXPECT_NE(k_.callThread, std::this_thread::get_id());
  Session& t = k_.s[k_.c.other ? 1 : 0];
  Session& rest = k_.s[k_.c.other ? 0 : 1];
  EXPECT_EQ(k_.result, 1);
  switch (k_.c.call) {
    case Call::Free: {
      // The handle is dead at once; the session's connections close and it raises no
      // callback once its teardown is through; the other session goes on.
      EXPECT_EQ(KwNet_IsConnect(t.handle), 0);
      EXPECT_EQ(KwNet_Free(t.handle), 0);
      EXPECT_TRUE(device_->WaitFor([](const auto& o) { return o.connectionsNow == 2; }, 3s));
      std::this_thread::sleep_for(100ms);
      const int frames = t.frames;
      std::this_thread::sleep_for(200ms);
      EXPECT_EQ(t.frames, frames);
      break;
    }
    case Call::DisConn:
      EXPECT_EQ(KwNet_IsConnect(t.handle), 0);
      EXPECT_TRUE(device_->WaitFor([](const auto& o) { return o.connectionsNow == 2; }, 3s));
      EXPECT_EQ(KwNet_IsConnect(t.handle), 0);
      break;
    case Call::Stop:
      EXPECT_EQ(KwNet_IsConnect(t.handle), 1);
      break;
    case Call::SaveToJpg:
      EXPECT_GT(std::filesystem::file_size(k_.snapshot), 1000u);
      break;
    case Call::AddDspInfo:
      EXPECT_TRUE(Eventually([&] { return k_.extraPresents > 0; }, 3s));
      break;
    case Call::DelDspInfo: {
      // At most the picture under way still reaches the window.
      std::this_thread::sleep_for(100ms);
      const int presents = t.presents;
      std::this_thread::sleep_for(300ms);
      EXPECT_LE(t.presents, presents + 1);
      break;
    }
    case Call::DestroyWindow: {
      int w = 0, h = 0;
      EXPECT_EQ(KwWnd_GetSize(t.hwnd, &w, &h), 0);
      break;
    }
  }
  // The session that was not the target still shows pictures.
  if (rest.handle && KwNet_IsConnect(rest.handle) == 1 && k_.c.call != Call::DestroyWindow &&
      k_.c.call != Call::DelDspInfo) {
    const int before = rest.presents;
    EXPECT_TRUE(Eventually([&] { return rest.presents > before; }, 3s));
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (Kind kind : {Kind::Frame, Kind::Alarm, Kind::RenderAfter, Kind::Present, Kind::Message})
    for (Call call : {Call::Free, Call::DisConn, Call::Stop, Call::SaveToJpg, Call::AddDspInfo,
                      Call::DelDspInfo, Call::DestroyWindow})
      for (bool other : {false, true}) cases.push_back({kind, call, other});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, CallbackContract, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           return std::string(Name(p.param.kind)) + "_" + Name(p.param.call) +
                                  (p.param.other ? "_Other" : "_Same");
                         });

}  // namespace
}  // namespace kw::test
