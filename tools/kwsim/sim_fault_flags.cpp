/*
 * Maps the kwsim fault options onto the switches of SimFaults and SimFaultsB through one table,
 * which both the usage text and the parser walk, so options are listed in help in the order they
 * are matched. Each entry carries its name, help, number range and a setter; a range with hi 0
 * marks an option that is only a switch. ParseFaultOption finds the entry by exact name, checks
 * the number when one is needed and then calls the setter with it.
 */
#include "sim_fault_flags.h"

#include <algorithm>
#include <charconv>

namespace kw::sim {
namespace {

struct FaultOption {
  const char* name;
  const char* help;
  int lo, hi;  // the number's range; hi 0: the option takes no number
  // Writes the option into either record or both; switches ignore the int, and number options get
  // it already checked against lo..hi.
  void (*set)(SimFaults&, SimFaultsB&, int);
};

// Order here is the order of the usage lines. --oversized-length with lo 16 and hi 16 << 20
// accepts 16 to 16777216.
constexpr FaultOption kOptions[] = {
    {"--refuse-login", "every login refused (both families)", 0, 0,
     [](SimFaults& f, SimFaultsB& b, int) { f.refuseLogin = b.refuseLogin = true; }},
    {"--stall", "connections accepted and read, never answered", 0, 0,
     [](SimFaults& f, SimFaultsB&, int) { f.stall = true; }},
    {"--drop-after", "a connection closed after N units sent to it", 1, 1000000,
     [](SimFaults& f, SimFaultsB&, int n) { f.dropAfterUnits = n; }},
    {"--truncate-config", "the configuration block stops halfway", 0, 0,
     [](SimFaults& f, SimFaultsB&, int) { f.truncateConfigBlock = true; }},
    {"--garbage-units", "N units with an unknown marker on the streams", 1, 1000000,
     [](SimFaults& f, SimFaultsB&, int n) { f.unknownMarkerUnits = n; }},
    {"--oversized-units", "N video units longer than a client buffers", 1, 1000000,
     [](SimFaults& f, SimFaultsB&, int n) { f.oversizedUnits = n; }},
    {"--oversized-length", "their body length (default 600000)", 16, 16 << 20,
     [](SimFaults& f, SimFaultsB&, int n) { f.oversizedLength = static_cast<uint32_t>(n); }},
    {"--reset-mid-frame", "N stream connections reset halfway through a video frame", 1, 1000000,
     [](SimFaults& f, SimFaultsB&, int n) { f.resetMidFrame = n; }},
    {"--stop-keepalive", "no heartbeats and no keep-alives", 0, 0,
     [](SimFaults& f, SimFaultsB&, int) { f.stopKeepAlive = true; }},
    {"--stop-frames", "playing streams send no frames", 0, 0,
     [](SimFaults& f, SimFaultsB&, int) { f.stopFrames = true; }},
    {"--alarms-before-reply", "pushed alarms go out just before the next reply", 0, 0,
     [](SimFaults& f, SimFaultsB&, int) { f.alarmsBeforeReply = true; }},
    {"--upload-stall-ms", "after an upload's first block nothing is read for N ms", 1, 3600000,
     [](SimFaults& f, SimFaultsB&, int n) { f.uploadStallMs = n; }},
    // Family B (--family b).
    {"--b-split-login", "family B: the login answer in two writes, 48 then 8 bytes", 0, 0,
     [](SimFaults&, SimFaultsB& b, int) { b.splitLoginAnswer = true; }},
    {"--b-refuse-param", "family B: nothing listens on the parameter port", 0, 0,
     [](SimFaults&, SimFaultsB& b, int) { b.refuseParam = true; }},
    {"--b-stall-streams", "family B: streams stay open but carry no frames", 0, 0,
     [](SimFaults&, SimFaultsB& b, int) { b.stallStreams = true; }},
    {"--b-bad-magic", "family B: N video frame headers with a wrong magic", 1, 1000000,
     [](SimFaults&, SimFaultsB& b, int n) { b.badFrameMagic = n; }},
    {"--b-bad-length", "family B: N video frame headers announcing 0 bytes", 1, 1000000,
     [](SimFaults&, SimFaultsB& b, int n) { b.badFrameLength = n; }},
    {"--b-cut-block", "family B: N block reads answered short, then closed", 1, 1000000,
     [](SimFaults&, SimFaultsB& b, int n) { b.cutBlockReplies = n; }},
};

}  // namespace

std::string HelpLine(std::string_view option, std::string_view help) {
  std::string line = "  " + std::string(option);
  // Pads the option column to 26 characters, or adds a single space when the option is already
  // longer: "  --stall" (9 characters) becomes 26 wide, while a 30-character option becomes 31.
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
  // Family-B switches land in a throwaway record, so --b- options and the B half of --refuse-login
  // are accepted but reach nothing the caller keeps.
  SimFaultsB unused;
  return ParseFaultOption(arg, value, faults, unused, error);
}

int ParseFaultOption(std::string_view arg, const char* value, SimFaults& faults,
                     SimFaultsB& faultsB, std::string& error) {
  for (const FaultOption& o : kOptions) {
    if (arg != o.name) continue;
    // A switch consumes only arg; value is left for the caller to read as the next argument.
    if (o.hi == 0) {
      o.set(faults, faultsB, 0);
      return 1;
    }
    int n = 0;
    // A null value (arg was the last argument) becomes empty and fails the check below with the
    // same message as a bad number.
    const std::string_view v = value ? value : "";
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    // from_chars rejects '+', spaces and overflow, and the end check rejects trailing text, so
    // "5x" or "5 " fail, as does "--stall" when another option follows instead of a number.
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || n < o.lo || n > o.hi) {
      error = std::string(o.name) + " needs a number from " + std::to_string(o.lo) + " to " +
              std::to_string(o.hi);
      return -1;
    }
    o.set(faults, faultsB, n);
    return 2;
  }
  // 0 lets the caller try its own options on arg.
  return 0;
}

}  // namespace kw::sim
