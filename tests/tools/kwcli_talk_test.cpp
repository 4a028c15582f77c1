// kwcli talk run as a child process against the simulated device on loopback, its sound
// from an ALSA capture source the test fills (support/capture_source.h).
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "kwcli_fixture.h"
#include "support/capture_source.h"
#include "support/wait_util.h"

namespace kw::test {
namespace {

using namespace std::chrono_literals;

using KwcliTalkTest = KwcliTest;

TEST_F(KwcliTalkTest, SendsTheCapturedSoundAndCountsIt) {
  for (const bool udp : {false, true}) {
    SCOPED_TRACE(udp ? "UDP" : "TCP");
    CaptureSource source(true);
    ASSERT_TRUE(source.Ready());
    const auto sound = CaptureSource::Sound(5 * 4096, udp ? 2 : 1);
    ASSERT_TRUE(source.Feed(sound));
    const std::size_t before = device_->Observations().talkPcm.size();
    std::vector<std::string> argv{KWCLI_PATH, "talk",   "--seconds",
                                  "1",        "--port", std::to_string(device_->Port())};
    if (udp) argv.push_back("--udp");
    ChildProcess talk(argv, dir_ + "talk.log");
    // The five blocks go out, then the capture waits for more; after its second kwcli
    // stops talking, which the filler lets through.
    ASSERT_TRUE(WaitUntil([&] { return talk.Output().find("[ 1s]") != std::string::npos; }, 30s))
        << talk.Output();
    ASSERT_TRUE(source.StopWhileFeeding([&] { talk.Wait(30s); }));
    const std::string out = talk.Output();
    EXPECT_EQ(talk.ExitCode(), 0) << out;
    EXPECT_NE(out.find(udp ? "over UDP" : "over TCP"), std::string::npos) << out;
    EXPECT_NE(out.find("[ 1s] 5 packets, 20480 bytes of sound sent"), std::string::npos) << out;
    // The total it prints is what the device gets (filler read before the stop included).
    const std::size_t at = out.find("sent ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::size_t packets = std::stoul(out.substr(at + 5));
    ASSERT_GE(packets, 5u) << out;
    EXPECT_NE(out.find("sent " + std::to_string(packets) + " packets, " +
                       std::to_string(packets * 4096) + " bytes of sound"),
              std::string::npos)
        << out;
    EXPECT_TRUE(device_->WaitFor(
        [&](const sim::SimObservations& o) { return o.talkPcm.size() - before == packets * 4096; },
        10s));
    const auto got = device_->Observations().talkPcm;
    ASSERT_GE(got.size(), before + sound.size());
    EXPECT_TRUE(SameBytes(std::span(got).subspan(before, sound.size()), sound));
  }
}

TEST_F(KwcliTalkTest, AMissingCaptureDeviceIsAClearError) {
  CaptureSource source(false);  // ALSA knows no "default" device
  ChildProcess talk(
      {KWCLI_PATH, "talk", "--seconds", "1", "--port", std::to_string(device_->Port())},
      dir_ + "talk.log");
  ASSERT_TRUE(talk.Wait(30s));
  EXPECT_EQ(talk.ExitCode(), 1);
  EXPECT_NE(talk.Output().find("kwcli: no sound to send: closed: cannot open capture device "
                               "\"default\""),
            std::string::npos)
      << talk.Output();
  EXPECT_TRUE(device_->Observations().talkPackets.empty());
}

}  // namespace
}  // namespace kw::test
