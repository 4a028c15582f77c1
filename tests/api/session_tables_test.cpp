// Entry points that read the play object's state before calling it: factory colours,
// PTZ routes from the cached serial record and user connections; and the serial
// pass-through, whose packet the family builds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fama/records/catalogue.h"
#include "play_fixture.h"

namespace kw::test {
namespace {

using ::testing::_;
using ::testing::Return;

class SessionTablesTest : public PlayFixture {};

TEST_F(SessionTablesTest, ColorDefaultsFollowTypeAndModel) {
  struct Case {
    int type;
    const char* model;
    int b, c, h, s;  // -1: nothing is sent
  };
  const Case cases[] = {
      {11, "", 85, 150, 0, 150},     {12, "", 120, 70, 0, 70},      {13, "", 128, 128, 128, 128},
      {14, "Ibis", 90, 130, 0, 150}, {14, "Wren", 95, 113, 0, 225}, {14, "", 95, 113, 0, 225},
      {15, "", -1, -1, -1, -1},      {10, "", -1, -1, -1, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.type << " " << k.model);
    mock_->DevType = k.type;
    mock_->DevModel.Set(k.model);
    if (k.b < 0) {
      EXPECT_EQ(KwNet_Set_ColorDefault(handle_, 1), 0);
    } else {
      EXPECT_CALL(Mock(), Set_Colors(1, k.b, k.c, k.h, k.s)).WillOnce(Return(true));
      EXPECT_EQ(KwNet_Set_ColorDefault(handle_, 1), 1);
    }
    ::testing::Mock::VerifyAndClearExpectations(mock_);
  }
}

TEST_F(SessionTablesTest, PtzControlTakesAddressAndProtocolFromTheCachedRecord) {
  std::vector<uint8_t> image(kCfgImageSize, 0);
  const std::size_t rs485 = rec::ImageOffset(rec::RecordId::RS485Cfg);
  image[rs485 + 20 + 4 * 2 + 0] = 17;  // channel 2: address
  image[rs485 + 20 + 4 * 2 + 1] = 1;   // channel 2: protocol
  image[rs485 + 20 + 4 * 31 + 0] = 9;  // last entry of the table
  image[rs485 + 148] = 5;              // what entry 32 would read: the protocol count
  ASSERT_TRUE(mock_->CfgImage.Assign(image));

  EXPECT_CALL(Mock(), PTZControl(PTZ_Left, 17, 4, 0, 1, 2)).WillOnce(Return(true));
  EXPECT_EQ(KwNet_PTZControl(handle_, PTZ_Left, 2, 4, 0), 1);
  EXPECT_CALL(Mock(), PTZControl(PTZ_GotoPoint, 9, 0, 12, 0, 31)).WillOnce(Return(true));
  EXPECT_EQ(KwNet_PTZControl(handle_, PTZ_GotoPoint, 31, 0, 12), 1);
  // Channels outside the table reach nothing.
  EXPECT_EQ(KwNet_PTZControl(handle_, PTZ_Left, 32, 4, 0), 0);
  EXPECT_EQ(KwNet_PTZControl(handle_, PTZ_Left, -1, 4, 0), 0);
}

TEST_F(SessionTablesTest, SerialDataGoesToTheFamilyUnchanged) {
  std::array<uint8_t, 101> data;
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x80 + i);
  std::vector<uint8_t> got;
  EXPECT_CALL(Mock(), SerialTranslate(_)).WillOnce([&](std::span<const uint8_t> d) {
    got.assign(d.begin(), d.end());
    return true;
  });
  EXPECT_EQ(KwNet_SerialTranslate(handle_, data.data(), 100), 1);
  EXPECT_EQ(got, std::vector<uint8_t>(data.begin(), data.begin() + 100));

  // The family's refusal (family A takes at most 100 bytes) is the call's result.
  EXPECT_CALL(Mock(), SerialTranslate(_)).WillOnce([&](std::span<const uint8_t> d) {
    got.assign(d.begin(), d.end());
    return false;
  });
  EXPECT_EQ(KwNet_SerialTranslate(handle_, data.data(), 101), 0);
  EXPECT_EQ(got.size(), 101u);
  // Empty data is passed on; a negative length or missing data never reaches the family.
  EXPECT_CALL(Mock(), SerialTranslate(::testing::IsEmpty())).WillOnce(Return(true));
  EXPECT_EQ(KwNet_SerialTranslate(handle_, nullptr, 0), 1);
  EXPECT_EQ(KwNet_SerialTranslate(handle_, data.data(), -1), 0);
  EXPECT_EQ(KwNet_SerialTranslate(handle_, nullptr, 4), 0);
}

TEST_F(SessionTablesTest, UserConnectionsAreCountedFromTheDeviceState) {
  struct Case {
    uint32_t count;
    std::vector<std::size_t> active;  // entries whose state byte is 1
    int expected;
  };
  const Case cases[] = {
      {0, {0, 1}, 0},           {3, {0, 2}, 2},
      {2, {0, 2}, 1},            // entries past the count are not looked at
      {0x7FFFFFFF, {0, 79}, 2},  // a huge count stops at the record's end
      {0xFFFFFFFF, {0, 1}, 0},   // a negative count: no entries
      {0x80000000, {0, 1}, 0},
  };
  for (const Case& k : cases) {
    EXPECT_CALL(Mock(), Get_DevState(_, false)).WillOnce([&](RecordBuf b, bool) {
      std::fill(b.begin(), b.end(), 0);
      std::memcpy(b.data() + 48, &k.count, 4);
      for (std::size_t i : k.active) b[62 + 12 * i] = 1;
      b[62 + 12 * 1 + 1] = 1;  // a neighbouring byte never counts
      return true;
    });
    EXPECT_EQ(KwNet_Get_UserConnTotal(handle_), k.expected);
  }
  EXPECT_CALL(Mock(), Get_DevState(_, false)).WillOnce(Return(false));
  EXPECT_EQ(KwNet_Get_UserConnTotal(handle_), 0);
}

}  // namespace
}  // namespace kw::test
