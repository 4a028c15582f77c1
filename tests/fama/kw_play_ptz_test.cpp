// PTZ requests of a family-A session against the simulated device: old type-11
// firmware gets the head's serial bytes built from the channel's decoder entry, a split
// command as two serial messages; newer firmware gets the PTZ form of command 1018.
#include <vector>

#include "fama/records/catalogue.h"
#include "kw_play_fixture.h"

namespace kw::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Channel 0's decoder: head 1 on protocol 0 (Pelco P) at speed 0x20.
sim::SimConfig DeviceWithFirmware(const char* version) {
  sim::SimConfig cfg;
  cfg.deviceType = 11;
  cfg.seedJson = std::string(R"({"DevInfo": {"softwareVersion": ")") + version +
                 R"("}, "RS485Cfg": {"ptz": [{"address": 1, "protocol": 0, "speed": 32}]}})";
  return cfg;
}

class KwPlayPtzTest : public KwPlayTest {
 protected:
  // The serial messages the device has received, once there are n of them.
  std::vector<Bytes> SerialMessages(std::size_t n) {
    EXPECT_TRUE(device_->WaitFor([&](const auto& o) { return o.serialMessages.size() >= n; }, 3s));
    return device_->Observations().serialMessages;
  }
  void SetChannelProtocol(int h, uint8_t protocol) {
    const std::size_t at = rec::ImageOffset(rec::RecordId::RS485Cfg) + rec::Rs485PtzEntry::kTable +
                           rec::Rs485PtzEntry::kProtocol;
    ASSERT_TRUE(Play(h).CfgImage.Write(at, std::span<const uint8_t>(&protocol, 1)));
  }
};

TEST_F(KwPlayPtzTest, OldFirmwareGetsTheHeadsOwnBytesThroughTheSerialPort) {
  StartDevice(DeviceWithFirmware("V2.204.1655"));
  const int h = Init(11);
  ASSERT_EQ(Connect(h), 1);

  // A split command arrives as two messages without the split byte; the request's
  // speed (5) gives way to the decoder's.
  ASSERT_EQ(KwNet_PTZControl(h, PTZ_AutoOn, 0, 5, 0), 1);
  EXPECT_EQ(Play(h).PTZProtocol, 0);
  const std::vector<Bytes> split = {{0xA0, 0x01, 0x20, 0x00, 0x20, 0x20, 0xAF, 0x2E},
                                    {0xA0, 0x01, 0x00, 0x07, 0x00, 0x63, 0xAF, 0x6A}};
  EXPECT_EQ(SerialMessages(2), split);
  ASSERT_EQ(KwNet_PTZControl(h, PTZ_Up, 0, 5, 0), 1);
  EXPECT_EQ(SerialMessages(3).back(), (Bytes{0xA0, 0x01, 0x00, 0x08, 0x20, 0x20, 0xAF, 0x06}));

  // The channel moves to Pelco D: the builder follows.
  SetChannelProtocol(h, 1);
  ASSERT_EQ(KwNet_PTZControl(h, PTZ_GotoPoint, 0, 5, 3), 1);
  EXPECT_EQ(Play(h).PTZProtocol, 1);
  EXPECT_EQ(SerialMessages(4).back(), (Bytes{0xFF, 0x01, 0x00, 0x07, 0x00, 0x03, 0x0B}));

  // Nothing goes out for a command the protocol lacks, a preset out of range, or a
  // protocol the library does not store (not even the bytes of the one before).
  EXPECT_EQ(KwNet_PTZControl(h, PTZ_TrackOn, 0, 5, 0), 0);
  EXPECT_EQ(KwNet_PTZControl(h, PTZ_GotoPoint, 0, 5, 129), 0);
  SetChannelProtocol(h, 2);
  EXPECT_EQ(KwNet_PTZControl(h, PTZ_Up, 0, 5, 0), 0);
  SetChannelProtocol(h, 1);
  ASSERT_EQ(KwNet_PTZControl(h, PTZ_Up_Stop, 0, 5, 0), 1);
  const auto all = SerialMessages(5);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.back(), (Bytes{0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_TRUE(device_->Observations().ptz.empty());
}

TEST_F(KwPlayPtzTest, NewerFirmwareGetsThePtzCommand) {
  StartDevice(DeviceWithFirmware("V2.204.1656"));
  const int h = Init(11);
  ASSERT_EQ(Connect(h), 1);
  ASSERT_EQ(KwNet_PTZControl(h, PTZ_AutoOn, 0, 5, 0), 1);
  ASSERT_TRUE(device_->WaitFor([](const auto& o) { return !o.ptz.empty(); }, 3s));
  const sim::PtzObservation z = device_->Observations().ptz[0];
  EXPECT_EQ(z.command, static_cast<uint32_t>(PTZ_AutoOn));
  EXPECT_EQ(z.address, 1u);
  EXPECT_EQ(z.speed, 5u);
  EXPECT_TRUE(device_->Observations().serialMessages.empty());
}

}  // namespace
}  // namespace kw::test
