// Each KwNet_ entry point reaches exactly its play-object operation with its arguments,
// and a 0, stale or foreign handle reaches nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "fama/records/catalogue.h"
#include "platform/datetime.h"
#include "play_fixture.h"
#include "support/log_capture.h"

namespace kw::test {
namespace {

using ::testing::_;
using ::testing::DoubleEq;
using ::testing::Return;

// One row of the entry-point table. expect sets the single call the strict mock allows, call runs
// the entry point on a handle, and expected is its result on a live handle. Every row must return
// 0 on a dead handle.
struct DispatchCase {
  const char* name;
  std::function<void(MockPlay&)> expect;  // the one operation that must run
  std::function<int(int handle)> call;    // the entry point
  int expected;                           // its result for a live handle
};

// One shared buffer for all record calls, so IsRecord can check that the entry point handed over
// the caller's own pointer.
std::array<uint8_t, 1048> g_buf;  // large enough for every record
void* Buf() {
  return g_buf.data();
}

// Checks that a record operation received the caller's buffer, sized to the record.
auto IsRecord(rec::RecordId id) {
  // Matches only when the buffer starts at g_buf and its size equals the catalogue size of that
  // record, not the 1048-byte array size.
  return ::testing::Truly(
      [id](RecordBuf b) { return b.data() == g_buf.data() && b.size() == rec::Info(id).size; });
}

// Built anew on each call and used by both the live-handle and dead-handle tests. Rows whose mock
// returns false (Play, StopAlmRec, Set_DevInfo) show that false becomes 0 and true becomes 1.
std::vector<DispatchCase> Cases() {
  using R = rec::RecordId;
  return {
      {"Connect", [](MockPlay& m) { EXPECT_CALL(m, Connect()).WillOnce(Return(true)); },
       [](int h) { return KwNet_Connect(h, "u", "p", "127.0.0.1", "10.0.0.9", 3001, 1234); }, 1},
      {"DisConn", [](MockPlay& m) { EXPECT_CALL(m, DisConn()).WillOnce(Return(true)); },
       [](int h) { return KwNet_DisConn(h); }, 1},
      {"Play", [](MockPlay& m) { EXPECT_CALL(m, Play()).WillOnce(Return(false)); },
       [](int h) { return KwNet_Play(h, 1, 2, 4); }, 0},
      {"Stop", [](MockPlay& m) { EXPECT_CALL(m, Stop()).WillOnce(Return(true)); },
       [](int h) { return KwNet_Stop(h); }, 1},
      {"Debug", [](MockPlay& m) { EXPECT_CALL(m, Debug()).WillOnce(Return(true)); },
       [](int h) { return KwNet_Debug(h); }, 1},
      {"SetDecodeStyle", [](MockPlay& m) { EXPECT_CALL(m, SetDecodeStyle(Decode_IFrame)); },
       [](int h) { return KwNet_SetDecodeStyle(h, Decode_IFrame); }, 1},
      {"StartNmlRec", [](MockPlay& m) { EXPECT_CALL(m, StartNmlRec(3)).WillOnce(Return(true)); },
       [](int h) { return KwNet_StartNmlRec(h, 3); }, 1},
      {"StopNmlRec", [](MockPlay& m) { EXPECT_CALL(m, StopNmlRec(-1)).WillOnce(Return(true)); },
       [](int h) { return KwNet_StopNmlRec(h, -1); }, 1},
      {"StartAlmRec", [](MockPlay& m) { EXPECT_CALL(m, StartAlmRec(2)).WillOnce(Return(true)); },
       [](int h) { return KwNet_StartAlmRec(h, 2); }, 1},
      {"StopAlmRec", [](MockPlay& m) { EXPECT_CALL(m, StopAlmRec(2)).WillOnce(Return(false)); },
       [](int h) { return KwNet_StopAlmRec(h, 2); }, 0},
      {"IsNmlRec", [](MockPlay& m) { EXPECT_CALL(m, IsNmlRec(-1)).WillOnce(Return(true)); },
       [](int h) { return KwNet_IsNmlRec(h, -1); }, 1},
      {"IsAlmRec", [](MockPlay& m) { EXPECT_CALL(m, IsAlmRec(1)).WillOnce(Return(true)); },
       [](int h) { return KwNet_IsAlmRec(h, 1); }, 1},
      {"ClearAlarm", [](MockPlay& m) { EXPECT_CALL(m, ClearAlarm(5)).WillOnce(Return(true)); },
       [](int h) { return KwNet_ClearAlarm(h, 5); }, 1},
      {"SaveToJpg",
       [](MockPlay& m) {
         // The expected path is compared by value as a std::string, so the entry point may pass a
         // copy.
         EXPECT_CALL(m, SaveToJpg(1, std::string("/tmp/a.jpg"))).WillOnce(Return(true));
       },
       [](int h) { return KwNet_SaveToJpg(h, 1, "/tmp/a.jpg"); }, 1},
      {"GetDevTime",
       [](MockPlay& m) {
         // The device time comes back as a date value and the entry point turns it into seconds,
         // here 1234567890. A 0.0 date is treated as failure and gives 0, as the next row checks.
         EXPECT_CALL(m, GetDevTime()).WillOnce(Return(SecondsToDateTime(1234567890)));
       },
       [](int h) { return KwNet_GetDevTime(h); }, 1234567890},
      {"GetDevTime failure",
       [](MockPlay& m) { EXPECT_CALL(m, GetDevTime()).WillOnce(Return(0.0)); },
       [](int h) { return KwNet_GetDevTime(h); }, 0},
      {"SetDevTime",
       [](MockPlay& m) {
         // 86400 seconds becomes 25569.0 + 1.0, one day past the value of second 0. DoubleEq
         // allows for floating-point rounding.
         EXPECT_CALL(m, SetDevTime(DoubleEq(25569.0 + 1.0))).WillOnce(Return(true));
       },
       [](int h) { return KwNet_SetDevTime(h, 86400); }, 1},
      {"SetDevReboot", [](MockPlay& m) { EXPECT_CALL(m, SetDevReboot()).WillOnce(Return(true)); },
       [](int h) { return KwNet_SetDevReboot(h); }, 1},
      {"SetDevDefault", [](MockPlay& m) { EXPECT_CALL(m, SetDevDefault()).WillOnce(Return(true)); },
       [](int h) { return KwNet_SetDevDefault(h); }, 1},
      {"Set_Colors",
       [](MockPlay& m) { EXPECT_CALL(m, Set_Colors(2, 10, 20, 30, 40)).WillOnce(Return(true)); },
       [](int h) { return KwNet_Set_Colors(h, 2, 10, 20, 30, 40); }, 1},
      {"Get_Colors",
       [](MockPlay& m) { EXPECT_CALL(m, Get_Colors(1, _, _, _, _)).WillOnce(Return(true)); },
       [](int h) {
         // Left uninitialised on purpose: the matcher accepts any four pointers and only the
         // result is checked.
         unsigned char b, c, hu, s;
         return KwNet_Get_Colors(h, 1, &b, &c, &hu, &s);
       },
       1},
      {"Get_DevState",
       [](MockPlay& m) {
         // Only the 1020-byte size is checked, because the buffer is the call lambda's own static
         // array, not g_buf.
         EXPECT_CALL(
             m, Get_DevState(::testing::Truly([](RecordBuf b) { return b.size() == 1020; }), false))
             .WillOnce(Return(true));
       },
       [](int h) {
         static std::array<uint8_t, 1020> state;
         return KwNet_Get_DevState(h, state.data());
       },
       1},
      // Getters ask the device (from-cache false), except the alarm configuration.
      {"Get_NetCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_NetCfg(IsRecord(R::NetCfg), false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_NetCfg(h, Buf()); }, 1},
      {"Set_NetCfg",
       [](MockPlay& m) {
         // The setters' last argument is matched with _, so only the record buffer is checked
         // here.
         EXPECT_CALL(m, Set_NetCfg(IsRecord(R::NetCfg), _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_NetCfg(h, Buf()); }, 1},
      {"Get_DevInfo",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_DevInfo(IsRecord(R::DevInfo), false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_DevInfo(h, Buf()); }, 1},
      {"Set_DevInfo",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_DevInfo(IsRecord(R::DevInfo), _)).WillOnce(Return(false));
       },
       [](int h) { return KwNet_Set_DevInfo(h, Buf()); }, 0},
      {"Get_UserCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_UserCfg(IsRecord(R::UserCfg), false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_UserCfg(h, Buf()); }, 1},
      {"Set_UserCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_UserCfg(IsRecord(R::UserCfg), _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_UserCfg(h, Buf()); }, 1},
      {"Get_RS485Cfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_RS485Cfg(IsRecord(R::RS485Cfg), false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_RS485Cfg(h, Buf()); }, 1},
      {"Set_RS485Cfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_RS485Cfg(IsRecord(R::RS485Cfg), _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_RS485Cfg(h, Buf()); }, 1},
      {"Get_AlmCfg from the cache",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_AlmCfg(IsRecord(R::AlmCfg), true)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_AlmCfg(h, Buf()); }, 1},
      {"Set_AlmCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_AlmCfg(IsRecord(R::AlmCfg), _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_AlmCfg(h, Buf()); }, 1},
      {"Get_DiDoCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_DiDoCfg(IsRecord(R::DiDoCfg), false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_DiDoCfg(h, Buf()); }, 1},
      {"Set_DiDoCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_DiDoCfg(IsRecord(R::DiDoCfg), _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_DiDoCfg(h, Buf()); }, 1},
      {"Get_FTPCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_FTPCfg(IsRecord(R::FTPCfg), false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_FTPCfg(h, Buf()); }, 1},
      {"Set_FTPCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_FTPCfg(IsRecord(R::FTPCfg), _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_FTPCfg(h, Buf()); }, 1},
      {"Get_SMTPCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_SMTPCfg(IsRecord(R::SMTPCfg), false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_SMTPCfg(h, Buf()); }, 1},
      {"Set_SMTPCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_SMTPCfg(IsRecord(R::SMTPCfg), _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_SMTPCfg(h, Buf()); }, 1},
      {"Get_AudioCfg",
       [](MockPlay& m) {
         // Channel-indexed records pass the channel between the buffer and the from-cache flag.
         // Here it is 3, and it must reach the mock unchanged.
         EXPECT_CALL(m, Get_AudioCfg(IsRecord(R::AudioCfg), 3, false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_AudioCfg(h, Buf(), 3); }, 1},
      {"Set_AudioCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_AudioCfg(IsRecord(R::AudioCfg), 3, _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_AudioCfg(h, Buf(), 3); }, 1},
      {"Get_VideoCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_VideoCfg(IsRecord(R::VideoCfg), 1, false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_VideoCfg(h, Buf(), 1); }, 1},
      {"Set_VideoCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_VideoCfg(IsRecord(R::VideoCfg), 1, _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_VideoCfg(h, Buf(), 1); }, 1},
      {"Get_MDCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_MDCfg(IsRecord(R::MDCfg), 0, false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_MDCfg(h, Buf(), 0); }, 1},
      {"Set_MDCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_MDCfg(IsRecord(R::MDCfg), 0, _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_MDCfg(h, Buf(), 0); }, 1},
      {"Get_HideAreaCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_HideAreaCfg(IsRecord(R::HideAreaCfg), 2, false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_HideAreaCfg(h, Buf(), 2); }, 1},
      {"Set_HideAreaCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_HideAreaCfg(IsRecord(R::HideAreaCfg), 2, _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_HideAreaCfg(h, Buf(), 2); }, 1},
      {"Get_RecCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Get_RecCfg(IsRecord(R::RecCfg), 7, false)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Get_RecCfg(h, Buf(), 7); }, 1},
      {"Set_RecCfg",
       [](MockPlay& m) {
         EXPECT_CALL(m, Set_RecCfg(IsRecord(R::RecCfg), 7, _)).WillOnce(Return(true));
       },
       [](int h) { return KwNet_Set_RecCfg(h, Buf(), 7); }, 1},
  };
}

class DispatchTest : public PlayFixture {};

// Each row sets its expectation, runs the call and checks the result. Verifying and clearing after
// each row makes an unmet expectation fail under that row's trace name instead of leaking into the
// next row.
TEST_F(DispatchTest, EveryEntryPointReachesItsOperation) {
  for (const DispatchCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    c.expect(Mock());
    EXPECT_EQ(c.call(handle_), c.expected);
    ::testing::Mock::VerifyAndClearExpectations(mock_);
  }
}

TEST_F(DispatchTest, DeadHandlesReachNothing) {
  // The StrictMocks fail the test if any operation runs.
  auto* live = mock_;
  int freed = 0;
  ASSERT_EQ(KwNet_Init(&freed, 11, 0), 1);
  // Freeing a live handle must run Stop and DisConn once each. No order between the two is
  // required.
  EXPECT_CALL(*mock_, Stop()).WillOnce(Return(true));
  EXPECT_CALL(*mock_, DisConn()).WillOnce(Return(true));
  ASSERT_EQ(KwNet_Free(freed), 1);
  // From here on, mock_ again refers to the live object, so any stray call on it fails the strict
  // mock.
  mock_ = live;

  // 0, negative, freed, the live slot under another generation, never given out.
  const int otherGeneration = handle_ + (1 << 16);
  // Adding 1 << 16 leaves the low 16 bits of the live handle unchanged and alters only the bits
  // above them. 0x7FFF0FFF is a handle that was never given out.
  for (int h : {0, -5, freed, otherGeneration, 0x7FFF0FFF}) {
    SCOPED_TRACE(h);
    for (const DispatchCase& c : Cases()) EXPECT_EQ(c.call(h), 0) << c.name;
    EXPECT_EQ(KwNet_IsConnect(h), 0);
    EXPECT_EQ(KwNet_SetCallBack(h, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(KwNet_Free(h), 0);
    int w = 7, hh = 7;
    // The outputs start at 7 and must be set to 0 even when the handle is refused.
    EXPECT_EQ(KwNet_GetResolution(h, &w, &hh), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(hh, 0);
    EXPECT_EQ(KwNet_Get_UserConnTotal(h), 0);
    EXPECT_EQ(KwNet_SerialTranslate(h, "x", 1), 0);
  }
}

TEST_F(DispatchTest, ConnectCopiesArgumentsAndClearsLoseFrameRec) {
  EXPECT_EQ(KwNet_SetLoseFrameRec(handle_, 1), 1);
  EXPECT_EQ(KwNet_IsLoseFrameRec(handle_), 1);
  // The checks run inside Connect, so they prove the credentials, addresses, port and timeout were
  // copied onto the object before Connect was called.
  EXPECT_CALL(Mock(), Connect()).WillOnce([this] {
    EXPECT_EQ(mock_->UserName.Get(), "admin");
    EXPECT_EQ(mock_->Password.Get(), "pw");
    EXPECT_EQ(mock_->SvrIP.Get(), "127.0.0.1");
    EXPECT_EQ(mock_->DevIP.Get(), "192.0.2.7");
    EXPECT_EQ(mock_->DataPort, 3001);
    EXPECT_EQ(mock_->ConnTimeOut, 20000);
    return true;
  });
  EXPECT_EQ(KwNet_Connect(handle_, "admin", "pw", "127.0.0.1", "192.0.2.7", 3001, 20000), 1);
  // SetLoseFrameRec set the flag to 1 above; a successful Connect must reset it to 0.
  EXPECT_EQ(KwNet_IsLoseFrameRec(handle_), 0);
}

TEST_F(DispatchTest, PlayStoresTheMasksBeforeCallingPlay) {
  // Asserting inside Play shows the three channel masks are stored before Play runs, not after it.
  EXPECT_CALL(Mock(), Play()).WillOnce([this] {
    EXPECT_EQ(mock_->VideoChlMask, 0x5u);
    EXPECT_EQ(mock_->AudioChlMask, 0x1u);
    EXPECT_EQ(mock_->SubVideoChlMask, 0x2u);
    return true;
  });
  EXPECT_EQ(KwNet_Play(handle_, 0x5, 0x1, 0x2), 1);
}

TEST_F(DispatchTest, FieldSettersAndFreshDefaults) {
  // A new object decodes nothing and keeps the default recording lengths.
  EXPECT_EQ(mock_->DecodeStyle, Decode_None);
  EXPECT_EQ(mock_->Rec_NmlTimeLen, 600);
  EXPECT_EQ(mock_->Rec_AlmTimeLen, 10);
  EXPECT_EQ(mock_->Rec_AlmPrevTimeLen, 0);
  EXPECT_EQ(mock_->DevType, 11);

  EXPECT_EQ(KwNet_SetRecTimeLen(handle_, 300, 5, 20), 1);
  EXPECT_EQ(mock_->Rec_NmlTimeLen, 300);
  EXPECT_EQ(mock_->Rec_AlmPrevTimeLen, 5);
  EXPECT_EQ(mock_->Rec_AlmTimeLen, 20);
  // A null alarm path becomes an empty string rather than leaving the old value, while the other
  // two paths are copied.
  EXPECT_EQ(KwNet_SetRecPath(handle_, "/n", nullptr, "/s"), 1);
  EXPECT_EQ(mock_->Path_Nml.Get(), "/n");
  EXPECT_EQ(mock_->Path_Alm.Get(), "");
  EXPECT_EQ(mock_->Path_Snapshot.Get(), "/s");
  // Only the top and bottom bits are set, so a mask cut to 32 bits or sign-mangled would fail the
  // comparison.
  EXPECT_EQ(KwNet_AudioPlayMask(handle_, 0x8000000000000001ull), 1);
  EXPECT_EQ(mock_->AudioPlayMask, 0x8000000000000001ull);
  EXPECT_EQ(KwNet_SetAutoReConn(handle_, 0), 1);
  EXPECT_FALSE(mock_->AutoReConn);
  // IsPlay reports the object's field as it stands and makes no device call.
  mock_->IsPlay = true;
  EXPECT_EQ(KwNet_IsPlay(handle_), 1);
}

// Width and Height are set, yet while IsConnect is false the call returns 0 and zeroes both
// outputs.
TEST_F(DispatchTest, GetResolutionOnlyWhenConnected) {
  mock_->Width = 704;
  mock_->Height = 576;
  int w = -1, h = -1;
  EXPECT_EQ(KwNet_GetResolution(handle_, &w, &h), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  mock_->IsConnect = true;
  EXPECT_EQ(KwNet_GetResolution(handle_, &w, &h), 1);
  EXPECT_EQ(w, 704);
  EXPECT_EQ(h, 576);
}

TEST_F(DispatchTest, DisplayTargetsRegisterOnceAndRaiseTheDecodeStyle) {
  TxDspInfo a{1, 0, {0, 0, 10, 10}};
  // Each accepted add raises the decode style to Decode_All, even the duplicate. The list still
  // holds the target once, and a null target is refused by both add and delete.
  EXPECT_CALL(Mock(), SetDecodeStyle(Decode_All)).Times(2);
  EXPECT_EQ(KwNet_AddDspInfo(handle_, &a), 1);
  EXPECT_EQ(KwNet_AddDspInfo(handle_, &a), 1);
  EXPECT_EQ(mock_->DspLst.Count(), 1);
  EXPECT_EQ(KwNet_AddDspInfo(handle_, nullptr), 0);
  EXPECT_EQ(KwNet_DelDspInfo(handle_, nullptr), 0);
  EXPECT_EQ(KwNet_DelDspInfo(handle_, &a), 1);
  EXPECT_EQ(mock_->DspLst.Count(), 0);
}

// No expectation is set, so reaching any device operation would fail the strict mock. Each null
// buffer must simply give 0.
TEST_F(DispatchTest, NullBuffersAreRefusedWithoutReachingTheDevice) {
  EXPECT_EQ(KwNet_Get_NetCfg(handle_, nullptr), 0);
  EXPECT_EQ(KwNet_Set_VideoCfg(handle_, nullptr, 0), 0);
  EXPECT_EQ(KwNet_Get_DevState(handle_, nullptr), 0);
  EXPECT_EQ(KwNet_Get_Colors(handle_, 0, nullptr, nullptr, nullptr, nullptr), 0);
}

// An exception thrown by the operation is caught: the call returns 0 and logs one level-1 line.
// That line has the address:port h=handle context and the message after a "play object: " prefix.
TEST_F(DispatchTest, AFailureInsideAnOperationReturnsZeroAndIsLogged) {
  test::LogCapture log;
  mock_->SvrIP.Set("127.0.0.1");
  mock_->DataPort = 5000;
  EXPECT_CALL(Mock(), PTZControl(_, _, _, _, _, _))
      .WillOnce([](int, int, int, int, int, int) -> bool { throw std::runtime_error("boom"); });
  EXPECT_EQ(KwNet_PTZControl(handle_, PTZ_Up, 0, 5, 0), 0);
  const std::vector<test::LogLine> expected = {
      {1, "127.0.0.1:5000 h=" + std::to_string(handle_), "play object: boom"}};
  EXPECT_EQ(log.Lines(), expected);
  // The object is still usable afterwards.
  EXPECT_CALL(Mock(), Stop()).WillOnce(Return(true));
  // A later call on the same handle still reaches its operation and succeeds.
  EXPECT_EQ(KwNet_Stop(handle_), 1);
}

TEST(KwNetInit, UnknownTypesFailWithAZeroHandle) {
  // Clearing the creator override makes KwNet_Init use its own creation path, with no mock.
  api::SetPlayCreatorOverride(nullptr);
  // Each rejected type must return 0 and also reset the caller's handle from 12345 to 0.
  for (int type : {0, 10, 15, -1}) {
    int h = 12345;
    EXPECT_EQ(KwNet_Init(&h, type, 0), 0) << type;
    EXPECT_EQ(h, 0) << type;
  }
  // A null handle pointer is refused without creating anything.
  EXPECT_EQ(KwNet_Init(nullptr, 11, 0), 0);
  EXPECT_EQ(KwNet_ShowLocalConfig(), 0);
}

}  // namespace
}  // namespace kw::test
