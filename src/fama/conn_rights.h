#pragma once
// Which user right level each operation of a device connection needs. The levels come
// from the login reply: 1 guest, 2 operator, 3 administrator. A refused operation sends
// nothing and fails.
#include <array>
#include <cstddef>
#include <string_view>

namespace kw::fama {

inline constexpr int kRightGuest = 1;
inline constexpr int kRightOperator = 2;
inline constexpr int kRightAdmin = 3;
// Open to every connection, whatever level it holds.
inline constexpr int kRightAny = 0;

enum class ConnOp {
  GetRecord,
  GetDevState,
  GetDevTime,
  Play,
  SendPacket,
  SetRecord,
  SetDevTime,
  SetDevDefault,
  ClearAlarm,
  DelFile,
  UploadFile,
  SetDevReboot,
  SetColors,
  PTZControl,
};

struct OpRight {
  ConnOp op;
  std::string_view name;
  int minRight;
};

inline constexpr std::array<OpRight, 14> kOpRights = {{
    {ConnOp::GetRecord, "get record", kRightAny},
    {ConnOp::GetDevState, "get device state", kRightAny},
    {ConnOp::GetDevTime, "get device time", kRightAny},
    {ConnOp::Play, "play", kRightAny},
    {ConnOp::SendPacket, "send packet", kRightAny},
    {ConnOp::SetRecord, "set record", kRightAdmin},
    {ConnOp::SetDevTime, "set device time", kRightAdmin},
    {ConnOp::SetDevDefault, "restore defaults", kRightAdmin},
    {ConnOp::ClearAlarm, "clear alarm", kRightAdmin},
    {ConnOp::DelFile, "delete file", kRightAdmin},
    {ConnOp::UploadFile, "upload file", kRightAdmin},
    {ConnOp::SetDevReboot, "reboot", kRightOperator},
    {ConnOp::SetColors, "set colours", kRightOperator},
    {ConnOp::PTZControl, "PTZ control", kRightOperator},
}};

constexpr bool OpRightsFollowTheEnum() {
  for (std::size_t i = 0; i < kOpRights.size(); ++i)
    if (kOpRights[i].op != static_cast<ConnOp>(i)) return false;
  return true;
}
static_assert(OpRightsFollowTheEnum());

constexpr int MinRight(ConnOp op) {
  return kOpRights[static_cast<std::size_t>(op)].minRight;
}

// Open operations are allowed at any level. The others need a known level (1..3) at
// least as high as theirs: a level the device should never send (0, 4, ...) is given
// nothing beyond the open operations.
constexpr bool RightAllows(ConnOp op, int right) {
  const int min = MinRight(op);
  return min == kRightAny || (right >= min && right <= kRightAdmin);
}

static_assert(RightAllows(ConnOp::SetDevReboot, kRightOperator));
static_assert(!RightAllows(ConnOp::SetDevDefault, kRightOperator));
static_assert(!RightAllows(ConnOp::SetColors, kRightGuest));

}  // namespace kw::fama
