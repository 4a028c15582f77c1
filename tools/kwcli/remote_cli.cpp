/*
 * Holds the helpers that the remote subcommands share. They build the record-server login from the
 * common options, turn command-line times into seconds, map a failed request's status to an exit
 * code and run one search. RemoteSearch connects a RecClient, checks the login and the search
 * through Require, and returns the result. SearchFrom and SearchTo fall back to the widest window,
 * 0 to INT32_MAX, when their flag is absent.
 */
#include "remote_cli.h"

#include <climits>
#include <cstdio>

#include "platform/datetime.h"

namespace kwcli {

using kw::remote::RecClient;
using kw::remote::RecSearchResult;
using kw::remote::RecStatus;

kw::remote::RecServerLogin RemoteLogin(const Options& o) {
  // Without --dev, the host itself is the device whose records are asked for; the port is narrowed
  // to 16 bits.
  return {o.host, static_cast<uint16_t>(o.port), o.user, o.password,
          o.Flag("dev").value_or(o.host)};
}

// Seconds since 1970 (local) of "YYYY-MM-DD", "YYYY-MM-DD hh:mm:ss" or a plain number.
int32_t ParseTime(const std::string& text, const char* what) {
  kw::CalendarTime t;
  char tail = 0;
  // n counts the fields filled. A date alone fills 3, and a date with a time fills 6. Any trailing
  // character also fills tail and makes 7, so the text is rejected.
  const int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day, &t.hour,
                            &t.minute, &t.second, &tail);
  if (n == 3 || n == 6) {
    // A date that the calendar conversion refuses falls through to the usage error.
    if (const auto s = kw::CalendarToSeconds(t)) return *s;
  } else if (text.find('-', 1) == std::string::npos) {
    return ParseInt(text, what);
  }
  throw CliError(std::string("not a time for ") + what + ": '" + text +
                     "' (YYYY-MM-DD, 'YYYY-MM-DD hh:mm:ss' or seconds)",
                 kExitUsage);
}

void Require(RecStatus s, const std::string& what) {
  if (s == RecStatus::kOk) return;
  const int code = s == RecStatus::kCannotConnect ? kExitCannotReach
                   : s == RecStatus::kRefused     ? kExitLoginRefused
                   : s == RecStatus::kNoReply     ? kExitTimedOut
                   : s == RecStatus::kBadText     ? kExitUsage
                   : s == RecStatus::kIgnored     ? kExitRefused
                                                  : kExitFailure;
  throw CliError(what + ": " + kw::remote::RecStatusText(s), code);
}

RecSearchResult RemoteSearch(const Options& o, int32_t from, int32_t to) {
  kw::remote::RecSearchRequest r;
  r.devAddress = RemoteLogin(o).devAddress;
  const int chl = o.IntFlag("chl", 0);
  if (chl < 0 || chl > 255) throw CliError("--chl must be 0 to 255", kExitUsage);
  r.channel = static_cast<uint8_t>(chl);
  r.type = o.Switch("alarm") ? kw::remote::kRecTypeAlarm : kw::remote::kRecTypeNormal;
  r.from = from;
  r.to = to;
  RecClient client;
  // A failed connect throws here, so the search never runs without a login.
  Require(client.Connect(RemoteLogin(o)), "cannot log in to the record server at " + o.Address());
  RecSearchResult res = client.Search(r);
  Require(res.status, "search");
  return res;
}

int32_t SearchFrom(const Options& o) {
  return o.Flag("from") ? ParseTime(*o.Flag("from"), "--from") : 0;
}

int32_t SearchTo(const Options& o) {
  return o.Flag("to") ? ParseTime(*o.Flag("to"), "--to") : INT32_MAX;
}

}  // namespace kwcli
