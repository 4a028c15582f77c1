// Device control commands: time, reboot, factory defaults, serial pass-through, PTZ.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

#include "commands.h"
#include "kwsdk/kwsdk.h"
#include "ptz/ptz_commands.h"
#include "session.h"

namespace kwcli {
namespace {

// Converts the device's seconds value with the SDK's own conversion; 64 bytes holds the
// 19-character text with room to spare.
std::string FormatLocal(int seconds) {
  SYSTEMTIME st{};
  Kw_time_tToSystemTime(&st, seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond);
  return text;
}

// Spaces, colons and dashes are skipped, and the remaining digits are paired in order: "0a:ff" and
// "0 aff" both give {0x0a, 0xff}.
std::vector<uint8_t> ParseHex(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)))
      digits += c;
    else if (c != ' ' && c != ':' && c != '-')
      throw CliError(std::string("not a hexadecimal byte string: ") + text, kExitUsage);
  }
  // After the separators are removed, the digits must be non-empty and even in number; "0a:f"
  // leaves three digits and is rejected.
  if (digits.empty() || digits.size() % 2)
    throw CliError("hex data needs whole bytes: " + text, kExitUsage);
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// A command number, or a command's name in any case with or without "PTZ_".
int PtzCommand(const std::string& text) {
  // A leading digit or minus sign is read as a number, so "-1" fails with the range message rather
  // than as an unknown name.
  if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
    const int n = ParseInt(text, "CMD");
    // kPtzCommandCount bounds the number, which makes it safe to use later as an index into
    // kPtzCommandKeys.
    if (n < 0 || n >= kw::ptz::kPtzCommandCount)
      throw CliError("PTZ commands are 0..48: " + text, kExitUsage);
    return n;
  }
  const auto n = kw::ptz::PtzCommandByName(text);
  if (!n) throw CliError("unknown PTZ command: " + text, kExitUsage);
  return *n;
}

// Throws with the default kExitFailure status; unlike s.RequestFailed, it does not depend on the
// session.
void Require(bool ok, const std::string& what) {
  if (!ok) throw CliError(what);
}

}  // namespace

int RunTime(const Options& o) {
  if (o.args[0] != "get" && o.args[0] != "set")
    throw CliError("time takes get or set, not " + o.args[0], kExitUsage);
  // Extra values are rejected before connecting, so "time get 123" fails without touching the
  // device.
  if (o.args[0] == "get" && o.args.size() > 1)
    throw CliError("time get takes no value; surplus: " + o.args[1], kExitUsage);
  Session s(o);
  if (o.args[0] == "get") {
    const int t = KwNet_GetDevTime(s.Handle());
    // A time of 0 is taken to mean the device did not answer.
    Require(t != 0, "the device did not report its time");
    std::printf("%s (%d)\n", FormatLocal(t).c_str(), t);
    return 0;
  }
  // With no value, the host's current time from Kw_GetTime is sent.
  const int t = o.args.size() > 1 ? ParseInt(o.args[1], "SECONDS") : Kw_GetTime();
  if (!KwNet_SetDevTime(s.Handle(), t)) throw s.RequestFailed("setting the device time");
  std::printf("device time set to %s\n", FormatLocal(t).c_str());
  return 0;
}

int RunReboot(const Options& o) {
  Session s(o);
  if (!KwNet_SetDevReboot(s.Handle())) throw s.RequestFailed("the reboot request");
  std::printf("reboot requested\n");
  return 0;
}

int RunDefault(const Options& o) {
  Session s(o);
  if (!KwNet_SetDevDefault(s.Handle())) throw s.RequestFailed("restoring the factory settings");
  std::printf("factory settings requested\n");
  return 0;
}

int RunSerial(const Options& o) {
  const std::vector<uint8_t> data = ParseHex(o.args[0]);
  // The 100-byte cap is checked after parsing and before connecting.
  if (data.size() > 100)
    throw CliError("at most 100 bytes go out in one serial message", kExitUsage);
  Session s(o);
  Require(KwNet_SerialTranslate(s.Handle(), data.data(), static_cast<int>(data.size())) != 0,
          "the serial data could not be sent");
  std::printf("%zu bytes sent to the serial port\n", data.size());
  return 0;
}

int RunPtz(const Options& o) {
  const int command = PtzCommand(o.args[0]);
  const int chl = o.IntFlag("chl", 0);
  // Checks the 0..31 range locally first; RequireChannel then checks the channel against the
  // device itself.
  if (chl < 0 || chl > 31) throw CliError("--chl must be 0..31", kExitUsage);
  // --speed (default 32) and --preset (default 0) are passed on without range checks.
  const int speed = o.IntFlag("speed", 32);
  const int preset = o.IntFlag("preset", 0);
  Session s(o);
  s.RequireChannel(chl);
  Require(KwNet_PTZControl(s.Handle(), command, chl, speed, preset) != 0,
          "the PTZ command was not sent (not available for the head, or refused)");
  // The name comes from the key table, indexed by the number PtzCommand returned.
  std::printf("%s sent to the PTZ head of channel %d\n",
              std::string(kw::ptz::kPtzCommandKeys[command].name).c_str(), chl);
  return 0;
}

}  // namespace kwcli
