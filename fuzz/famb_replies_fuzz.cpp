// What a family-B device sends back, from anywhere: the parameter connection's replies
// read by the configuration read sequence over a real loopback connection, and the
// single-read answers and notifications of the device port. Nothing may be read past
// its area, no reply may hold the reader up once the device has closed, and the
// parsers must take any bytes.
//
// Input: the bytes the device sends on the parameter connection, then closes; the same
// bytes are also handed to the single-read parsers.
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "famb/c2_alarm_codes.h"
#include "famb/c2_payloads.h"
#include "famb/param_link.h"
#include "fuzz_ops.h"
#include "loopback_peer.h"

namespace {

using kw::famb::ParamCommand;

// The configuration blocks' commands and sizes, in the order the session reads them.
constexpr std::array<std::pair<ParamCommand, std::size_t>, 12> kReads = {{
    {ParamCommand::Net, 376},
    {ParamCommand::Pppoe, 132},
    {ParamCommand::Users, 840},
    {ParamCommand::Encode, 120},
    {ParamCommand::Osd, 160},
    {ParamCommand::Colour, 4},
    {ParamCommand::AudioIn, 16},
    {ParamCommand::Motion, 464},
    {ParamCommand::Mask, 12},
    {ParamCommand::Serial, 16},
    {ParamCommand::AlarmIn, 900},
    {ParamCommand::Extra, 72},
}};

void ParseSingleReads(std::span<const uint8_t> in) {
  (void)kw::famb::ParseAlarmNotification(in);
  (void)kw::famb::LoginAnswer::Session(in);
  (void)kw::famb::TC2Head::Parse(in);
  (void)kw::famb::StreamInfo::Parse(in);
  (void)kw::famb::TC2Time::Parse(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kw::fuzz::LoopbackListener listener;
  const std::span<const uint8_t> in(data, std::min<size_t>(size, 64 * 1024));
  ParseSingleReads(in);

  std::thread device([&] {
    const int fd = listener.Accept();
    if (fd < 0) return;
    std::size_t at = 0;
    while (at < in.size()) {
      const ssize_t n = ::send(fd, in.data() + at, in.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // Read the requests until the client is done, so it never meets a reset mid-send.
    char drain[4096];
    while (::recv(fd, drain, sizeof drain, 0) > 0) {
    }
    kw::fuzz::ResetPeer(fd);
  });
  {
    kw::famb::ParamLink link({"127.0.0.1", static_cast<uint16_t>(listener.Port() - 1), "admin", ""},
                             nullptr);
    kw::fuzz::Check(link.Open());
    for (const auto& [command, blockSize] : kReads) {
      std::vector<uint8_t> block(blockSize + 8, 0xEE);  // 8 guard bytes
      const auto r = link.Read(command, std::span(block).first(blockSize));
      if (!r) break;
      kw::fuzz::Check(r->filled <= blockSize);
      for (std::size_t i = blockSize; i < block.size(); ++i) kw::fuzz::Check(block[i] == 0xEE);
    }
  }
  device.join();
  return 0;
}
