#pragma once
// A test double of the play object, injected through the family table's override, so
// the C entry points can be checked for exact dispatch without a device family.
#include <gmock/gmock.h>

#include "play/iplay.h"

namespace kw::test {

class MockPlay : public TPlay {
 public:
  // Hands the device type and the decode-thread flag straight to TPlay, so the mock carries the
  // values given to KwNet_Init. A test may still change DevType afterwards, as the colour test
  // does.
  MockPlay(int devType, int decodeThread) : TPlay(devType, decodeThread) {}

  MOCK_METHOD(void, WndProc, (unsigned, int, int), (override));
  MOCK_METHOD(void, SetDecodeStyle, (uint8_t), (override));
  MOCK_METHOD(int, GetChlRate, (int), (override));
  MOCK_METHOD(void, SetPTZProtocol, (int), (override));
  MOCK_METHOD(int, GetTotalRate, (), (override));
  MOCK_METHOD(bool, Get_NetCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Set_NetCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Get_WifiCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Set_WifiCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Get_DevInfo, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Set_DevInfo, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Get_UserCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Set_UserCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Get_AudioCfg, (RecordBuf, int, bool), (override));
  MOCK_METHOD(bool, Set_AudioCfg, (RecordBuf, int, bool), (override));
  MOCK_METHOD(bool, Get_VideoCfg, (RecordBuf, int, bool), (override));
  MOCK_METHOD(bool, Set_VideoCfg, (RecordBuf, int, bool), (override));
  MOCK_METHOD(bool, Get_MDCfg, (RecordBuf, int, bool), (override));
  MOCK_METHOD(bool, Set_MDCfg, (RecordBuf, int, bool), (override));
  MOCK_METHOD(bool, Get_HideAreaCfg, (RecordBuf, int, bool), (override));
  MOCK_METHOD(bool, Set_HideAreaCfg, (RecordBuf, int, bool), (override));
  MOCK_METHOD(bool, Get_RS485Cfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Set_RS485Cfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Get_AlmCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Set_AlmCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Get_DiDoCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Set_DiDoCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Get_FTPCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Set_FTPCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Get_SMTPCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Set_SMTPCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Get_DiskCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Set_DiskCfg, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Get_RecCfg, (RecordBuf, int, bool), (override));
  MOCK_METHOD(bool, Set_RecCfg, (RecordBuf, int, bool), (override));
  MOCK_METHOD(bool, UploadFile, (const std::string&, int, int), (override));
  MOCK_METHOD(bool, Connect, (), (override));
  MOCK_METHOD(void, ReConnect, (), (override));
  MOCK_METHOD(bool, DisConn, (), (override));
  MOCK_METHOD(bool, Play, (), (override));
  // KwNet_Free reaches this and DisConn. The fixture's TearDown therefore expects each of them
  // once, with no order between the two.
  MOCK_METHOD(bool, Stop, (), (override));
  MOCK_METHOD(bool, SaveToJpg, (int, const std::string&), (override));
  MOCK_METHOD(bool, StartNmlRec, (int), (override));
  MOCK_METHOD(bool, StopNmlRec, (int), (override));
  MOCK_METHOD(bool, StartAlmRec, (int), (override));
  MOCK_METHOD(bool, StopAlmRec, (int), (override));
  MOCK_METHOD(bool, ClearAlarm, (int), (override));
  MOCK_METHOD(bool, SetDevTime, (double), (override));
  MOCK_METHOD(double, GetDevTime, (), (override));
  MOCK_METHOD(bool, SetDevReboot, (), (override));
  MOCK_METHOD(bool, SetDevDefault, (), (override));
  // The session tables test traces the arguments. KwNet_PTZControl(h, PTZ_Left, 2, 4, 0) arrives
  // as (PTZ_Left, 17, 4, 0, 1, 2). The address 17 and the protocol 1 come from channel 2's entry
  // in the cached serial record, and the channel comes last.
  MOCK_METHOD(bool, PTZControl, (int, int, int, int, int, int), (override));
  MOCK_METHOD(bool, Get_Colors, (int, uint8_t*, uint8_t*, uint8_t*, uint8_t*), (override));
  MOCK_METHOD(bool, Set_Colors, (int, uint8_t, uint8_t, uint8_t, uint8_t), (override));
  MOCK_METHOD(bool, IsNmlRec, (int), (override));
  MOCK_METHOD(bool, IsAlmRec, (int), (override));
  MOCK_METHOD(bool, IsAlarm, (int), (override));
  MOCK_METHOD(bool, SendPacket, (std::span<const uint8_t>), (override));
  // Gets the caller's bytes as a span, unchanged. A null pointer with length 0 arrives as an empty
  // span.
  MOCK_METHOD(bool, SerialTranslate, (std::span<const uint8_t>), (override));
  // An action may fill the writable buffer to play the device's reply. The user-connection test
  // writes the count at byte 48 and each state byte at 62 + 12 × i.
  MOCK_METHOD(bool, Get_DevState, (RecordBuf, bool), (override));
  MOCK_METHOD(bool, Debug, (), (override));
  MOCK_METHOD(bool, DelFile, (const std::string&), (override));
};

}  // namespace kw::test
