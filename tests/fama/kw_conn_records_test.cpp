// TKwConn: records through the cache and the device, the configuration block, time and
// the control commands as the device sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fama/command_codes.h"
#include "fama/kw_conn.h"
#include "fama/records/user_cfg.h"
#include "fama/records/video_cfg.h"
#include "fama/serial_packet.h"
#include "kw_conn_fixture.h"
#include "platform/datetime.h"

namespace kw::fama::test {
namespace {

// Byte i is seed + 7*i, wrapped to 8 bits. For seed 0x31 the bytes run 0x31, 0x38, 0x3F, and so
// on.
std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

TEST_F(ConnTest, CachedGetWifiCfgReturnsItsOwnAreaWithoutARequest) {
  sim::SimConfig cfg;
  // After LoadCfgImage the cache holds the WifiCfg area. A cached get then has to copy that area
  // without sending any command.
  cfg.blockLength = 5216;  // the layout that carries WifiCfg
  StartDevice(cfg);
  const auto wifi = Pattern(rec::Info(RecordId::WifiCfg).size, 0x31);
  ASSERT_TRUE(Dev().PatchImage(rec::ImageOffset(RecordId::WifiCfg), wifi));
  auto conn = Connect();
  CfgImageCopy target;
  ASSERT_TRUE(conn->LoadCfgImage(target));

  const std::size_t before = CommandsSeen();
  std::vector<uint8_t> buf(wifi.size());
  ASSERT_TRUE(conn->GetRecord(RecordId::WifiCfg, buf, 0, true));
  EXPECT_EQ(buf, wifi);
  EXPECT_EQ(CommandsSeen(), before);
}

// On four channels, channel 2 is read and cached, then written back with its first word zeroed and
// a new frame rate.
TEST_F(ConnTest, PerChannelSetCarriesTheChannelWhateverTheRecordSays) {
  sim::SimConfig cfg;
  cfg.channels = 4;
  StartDevice(cfg);
  auto conn = Connect();
  std::vector<uint8_t> video(rec::Info(RecordId::VideoCfg).size);
  ASSERT_TRUE(conn->GetRecord(RecordId::VideoCfg, video, 2, false));
  EXPECT_EQ(video, DevRecord(RecordId::VideoCfg, 2));
  EXPECT_EQ(ConnRecord(*conn, RecordId::VideoCfg, 2), video);

  std::fill_n(video.begin(), 4, 0);       // first word 0
  video[rec::VideoCfg::kFrameRate] = 12;  // a change the device keeps
  ASSERT_TRUE(conn->SetRecord(RecordId::VideoCfg, video, 2));
  const auto sets = Dev().Observations().sets;
  ASSERT_EQ(sets.size(), 1u);
  // The device stores the channel (2) in the first word itself and echoes the stored record. That
  // echo replaces both the caller's buffer and the cache.
  EXPECT_EQ(sets[0].code, 1037u);
  EXPECT_EQ(sets[0].channel, 2);
  EXPECT_TRUE(sets[0].accepted);
  const auto held = DevRecord(RecordId::VideoCfg, 2);
  EXPECT_EQ(held[0], 2);
  EXPECT_EQ(held[rec::VideoCfg::kFrameRate], 12);
  EXPECT_EQ(video, held);  // the echo
  EXPECT_EQ(ConnRecord(*conn, RecordId::VideoCfg, 2), held);
  // Channels the image has no slot for, and those the device said it does not have, go
  // nowhere.
  const std::size_t commandsBefore = CommandsSeen();
  for (RecordId id : {RecordId::VideoCfg, RecordId::AudioCfg, RecordId::MDCfg,
                      RecordId::HideAreaCfg, RecordId::RecCfg}) {
    std::vector<uint8_t> buf(rec::Info(id).size);
    // Channels -1 and 4 to 64 are out of range on a four-channel device, so get and set both fail
    // without sending anything.
    for (int chl : {-1, 4, 5, 31, 64}) {
      EXPECT_FALSE(conn->GetRecord(id, buf, chl, false)) << int(id) << " chl " << chl;
      EXPECT_FALSE(conn->SetRecord(id, buf, chl)) << int(id) << " chl " << chl;
    }
  }
  EXPECT_EQ(CommandsSeen(), commandsBefore);
  EXPECT_EQ(Dev().Observations().sets.size(), 1u);
  EXPECT_TRUE(conn->GetRecord(RecordId::VideoCfg, video, 3, false));  // the last one it has
}

// A zero user count makes the device refuse the table. SetRecord returns false but still copies
// the device's echo into the buffer and the cache.
TEST_F(ConnTest, SetRefusedByTheDeviceLeavesItsEchoAndReturnsFalse) {
  auto conn = Connect();
  const auto held = DevRecord(RecordId::UserCfg);
  // A user table without users: the device refuses it and echoes what it holds.
  std::vector<uint8_t> buf = Pattern(rec::Info(RecordId::UserCfg).size, 0x40);
  std::fill_n(buf.begin() + rec::UserCfg::kCount, 4, 0);
  EXPECT_FALSE(conn->SetRecord(RecordId::UserCfg, buf, 0));
  ASSERT_EQ(Dev().Observations().sets.size(), 1u);
  EXPECT_FALSE(Dev().Observations().sets[0].accepted);
  EXPECT_EQ(buf, held);
  EXPECT_EQ(ConnRecord(*conn, RecordId::UserCfg), held);
}

TEST_F(ConnTest, ConfigBlockOfEachLengthLandsInTargetAndCache) {
  struct Case {
    uint32_t length;
    int channels;
    int blockChannels;
    bool carriesSmtp;
  };
  // The three block lengths carry one channel, four channels, and one channel plus SMTPCfg. The
  // target is prefilled with a 0x5A pattern so that areas left alone can be recognised.
  for (const Case c : {Case{3048, 1, 1, false}, Case{4140, 4, 4, false}, Case{5216, 1, 1, true}}) {
    SCOPED_TRACE(c.length);
    sim::SimConfig cfg;
    cfg.channels = c.channels;
    cfg.blockLength = c.length;
    StartDevice(cfg);
    ASSERT_TRUE(Dev().PatchImage(rec::ImageOffset(RecordId::NetCfg), Pattern(372, 3)));
    auto conn = Connect();

    CfgImageCopy target;
    const std::vector<uint8_t> before = Pattern(kCfgImageSize, 0x5A);
    target.Assign(before);
    ASSERT_TRUE(conn->LoadCfgImage(target));
    std::vector<uint8_t> got(kCfgImageSize), cached(kCfgImageSize);
    target.Read(0, got);
    conn->CfgImage().Read(0, cached);
    // After the load, the target and the cache must hold the same bytes.
    EXPECT_EQ(got, cached);

    auto area = [&](RecordId id, int chl = 0) {
      const auto at = got.begin() + static_cast<std::ptrdiff_t>(rec::ImageOffset(id, chl));
      return std::vector<uint8_t>(at, at + static_cast<std::ptrdiff_t>(rec::Info(id).size));
    };
    auto old = [&](RecordId id, int chl = 0) {
      const auto at = before.begin() + static_cast<std::ptrdiff_t>(rec::ImageOffset(id, chl));
      return std::vector<uint8_t>(at, at + static_cast<std::ptrdiff_t>(rec::Info(id).size));
    };
    EXPECT_EQ(area(RecordId::NetCfg), DevRecord(RecordId::NetCfg));
    EXPECT_EQ(area(RecordId::AlmCfg), DevRecord(RecordId::AlmCfg));
    for (int ch = 0; ch < c.blockChannels; ++ch) {
      EXPECT_EQ(area(RecordId::VideoCfg, ch), DevRecord(RecordId::VideoCfg, ch)) << ch;
      EXPECT_EQ(area(RecordId::HideAreaCfg, ch), DevRecord(RecordId::HideAreaCfg, ch)) << ch;
    }
    // Slots and records the block does not carry keep the target's bytes.
    EXPECT_EQ(area(RecordId::VideoCfg, c.blockChannels), old(RecordId::VideoCfg, c.blockChannels));
    EXPECT_EQ(area(RecordId::SMTPCfg),
              c.carriesSmtp ? DevRecord(RecordId::SMTPCfg) : old(RecordId::SMTPCfg));
  }
}

TEST_F(ConnTest, TruncatedConfigBlockChangesNeitherImage) {
  sim::SimConfig cfg;
  cfg.blockLength = 3048;
  StartDevice(cfg);
  sim::SimFaults faults;
  // With a truncated block LoadCfgImage fails, and neither the target nor the cache may change.
  faults.truncateConfigBlock = true;
  Dev().SetFaults(faults);
  auto conn = Connect();
  std::vector<uint8_t> cachedBefore(kCfgImageSize), cachedAfter(kCfgImageSize);
  conn->CfgImage().Read(0, cachedBefore);

  CfgImageCopy target;
  const std::vector<uint8_t> before = Pattern(kCfgImageSize, 0x11);
  target.Assign(before);
  EXPECT_FALSE(conn->LoadCfgImage(target));
  std::vector<uint8_t> after(kCfgImageSize);
  target.Read(0, after);
  EXPECT_EQ(after, before);
  conn->CfgImage().Read(0, cachedAfter);
  EXPECT_EQ(cachedAfter, cachedBefore);
}

TEST_F(ConnTest, DeviceTimeRoundTripsInWholeSeconds) {
  auto conn = Connect();
  // 2021-06-15 10:20:30.75 local: the fraction of a second is cut off.
  const double t = SecondsToDateTime(1623752430) + 0.75 / 86400.0;
  ASSERT_TRUE(conn->SetDevTime(t));
  const auto sets = Dev().Observations().timeSets;
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0], 1623752430);
  const double back = conn->GetDevTime();
  EXPECT_GE(DateTimeToSeconds(back), 1623752430);
  // The device's clock keeps running, so the read-back time may be up to 5 s later than the one
  // set.
  EXPECT_LE(DateTimeToSeconds(back), 1623752430 + 5);
}

TEST_F(ConnTest, ControlCommandsReachTheDeviceAsSent) {
  sim::SimConfig cfg;
  cfg.channels = 2;
  StartDevice(cfg);
  auto conn = Connect();

  ASSERT_TRUE(conn->PTZControl(21, 7, 40, 12));
  std::vector<uint8_t> serial(SerialPacketLayout::kMaxData);
  // The serial payload fills the packet's maximum data size with bytes counting up from 0x80.
  for (std::size_t i = 0; i < serial.size(); ++i) serial[i] = static_cast<uint8_t>(0x80 + i);
  auto packet = BuildSerialPacket(serial);
  ASSERT_TRUE(conn->SendPacket(*packet));
  ASSERT_TRUE(conn->SetColors(1, 10, 20, 30, 40));
  ASSERT_TRUE(conn->ClearAlarm(1));
  ASSERT_TRUE(conn->DelFile("/mnt/rec/20210615/ch1.264"));
  // The test waits up to 2 s until the device has logged the PTZ, serial and colour commands
  // before it inspects them.
  ASSERT_TRUE(Dev().WaitFor(
      [](const sim::SimObservations& o) {
        return !o.ptz.empty() && !o.lastSerial.empty() && !o.colours.empty();
      },
      2s));

  const sim::SimObservations o = Dev().Observations();
  EXPECT_EQ(o.ptz[0].command, 21u);
  EXPECT_EQ(o.ptz[0].address, 7u);
  EXPECT_EQ(o.ptz[0].speed, 40u);
  EXPECT_EQ(o.ptz[0].preset, 12u);
  EXPECT_EQ(o.lastSerial, serial);
  EXPECT_EQ(o.colours[0].channel, 1);
  EXPECT_EQ(o.colours[0].saturation, 40);
  EXPECT_TRUE(o.colours[0].accepted);
  EXPECT_EQ(o.clearedAlarms, std::vector<int>{1});
  EXPECT_EQ(o.deletedFiles, std::vector<std::string>{"/mnt/rec/20210615/ch1.264"});
  EXPECT_EQ(o.badSessions, 0);

  // The colours sent are in the cache at once.
  uint8_t b = 0, c = 0, h = 0, s = 0;
  ASSERT_TRUE(conn->GetColors(1, &b, &c, &h, &s));
  EXPECT_EQ((std::vector<int>{b, c, h, s}), (std::vector<int>{10, 20, 30, 40}));
  // Channel 64 is out of range, so GetColors fails.
  EXPECT_FALSE(conn->GetColors(64, &b, &c, &h, &s));

  ASSERT_TRUE(conn->SetDevDefault());
  ASSERT_TRUE(conn->SetDevReboot());
  // Restoring the defaults and the reboot must each be seen exactly once.
  EXPECT_TRUE(Dev().WaitFor(
      [](const sim::SimObservations& x) { return x.defaultsRestored == 1 && x.reboots == 1; }, 2s));
}

}  // namespace
}  // namespace kw::fama::test
