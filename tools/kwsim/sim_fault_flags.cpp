#include "sim_fault_flags.h"

#include <algorithm>
#include <charconv>

namespace kw::sim {
namespace {

struct FaultOption {
  const char* name;
  const char* help;
  int lo, hi;  // the number's range; hi 0: the option takes no number
  void (*set)(SimFaults&, int);
};

constexpr FaultOption kOptions[] = {
    {"--refuse-login", "every login refused", 0, 0,
     [](SimFaults& f, int) { f.refuseLogin = true; }},
    {"--stall", "connections accepted and read, never answered", 0, 0,
     [](SimFaults& f, int) { f.stall = true; }},
    {"--drop-after", "a connection closed after N units sent to it", 1, 1000000,
     [](SimFaults& f, int n) { f.dropAfterUnits = n; }},
    {"--truncate-config", "the configuration block stops halfway", 0, 0,
     [](SimFaults& f, int) { f.truncateConfigBlock = true; }},
    {"--garbage-units", "N units with an unknown marker on the streams", 1, 1000000,
     [](SimFaults& f, int n) { f.unknownMarkerUnits = n; }},
    {"--oversized-units", "N video units longer than a client buffers", 1, 1000000,
     [](SimFaults& f, int n) { f.oversizedUnits = n; }},
    {"--oversized-length", "their body length (default 600000)", 16, 16 << 20,
     [](SimFaults& f, int n) { f.oversizedLength = static_cast<uint32_t>(n); }},
    {"--reset-mid-frame", "N stream connections reset halfway through a video frame", 1, 1000000,
     [](SimFaults& f, int n) { f.resetMidFrame = n; }},
    {"--stop-keepalive", "no heartbeats and no keep-alives", 0, 0,
     [](SimFaults& f, int) { f.stopKeepAlive = true; }},
    {"--stop-frames", "playing streams send no frames", 0, 0,
     [](SimFaults& f, int) { f.stopFrames = true; }},
    {"--alarms-before-reply", "pushed alarms go out just before the next reply", 0, 0,
     [](SimFaults& f, int) { f.alarmsBeforeReply = true; }},
    {"--upload-stall-ms", "after an upload's first block nothing is read for N ms", 1, 3600000,
     [](SimFaults& f, int n) { f.uploadStallMs = n; }},
};

}  // namespace

std::string HelpLine(std::string_view option, std::string_view help) {
  std::string line = "  " + std::string(option);
  line.resize(std::max<std::size_t>(line.size() + 1, 26), ' ');
  return line + std::string(help) + "\n";
}

std::string FaultOptionsUsage() {
  std::string text;
  for (const FaultOption& o : kOptions)
    text += HelpLine(std::string(o.name) + (o.hi ? " N" : ""), o.help);
  return text;
}

int ParseFaultOption(std::string_view arg, const char* value, SimFaults& faults,
                     std::string& error) {
  for (const FaultOption& o : kOptions) {
    if (arg != o.name) continue;
    if (o.hi == 0) {
      o.set(faults, 0);
      return 1;
    }
    int n = 0;
    const std::string_view v = value ? value : "";
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || n < o.lo || n > o.hi) {
      error = std::string(o.name) + " needs a number from " + std::to_string(o.lo) + " to " +
              std::to_string(o.hi);
      return -1;
    }
    o.set(faults, n);
    return 2;
  }
  return 0;
}

}  // namespace kw::sim
