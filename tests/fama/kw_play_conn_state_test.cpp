// What a family-A session tells the application through KwNet_GetLastError and
// KwNet_GetConnState: the cause of a failed connect or request, and a lost
// connection with the reconnect that follows (or none, with the reconnect off).
#include <vector>

#include "kw_play_fixture.h"

namespace kw::test {
namespace {

int State(int h, int* losses = nullptr) {
  return KwNet_GetConnState(h, losses);
}

TEST_F(KwPlayTest, ALossShowsInTheStateAndItsCountUntilTheSessionIsBack) {
  StartDevice();
  const int h = Init(11);
  EXPECT_EQ(State(h), KW_CONN_DOWN);
  ASSERT_EQ(Connect(h), 1);
  int losses = -1;
  EXPECT_EQ(State(h, &losses), KW_CONN_CONNECTED);
  EXPECT_EQ(losses, 0);
  EXPECT_EQ(KwNet_GetLastError(h), KW_ERR_NONE);

  // Back by itself: the count tells of the loss even once the state is connected again.
  const int logins = Logins();
  device_->DropConnections();
  ASSERT_TRUE(Eventually([&] { return State(h, &losses) == KW_CONN_CONNECTED && losses == 1; }))
      << "state " << State(h) << ", losses " << losses;
  EXPECT_GE(Logins(), logins + 2);

  // With the reconnect off the session stays down.
  KwNet_SetAutoReConn(h, 0);
  device_->DropConnections();
  ASSERT_TRUE(Eventually([&] { return State(h, &losses) == KW_CONN_DOWN && losses == 2; }))
      << "state " << State(h) << ", losses " << losses;
  EXPECT_EQ(KwNet_IsConnect(h), 0);

  EXPECT_EQ(State(987654), -1);
  EXPECT_EQ(KwNet_GetLastError(987654), KW_ERR_BAD_HANDLE);
}

TEST_F(KwPlayTest, TheLastErrorTellsWhyAConnectOrARecordRequestFailed) {
  StartDevice();
  const int h = Init(11);
  EXPECT_EQ(Connect(h, "admin", "wrong"), 0);
  EXPECT_EQ(KwNet_GetLastError(h), KW_ERR_LOGIN_REFUSED);
  EXPECT_EQ(State(h), KW_CONN_DOWN);

  std::vector<uint8_t> video(4096);
  EXPECT_EQ(KwNet_Get_VideoCfg(h, video.data(), 0), 0);
  EXPECT_EQ(KwNet_GetLastError(h), KW_ERR_NOT_CONNECTED);

  ASSERT_EQ(Connect(h, "guest", "guest"), 1);
  EXPECT_EQ(KwNet_GetLastError(h), KW_ERR_NONE);
  ASSERT_EQ(KwNet_Get_VideoCfg(h, video.data(), 0), 1);
  EXPECT_EQ(KwNet_GetLastError(h), KW_ERR_NONE);
  EXPECT_EQ(KwNet_Set_VideoCfg(h, video.data(), 0), 0);
  EXPECT_EQ(KwNet_GetLastError(h), KW_ERR_NO_RIGHTS);
  ASSERT_EQ(KwNet_Get_VideoCfg(h, video.data(), 0), 1);
  EXPECT_EQ(KwNet_SetDevTime(h, Kw_GetTime()), 0);
  EXPECT_EQ(KwNet_GetLastError(h), KW_ERR_NO_RIGHTS);
  // A request that tells no cause of its own does not pass on an older one.
  KwNet_SetAutoReConn(h, 0);
  KwNet_DisConn(h);
  std::vector<uint8_t> state(1020);
  EXPECT_EQ(KwNet_Get_DevState(h, state.data()), 0);
  EXPECT_EQ(KwNet_GetLastError(h), KW_ERR_NOT_CONNECTED);
}

}  // namespace
}  // namespace kw::test
