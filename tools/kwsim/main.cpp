// kwsim: a simulated family-A device on a local port, until SIGINT or SIGTERM.
#include <signal.h>

extern "C" {
#include <libavutil/log.h>
}

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "sim_device.h"
#include "sim_fault_flags.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: kwsim [--port N] [--bind ADDR] [--clip FILE] [--seed FILE.json]\n"
               "             [--channels N] [--type 11|13|14] [--block 3048|4140|5216]\n"
               "             [--codec mpeg4|mjpeg|h264] [--size WxH] [--fps N]\n"
               "             [--sub-clip FILE] [--sub-codec mpeg4|mjpeg|h264] [--sub-size WxH]\n"
               "             [--sub-kbps N] [--user U --password P] [--max-connections N]\n"
               "             [fault options]\n"
               "The sub-stream (default H.264 704x576 at 1024 kbit/s) goes to the channels of\n"
               "the sub mask of a play; a channel in both masks gets it, not the main stream.\n"
               "Fault options (on from the start):\n%s",
               kw::sim::FaultOptionsUsage().c_str());
}

bool ToInt(std::string_view s, int& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "WxH" into the format's picture size.
bool ParseSize(std::string_view s, kw::sim::VideoFormat& f) {
  int w = 0, h = 0;
  const auto x = s.find('x');
  if (x == s.npos || !ToInt(s.substr(0, x), w) || !ToInt(s.substr(x + 1), h)) return false;
  f.width = w;
  f.height = h;
  return true;
}

bool ParseCodec(std::string_view c, kw::sim::VideoFormat& f) {
  using kw::sim::VideoCodec;
  if (c == "mpeg4")
    f.codec = VideoCodec::Mpeg4;
  else if (c == "mjpeg")
    f.codec = VideoCodec::Mjpeg;
  else if (c == "h264")
    f.codec = VideoCodec::H264;
  else
    return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kw::sim::SimConfig cfg;
  kw::sim::SimFaults faults;
  std::string user, password;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto needInt = [&](int& out, int lo, int hi) {
      if (!v || !ToInt(v, out) || out < lo || out > hi) {
        std::fprintf(stderr, "kwsim: %s needs a number from %d to %d\n", argv[i], lo, hi);
        return false;
      }
      ++i;
      return true;
    };
    int n = 0;
    std::string error;
    if (const int used = kw::sim::ParseFaultOption(a, v, faults, error); used != 0) {
      if (used < 0) {
        std::fprintf(stderr, "kwsim: %s\n", error.c_str());
        return 2;
      }
      i += used - 1;
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--port") {
      if (!needInt(n, 0, 65535)) return 2;
      cfg.port = static_cast<uint16_t>(n);
    } else if (a == "--channels") {
      if (!needInt(cfg.channels, 1, 64)) return 2;
    } else if (a == "--type") {
      if (!needInt(cfg.deviceType, 11, 14)) return 2;
    } else if (a == "--block") {
      if (!needInt(n, 3048, 5216)) return 2;
      cfg.blockLength = static_cast<uint32_t>(n);
    } else if (a == "--max-connections") {
      if (!needInt(cfg.maxConnections, 1, 4096)) return 2;
    } else if (a == "--fps") {
      if (!needInt(cfg.pattern.fps, 1, 60)) return 2;
      cfg.pattern.gop = cfg.pattern.fps;
    } else if (v && (a == "--size" || a == "--sub-size")) {
      if (!ParseSize(v, a == "--size" ? cfg.pattern : cfg.subPattern)) {
        std::fprintf(stderr, "kwsim: %s needs WxH\n", argv[i]);
        return 2;
      }
      ++i;
    } else if (v && (a == "--codec" || a == "--sub-codec")) {
      if (!ParseCodec(v, a == "--codec" ? cfg.pattern : cfg.subPattern)) {
        std::fprintf(stderr, "kwsim: unknown codec %s\n", v);
        return 2;
      }
      ++i;
    } else if (a == "--sub-kbps") {
      if (!needInt(cfg.subBitRateKbps, 16, 100000)) return 2;
    } else if (v && a == "--sub-clip") {
      cfg.subClipPath = argv[++i];
    } else if (v && a == "--bind") {
      cfg.bindAddress = argv[++i];
    } else if (v && a == "--clip") {
      cfg.clipPath = argv[++i];
    } else if (v && a == "--seed") {
      cfg.seedJsonPath = argv[++i];
    } else if (v && a == "--user") {
      user = argv[++i];
    } else if (v && a == "--password") {
      password = argv[++i];
    } else {
      std::fprintf(stderr, "kwsim: unknown or incomplete option %s\n", argv[i]);
      Usage();
      return 2;
    }
  }
  if (!user.empty()) {
    // The given account replaces the built-in administrator; the others stay.
    cfg.users = {{user, password, 3}, {"operator", "operator", 2}, {"guest", "guest", 1}};
  }

  // Block the signals before any thread starts so that only sigwait receives them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  av_log_set_level(AV_LOG_ERROR);
  kw::sim::SimDevice device(cfg);
  if (!device.Start()) {
    std::fprintf(stderr, "kwsim: %s\n", device.LastError().c_str());
    return 1;
  }
  device.SetFaults(faults);
  std::printf("kwsim listening on %s port %d\n", cfg.bindAddress.c_str(), device.Port());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  device.Stop();
  std::printf("kwsim stopped\n");
  return 0;
}
