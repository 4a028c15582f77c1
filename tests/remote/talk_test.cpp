// Talk end to end: sound from an ALSA capture source the test fills (see
// support/capture_source.h) through the C interface to the simulated family-A device on
// 127.0.0.1, over TCP and over UDP.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fama/records/audio_cfg.h"
#include "fama/records/catalogue.h"
#include "kwsdk/kwsdk.h"
#include "remote/talk_handles.h"
#include "sim_device.h"
#include "stream/le_bytes.h"
#include "support/capture_source.h"
#include "support/wait_util.h"

namespace kw::remote {
namespace {

using namespace std::chrono_literals;
using test::CaptureSource;
constexpr std::size_t kBlock = media::TWaveIn::kBlockBytes;

// A simulated device whose channel-0 sound is 8000 Hz mono with 0 bits per sample.
std::unique_ptr<sim::SimDevice> StartDevice() {
  auto d = std::make_unique<sim::SimDevice>(sim::SimConfig{});
  if (!d->Start()) return nullptr;
  std::array<uint8_t, 20> audio{};  // channels .. bits per sample
  stream::StoreU32(audio, rec::AudioCfg::kChannels - 12, 1);
  stream::StoreU32(audio, rec::AudioCfg::kSampleRate - 12, 8000);
  stream::StoreU32(audio, rec::AudioCfg::kAvgBytesPerSec - 12, 8000);
  stream::StoreU32(audio, rec::AudioCfg::kBlockAlign - 12, 1);
  stream::StoreU32(audio, rec::AudioCfg::kBitsPerSample - 12, 0);
  d->PatchImage(rec::ImageOffset(rec::RecordId::AudioCfg, 0) + rec::AudioCfg::kChannels, audio);
  return d;
}

// A family-A play object connected to the device; 0 when the connect failed.
int ConnectPlay(const sim::SimDevice& d, const char* devIp = "127.0.0.1") {
  int h = 0;
  if (!KwNet_Init(&h, 11, 0)) return 0;
  if (!KwNet_Connect(h, "admin", "admin", "127.0.0.1", devIp, d.Port(), 3000)) {
    KwNet_Free(h);
    return 0;
  }
  return h;
}

class Talk : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(source_.Ready());
    ASSERT_EQ(Kw_SetAudioDevice(nullptr, CaptureSource::kDevice), 1);
    device_ = StartDevice();
    ASSERT_TRUE(device_);
    play_ = ConnectPlay(*device_);
    ASSERT_NE(play_, 0);
    ASSERT_EQ(KwNet_InitTalk(&talk_), 1);
    ASSERT_GT(talk_, 0);
  }
  void TearDown() override {
    // A capture may be waiting in its read: the filler lets the free go through.
    if (talk_) {
      EXPECT_TRUE(source_.StopWhileFeeding([this] { KwNet_FreeTalk(talk_); }));
    }
    if (play_) KwNet_Free(play_);
    device_->Stop();
    Kw_SetAudioDevice(nullptr, "");
  }

  std::shared_ptr<TTalk> Object() const { return TalkHandles().Find(talk_); }
  bool WaitPackets(const sim::SimDevice& d, std::size_t n) const {
    return d.WaitFor([n](const sim::SimObservations& o) { return o.talkPackets.size() >= n; }, 10s);
  }

  CaptureSource source_;
  std::unique_ptr<sim::SimDevice> device_;
  int play_ = 0;
  int talk_ = 0;
};

class TalkMode : public Talk, public testing::WithParamInterface<int> {};

// Every captured byte arrives, in 4096-byte packets (4128 bytes each, one datagram each
// over UDP) that carry the device's address text and data port; the capture runs at 16
// bits although the device's record says 0. Talk with no play object stops capture and
// keeps the socket; freeing the talk object closes it.
TEST_P(TalkMode, SendsEveryCapturedByteToTheDevice) {
  const int mode = GetParam();
  const bool udp = mode == kTalkModeUdp;
  const auto sound = CaptureSource::Sound(6 * kBlock, mode + 5);
  ASSERT_TRUE(source_.Feed(sound));
  ASSERT_EQ(KwNet_SetTalk(talk_, play_, mode), 1) << Object()->CaptureStatus();
  EXPECT_EQ(Object()->CaptureFormat().bitsPerSample, 16);
  EXPECT_TRUE(source_.CapturedAt(8000, 1, 16));
  ASSERT_TRUE(WaitPackets(*device_, 6));

  // The FIFO is empty now: the capture waits in its read and nothing more goes out.
  const sim::SimObservations o = device_->Observations();
  EXPECT_TRUE(test::SameBytes(o.talkPcm, sound));
  ASSERT_EQ(o.talkPackets.size(), 6u);
  for (const sim::TalkPacketObservation& p : o.talkPackets) {
    EXPECT_EQ(p.udp, udp);
    EXPECT_EQ(p.devIp, "127.0.0.1");
    EXPECT_EQ(p.dataPort, static_cast<uint32_t>(device_->Port()));
    EXPECT_EQ(p.sound, kBlock);
    EXPECT_EQ(p.size, kBlock + 32);
  }
  EXPECT_EQ(o.badTalkPackets, 0);
  EXPECT_EQ(o.talkConnectionsNow, udp ? 0 : 1);
  // The sender counts a packet after the send returned, maybe after the device got it.
  EXPECT_TRUE(test::WaitUntil([&] { return Object()->Stats().packets >= 6; }));
  const TalkStats st = Object()->Stats();
  EXPECT_EQ(st.packets, 6u);
  EXPECT_EQ(st.bytes, 6 * kBlock);
  EXPECT_EQ(st.dropped, 0u);

  bool stopped = false;
  ASSERT_TRUE(source_.StopWhileFeeding([&] { stopped = KwNet_SetTalk(talk_, 0, mode) == 1; }));
  EXPECT_TRUE(stopped);
  const std::shared_ptr<TTalk> t = Object();
  EXPECT_FALSE(t->Capturing());
  EXPECT_EQ(t->TcpConnected(), !udp);
  EXPECT_EQ(t->UdpActive(), udp);
  EXPECT_EQ(device_->Observations().talkConnectionsNow, udp ? 0 : 1);

  EXPECT_EQ(KwNet_FreeTalk(talk_), 1);
  EXPECT_FALSE(t->TcpConnected());
  EXPECT_FALSE(t->UdpActive());
  EXPECT_TRUE(device_->WaitFor(
      [](const sim::SimObservations& ob) { return ob.talkConnectionsNow == 0; }, 10s));
  // The handle is dead from here on.
  EXPECT_EQ(KwNet_SetTalk(talk_, play_, mode), 0);
  EXPECT_EQ(KwNet_FreeTalk(talk_), 0);
  talk_ = 0;
}

INSTANTIATE_TEST_SUITE_P(Modes, TalkMode, testing::Values(1, kTalkModeUdp),
                         [](const testing::TestParamInfo<int>& i) {
                           return std::string(i.param == kTalkModeUdp ? "Udp" : "Tcp");
                         });

struct RefusedCase {
  std::string name;
  int mode;
  // Makes the play handle talk is pointed at (the fixture's connected one is given).
  std::function<int(int connected, const sim::SimDevice& device,
                    std::unique_ptr<sim::SimDevice>& other)>
      play;
  std::optional<TalkError> error;  // nothing: refused before the talk object is asked
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class TalkRefused : public Talk, public testing::WithParamInterface<RefusedCase> {};

// A target talk cannot serve gives 0 and leaves talk silent.
TEST_P(TalkRefused, GivesZeroAndStaysSilent) {
  const RefusedCase& c = GetParam();
  std::unique_ptr<sim::SimDevice> other;
  const int play = c.play(play_, *device_, other);
  EXPECT_EQ(KwNet_SetTalk(talk_, play, c.mode), 0);
  const std::shared_ptr<TTalk> t = Object();
  EXPECT_FALSE(t->Capturing());
  if (c.error) {
    EXPECT_EQ(t->LastError(), *c.error);
  }
  EXPECT_EQ(device_->Observations().talkPackets.size(), 0u);
  if (play != play_) KwNet_Free(play);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TalkRefused,
    testing::Values(RefusedCase{"FamilyB", 1,
                                [](int, const auto&, auto&) {
                                  int h = 0;
                                  KwNet_Init(&h, 12, 0);
                                  return h;
                                },
                                TalkError::FamilyB},
                    RefusedCase{"MissingCaptureDevice", 1,
                                [](int connected, const auto&, auto&) {
                                  Kw_SetAudioDevice(nullptr, CaptureSource::kMissingDevice);
                                  return connected;
                                },
                                TalkError::NoCapture},
                    RefusedCase{"MissingCaptureDeviceUdp", kTalkModeUdp,
                                [](int connected, const auto&, auto&) {
                                  Kw_SetAudioDevice(nullptr, CaptureSource::kMissingDevice);
                                  return connected;
                                },
                                TalkError::NoCapture},
                    RefusedCase{"DataPortClosed", 1,
                                [](int, const auto&, std::unique_ptr<sim::SimDevice>& other) {
                                  other = StartDevice();
                                  const int h = other ? ConnectPlay(*other) : 0;
                                  if (other) other->Stop();
                                  return h;
                                },
                                TalkError::ConnectFailed},
                    RefusedCase{"LongDeviceAddress", kTalkModeUdp,
                                [](int, const sim::SimDevice& device, auto&) {
                                  // 20 bytes: with its NUL it does not fit the packet's field.
                                  return ConnectPlay(device, "device-20-chars-long");
                                },
                                TalkError::BadAddress},
                    RefusedCase{"StalePlayHandle", 1,
                                [](int, const auto&, auto&) {
                                  int h = 0;
                                  KwNet_Init(&h, 11, 0);
                                  KwNet_Free(h);
                                  return h;
                                },
                                std::nullopt}),
    [](const testing::TestParamInfo<RefusedCase>& i) { return i.param.name; });

TEST_F(Talk, StaleOrMissingTalkHandlesGiveZero) {
  int freed = 0;
  ASSERT_EQ(KwNet_InitTalk(&freed), 1);
  ASSERT_EQ(KwNet_FreeTalk(freed), 1);
  EXPECT_NE(freed, talk_);
  for (int h : {0, -1, freed, talk_ + 0x10000}) {
    EXPECT_EQ(KwNet_SetTalk(h, play_, 1), 0) << h;
    EXPECT_EQ(KwNet_SetTalk(h, 0, 1), 0) << h;
    EXPECT_EQ(KwNet_FreeTalk(h), 0) << h;
  }
  EXPECT_EQ(KwNet_InitTalk(nullptr), 0);
  EXPECT_FALSE(Object()->Capturing());
}

// Pointed at another device while connected, talk closes the first connection and
// sends to the second; the play object may be freed meanwhile: talk keeps what it needs.
TEST_F(Talk, MovesToANewTargetAndOutlivesThePlayObject) {
  std::unique_ptr<sim::SimDevice> second = StartDevice();
  ASSERT_TRUE(second);
  int play2 = ConnectPlay(*second);
  ASSERT_NE(play2, 0);
  ASSERT_TRUE(source_.Feed(CaptureSource::Sound(2 * kBlock)));
  ASSERT_EQ(KwNet_SetTalk(talk_, play_, 1), 1);
  ASSERT_TRUE(WaitPackets(*device_, 2));

  bool moved = false;
  ASSERT_TRUE(source_.StopWhileFeeding([&] { moved = KwNet_SetTalk(talk_, play2, 1) == 1; }));
  ASSERT_TRUE(moved);
  EXPECT_TRUE(device_->WaitFor(
      [](const sim::SimObservations& o) { return o.talkConnectionsNow == 0; }, 10s));
  // Filler read before the move took effect may have gone to the first device; nothing
  // goes there after it.
  const std::size_t firstGot = device_->Observations().talkPackets.size();
  ASSERT_EQ(KwNet_Free(play2), 1);
  const std::size_t before = second->Observations().talkPackets.size();
  ASSERT_TRUE(source_.Feed(CaptureSource::Sound(3 * kBlock, 9)));
  ASSERT_TRUE(WaitPackets(*second, before + 3));
  const sim::SimObservations o = second->Observations();
  EXPECT_EQ(o.talkConnectionsNow, 1);
  EXPECT_EQ(o.badTalkPackets, 0);
  for (const sim::TalkPacketObservation& p : o.talkPackets) {
    EXPECT_FALSE(p.udp);
    EXPECT_EQ(p.dataPort, static_cast<uint32_t>(second->Port()));
  }
  EXPECT_EQ(device_->Observations().talkPackets.size(), firstGot);
  EXPECT_TRUE(source_.StopWhileFeeding([this] { KwNet_FreeTalk(talk_); }));
  talk_ = 0;
  EXPECT_TRUE(second->WaitFor(
      [](const sim::SimObservations& ob) { return ob.talkConnectionsNow == 0; }, 10s));
}

// A connection the device closed is noticed: the send that fails closes the socket and
// later blocks are dropped; the next SetTalk for the same device connects anew.
TEST_F(Talk, ReconnectsAfterTheDeviceClosedTheConnection) {
  ASSERT_TRUE(source_.Feed(CaptureSource::Sound(kBlock)));
  ASSERT_EQ(KwNet_SetTalk(talk_, play_, 1), 1);
  ASSERT_TRUE(WaitPackets(*device_, 1));
  device_->DropConnections();
  ASSERT_TRUE(device_->WaitFor(
      [](const sim::SimObservations& o) { return o.talkConnectionsNow == 0; }, 10s));
  const std::shared_ptr<TTalk> t = Object();
  ASSERT_TRUE(test::WaitUntil([&] {
    const uint64_t blocks = t->Stats().blocks;
    if (!source_.Feed(CaptureSource::Sound(kBlock, 3))) return false;
    test::WaitUntil([&] { return t->Stats().blocks > blocks; });
    return !t->TcpConnected();
  }));
  EXPECT_GE(t->Stats().dropped, 1u);
  const uint64_t sentBefore = t->Stats().packets;

  bool again = false;
  ASSERT_TRUE(source_.StopWhileFeeding([&] { again = KwNet_SetTalk(talk_, play_, 1) == 1; }));
  ASSERT_TRUE(again);
  EXPECT_TRUE(t->TcpConnected());
  ASSERT_TRUE(source_.Feed(CaptureSource::Sound(kBlock, 4)));
  EXPECT_TRUE(test::WaitUntil([&] { return t->Stats().packets > sentBefore; }));
  EXPECT_TRUE(device_->WaitFor(
      [](const sim::SimObservations& o) {
        return o.talkConnectionsTotal == 2 && o.talkConnectionsNow == 1;
      },
      10s));
}

}  // namespace
}  // namespace kw::remote
