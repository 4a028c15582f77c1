/*
 * Parses the kwsim command line into ProgramOptions and produces the usage and help texts from the
 * same option table. Each table entry names an option, its value placeholder and help, and pairs a
 * Show function (the default printed in help, taken from a default-constructed ProgramOptions)
 * with an Apply function that validates the value, writes it and returns a complaint on failure.
 * ParseCommandLine tries each argument first as a fault option, then as a table option, then runs
 * cross-option checks and fills in the user list and record-server settings derived from the
 * others. ConfigB maps the parsed options onto a family-B configuration.
 */
#include "sim_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <string_view>

#include "fama/records/user_cfg.h"
#include "sim_fault_flags.h"

namespace kw::sim {
namespace {

// Takes the option's value into the options; when the value is bad, what it must be
// (for the error message), else empty.
using Apply = std::string (*)(ProgramOptions&, std::string_view value);
// The option's value in the given options, as the help text shows the default.
using Show = std::string (*)(const ProgramOptions&);

struct Option {
  const char* name;
  const char* value;  // what the help calls the value
  const char* help;
  Show show;  // null: the help text says what the default is
  Apply apply;
};

// An integer from lo to hi into out; the complaint when it is not one.
std::string Int(std::string_view s, int lo, int hi, int& out) {
  // from_chars accepts an optional leading '-' but no '+' or spaces, the end check rejects
  // trailing text, and overflow fails through ec. With 1..64: "8" passes, "08" passes as 8, while
  // "8 " and "65" fail.
  int n = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || n < lo || n > hi)
    return "a number from " + std::to_string(lo) + " to " + std::to_string(hi);
  // out is written only when the value is good, so a rejected value leaves the earlier setting in
  // place.
  out = n;
  return {};
}

// "WxH", each side 1..4096, into the format's picture size.
std::string Size(std::string_view s, VideoFormat& f) {
  // Splits at the first 'x': "640x480" gives 640 and 480, while "1x2x3" fails because "2x3" is not
  // a number, and "x480" fails on the empty width.
  const auto x = s.find('x');
  int w = 0, h = 0;
  if (x == s.npos || !Int(s.substr(0, x), 1, 4096, w).empty() ||
      !Int(s.substr(x + 1), 1, 4096, h).empty())
    return "WxH, each side from 1 to 4096";
  // Width and height are written only when both sides are valid.
  f.width = w;
  f.height = h;
  return {};
}

std::string Codec(std::string_view c, VideoFormat& f) {
  if (c == "mpeg4")
    f.codec = VideoCodec::Mpeg4;
  else if (c == "mjpeg")
    f.codec = VideoCodec::Mjpeg;
  else if (c == "h264")
    f.codec = VideoCodec::H264;
  else
    return "mpeg4, mjpeg or h264";
  return {};
}

std::string CodecName(VideoCodec c) {
  // Anything that is neither Mpeg4 nor Mjpeg prints as h264.
  return c == VideoCodec::Mpeg4 ? "mpeg4" : c == VideoCodec::Mjpeg ? "mjpeg" : "h264";
}

std::string SizeText(const VideoFormat& f) {
  return std::to_string(f.width) + "x" + std::to_string(f.height);
}

// A user name or password: it must fit the device's user table, or logins would compare
// against a cut copy.
std::string Account(std::string_view s, std::string& out) {
  // The limit is counted in bytes, so each byte of a multi-byte UTF-8 character counts.
  if (s.empty() || s.size() > rec::UserEntry::kTextWidth)
    return "1 to " + std::to_string(rec::UserEntry::kTextWidth) + " bytes";
  out = s;
  return {};
}

std::string Path(std::string_view s, std::string& out) {
  // Only emptiness is checked; whether the file exists is left to whoever opens it.
  if (s.empty()) return "a file name";
  out = s;
  return {};
}

std::string OrNone(const std::string& s) {
  return s.empty() ? "none" : s;
}

// Entries are matched by exact name and listed in usage and help in this order; entries with a
// null Show print no default.
const Option kOptions[] = {
    {"--family", "F", "device family: a (types 11, 13, 14) or b (type 12, see below)",
     [](const ProgramOptions& o) { return std::string(1, o.family); },
     [](ProgramOptions& o, std::string_view v) {
       if (v != "a" && v != "b") return std::string("a or b");
       // Stores just the letter, 'a' or 'b'.
       o.family = v[0];
       return std::string();
     }},
    {"--port", "N", "TCP port to listen on; 0 picks a free one",
     [](const ProgramOptions& o) { return std::to_string(o.config.port); },
     [](ProgramOptions& o, std::string_view v) {
       int n = 0;
       std::string why = Int(v, 0, 65535, n);
       // The port is stored even when the text was rejected; the non-empty complaint still makes
       // the parse fail.
       o.config.port = static_cast<uint16_t>(n);
       return why;
     }},
    {"--bind", "ADDR", "IPv4 address to listen on",
     [](const ProgramOptions& o) { return o.config.bindAddress; },
     [](ProgramOptions& o, std::string_view v) {
       in_addr a{};
       if (inet_pton(AF_INET, std::string(v).c_str(), &a) != 1)
         return std::string("an IPv4 address");
       // The text is kept exactly as given once inet_pton accepts it as IPv4.
       o.config.bindAddress = v;
       return std::string();
     }},
    {"--user", "U", "the administrator's name (right 3)",
     [](const ProgramOptions& o) { return o.user; },
     [](ProgramOptions& o, std::string_view v) { return Account(v, o.user); }},
    {"--password", "P", "the administrator's password",
     [](const ProgramOptions& o) { return o.password; },
     [](ProgramOptions& o, std::string_view v) { return Account(v, o.password); }},
    {"--login-timeout", "S", "close a connection not logged in after S s; 0: never",
     [](const ProgramOptions& o) { return std::to_string(o.config.loginTimeoutMs / 1000); },
     [](ProgramOptions& o, std::string_view v) {
       int s = 0;
       std::string why = Int(v, 0, 3600, s);
       // Stored in milliseconds; Show divides by 1000, so help prints seconds.
       o.config.loginTimeoutMs = s * 1000;
       return why;
     }},
    {"--max-connections", "N", "connections beyond N are closed at once",
     [](const ProgramOptions& o) { return std::to_string(o.config.maxConnections); },
     [](ProgramOptions& o, std::string_view v) {
       return Int(v, 1, 4096, o.config.maxConnections);
     }},
    {"--channels", "N", "video channels, 1 to 64",
     [](const ProgramOptions& o) { return std::to_string(o.config.channels); },
     [](ProgramOptions& o, std::string_view v) { return Int(v, 1, 64, o.config.channels); }},
    {"--type", "T", "device type 11 to 14 (default 13 with 4 channels, else 11)", nullptr,
     [](ProgramOptions& o, std::string_view v) { return Int(v, 11, 14, o.config.deviceType); }},
    {"--block", "N", "block length: 3048, 4140 or 5216 (default 5216; 4140 above 1 channel)",
     nullptr,
     [](ProgramOptions& o, std::string_view v) {
       int n = 0;
       // The range check rejects non-numbers first, then only the three listed lengths are kept.
       if (!Int(v, 3048, 5216, n).empty() || (n != 3048 && n != 4140 && n != 5216))
         return std::string("3048, 4140 or 5216");
       o.config.blockLength = static_cast<uint32_t>(n);
       return std::string();
     }},
    {"--seed", "FILE", "JSON file of records to put into the device's image",
     [](const ProgramOptions& o) { return OrNone(o.config.seedJsonPath); },
     [](ProgramOptions& o, std::string_view v) { return Path(v, o.config.seedJsonPath); }},
    {"--clip", "FILE", "serve this encoded clip instead of the test picture",
     [](const ProgramOptions& o) { return OrNone(o.config.clipPath); },
     [](ProgramOptions& o, std::string_view v) { return Path(v, o.config.clipPath); }},
    {"--codec", "CODEC", "test picture codec: mpeg4, mjpeg or h264",
     [](const ProgramOptions& o) { return CodecName(o.config.pattern.codec); },
     [](ProgramOptions& o, std::string_view v) { return Codec(v, o.config.pattern); }},
    {"--size", "WxH", "test picture size",
     [](const ProgramOptions& o) { return SizeText(o.config.pattern); },
     [](ProgramOptions& o, std::string_view v) {
       // Marked so ConfigB knows to pass the size on; family B otherwise keeps its own default.
       o.sizeGiven = true;
       return Size(v, o.config.pattern);
     }},
    {"--fps", "N", "test picture frames a second, 1 to 60",
     [](const ProgramOptions& o) { return std::to_string(o.config.pattern.fps); },
     [](ProgramOptions& o, std::string_view v) {
       std::string why = Int(v, 1, 60, o.config.pattern.fps);
       // The GOP follows the frame rate; on a rejected value fps is unchanged, so gop still equals
       // it.
       o.config.pattern.gop = o.config.pattern.fps;
       return why;
     }},
    {"--sub-clip", "FILE", "serve this clip as every channel's sub-stream",
     [](const ProgramOptions& o) { return OrNone(o.config.subClipPath); },
     [](ProgramOptions& o, std::string_view v) { return Path(v, o.config.subClipPath); }},
    {"--sub-codec", "CODEC", "sub-stream codec: mpeg4, mjpeg or h264",
     [](const ProgramOptions& o) { return CodecName(o.config.subPattern.codec); },
     [](ProgramOptions& o, std::string_view v) { return Codec(v, o.config.subPattern); }},
    {"--sub-size", "WxH", "sub-stream picture size",
     [](const ProgramOptions& o) { return SizeText(o.config.subPattern); },
     [](ProgramOptions& o, std::string_view v) { return Size(v, o.config.subPattern); }},
    {"--sub-kbps", "N", "sub-stream bit rate in kbit/s, 16 to 100000",
     [](const ProgramOptions& o) { return std::to_string(o.config.subBitRateKbps); },
     [](ProgramOptions& o, std::string_view v) {
       return Int(v, 16, 100000, o.config.subBitRateKbps);
     }},
    {"--alarm-type", "N", "SIGUSR1's alarm kind: 1 motion, 2 input, 3 video lost",
     [](const ProgramOptions& o) { return std::to_string(o.alarmType); },
     [](ProgramOptions& o, std::string_view v) { return Int(v, 0, 255, o.alarmType); }},
    {"--alarm-channel", "N", "SIGUSR1's alarm channel, below --channels",
     [](const ProgramOptions& o) { return std::to_string(o.alarmChannel); },
     [](ProgramOptions& o, std::string_view v) { return Int(v, 0, 63, o.alarmChannel); }},
    {"--b-alarm-kind", "N", "family B: SIGUSR1's alarm kind: 2 motion, 3 video lost, 4 input",
     [](const ProgramOptions& o) { return std::to_string(o.bAlarmKind); },
     [](ProgramOptions& o, std::string_view v) { return Int(v, 0, 65535, o.bAlarmKind); }},
    {"--alarm-route", "ROUTE", "logged-in connections given alarms: stream, command or all",
     [](const ProgramOptions& o) {
       const AlarmRoute r = o.config.alarmRoute;
       return std::string(r == AlarmRoute::Stream    ? "stream"
                          : r == AlarmRoute::Command ? "command"
                                                     : "all");
     },
     [](ProgramOptions& o, std::string_view v) {
       if (v == "stream")
         o.config.alarmRoute = AlarmRoute::Stream;
       else if (v == "command")
         o.config.alarmRoute = AlarmRoute::Command;
       else if (v == "all")
         o.config.alarmRoute = AlarmRoute::All;
       else
         return std::string("stream, command or all");
       return std::string();
     }},
    {"--lan-search", "ADDR",
     "answer LAN search requests (either family), reporting the IPv4 address ADDR",
     [](const ProgramOptions& o) { return OrNone(o.lanSearchIp); },
     [](ProgramOptions& o, std::string_view v) {
       in_addr a{};
       if (inet_pton(AF_INET, std::string(v).c_str(), &a) != 1)
         return std::string("an IPv4 address");
       o.lanSearchIp = v;
       return std::string();
     }},
    {"--talk-out", "FILE", "append the sound of talk packets received to FILE (raw PCM)",
     [](const ProgramOptions& o) { return OrNone(o.config.talkOutPath); },
     [](ProgramOptions& o, std::string_view v) { return Path(v, o.config.talkOutPath); }},
    {"--mgr-port", "N", "also run a management server on port N (0: a free one)",
     [](const ProgramOptions& o) {
       // A negative mgrPort means no management server, which Show prints as none.
       return o.mgrPort < 0 ? std::string("none") : std::to_string(o.mgrPort);
     },
     [](ProgramOptions& o, std::string_view v) { return Int(v, 0, 65535, o.mgrPort); }},
    {"--mgr-cfg", "FILE", "the management server's configuration as JSON",
     [](const ProgramOptions& o) {
       return o.mgrCfgPath.empty() ? std::string("a built-in sample") : o.mgrCfgPath;
     },
     [](ProgramOptions& o, std::string_view v) { return Path(v, o.mgrCfgPath); }},
    {"--rec-dir", "DIR", "run a record server for the .ra2 files under DIR",
     [](const ProgramOptions& o) { return OrNone(o.rec.dir); },
     [](ProgramOptions& o, std::string_view v) { return Path(v, o.rec.dir); }},
    {"--rec-port", "N", "the record server's TCP port; 0 picks a free one",
     [](const ProgramOptions& o) { return std::to_string(o.rec.port); },
     [](ProgramOptions& o, std::string_view v) {
       int n = 0;
       std::string why = Int(v, 0, 65535, n);
       o.rec.port = static_cast<uint16_t>(n);
       return why;
     }},
    {"--rec-pace", "on|off", "record server: frames at their time stamps, or as fast as taken",
     [](const ProgramOptions& o) { return std::string(o.rec.unpaced ? "off" : "on"); },
     [](ProgramOptions& o, std::string_view v) {
       if (v != "on" && v != "off") return std::string("on or off");
       // unpaced is the inverse of the value: "off" sets it.
       o.rec.unpaced = v == "off";
       return std::string();
     }},
    {"--rec-page", "N", "record server: file entries a search reply packet carries, 1 to 17",
     [](const ProgramOptions& o) { return std::to_string(o.rec.faults.entriesPerPacket); },
     [](ProgramOptions& o, std::string_view v) {
       return Int(v, 1, 17, o.rec.faults.entriesPerPacket);
     }},
    {"--rec-announce-extra", "N", "record server fault: searches announce N entries never sent",
     [](const ProgramOptions& o) { return std::to_string(o.rec.faults.announceExtra); },
     [](ProgramOptions& o, std::string_view v) {
       return Int(v, 0, 1000000, o.rec.faults.announceExtra);
     }},
    {"--http-port", "N", "serve the files under --rec-dir by HTTP GET on port N (0: a free one)",
     [](const ProgramOptions& o) {
       // A negative httpPort means no HTTP server; ParseCommandLine requires --rec-dir once it is
       // set.
       return o.httpPort < 0 ? std::string("none") : std::to_string(o.httpPort);
     },
     [](ProgramOptions& o, std::string_view v) { return Int(v, 0, 65535, o.httpPort); }},
};

// Linear search over the table by exact name; null for unknown names.
const Option* Find(std::string_view name) {
  for (const Option& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const char* const> args) {
  ParsedCommandLine p;
  // Returns a copy of p marked as an error, so each failure is a single return statement.
  auto fail = [&p](std::string error) {
    p.outcome = ParsedCommandLine::Outcome::Error;
    p.error = std::move(error);
    return p;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    const char* next = i + 1 < args.size() ? args[i + 1] : nullptr;
    // Help anywhere on the line wins, but only if the arguments before it parsed; an earlier bad
    // argument fails first.
    if (a == "--help" || a == "-h") {
      p.outcome = ParsedCommandLine::Outcome::Help;
      return p;
    }
    std::string error;
    // Fault options are tried before the table, with next as their possible number.
    if (const int used = ParseFaultOption(a, next, p.options.faults, p.options.faultsB, error);
        used != 0) {
      if (used < 0) return fail(error);
      // used is 1 or 2; together with the loop's own ++i, a two-argument option such as
      // "--drop-after 5" moves i past its number.
      i += static_cast<std::size_t>(used - 1);
      continue;
    }
    const Option* o = Find(a);
    if (!o) {
      // A leading '-' marks an unknown option; anything else is a stray positional argument, which
      // this parser never takes.
      if (a.starts_with("-")) return fail("unknown option " + std::string(a));
      return fail("unexpected argument " + std::string(a));
    }
    // Every table option takes a value, so a table option given as the last argument fails here.
    if (!next) return fail(std::string(a) + " needs a value");
    if (std::string why = o->apply(p.options, next); !why.empty())
      return fail(std::string(a) + " needs " + why + ", not '" + next + "'");
    // Skips the value just consumed.
    ++i;
  }
  ProgramOptions& o = p.options;
  // Checked after all arguments, so the order of --alarm-channel and --channels does not matter;
  // without --channels it compares against the default channel count.
  if (o.alarmChannel >= o.config.channels)
    return fail("--alarm-channel " + std::to_string(o.alarmChannel) + " is not below --channels " +
                std::to_string(o.config.channels));
  if (o.httpPort >= 0 && o.rec.dir.empty()) return fail("--http-port needs --rec-dir");
  // The user table is built after parsing so --user and --password apply in any order: the
  // administrator with right 3, then fixed operator (2) and guest (1) accounts.
  o.config.users = {{o.user, o.password, 3}, {"operator", "operator", 2}, {"guest", "guest", 1}};
  // The record server shares the device's users, bind address and login-refusal fault.
  o.rec.users = o.config.users;
  o.rec.bindAddress = o.config.bindAddress;
  o.rec.faults.refuseLogin = o.faults.refuseLogin;
  return p;
}

std::string UsageText() {
  std::string text, line = "usage: kwsim [-h]";
  auto add = [&](const std::string& item) {
    // Wraps before a line would pass 80 characters; continuation lines start with 12 spaces, the
    // width of "usage: kwsim".
    if (line.size() + 1 + item.size() > 80) {
      text += line + "\n";
      line = "            ";
    }
    line += " " + item;
  };
  for (const Option& o : kOptions) add("[" + std::string(o.name) + " " + o.value + "]");
  add("[fault options]");
  return text + line + "\n";
}

std::string HelpText() {
  // Defaults come from a freshly constructed ProgramOptions, so help shows the built-in values
  // whatever else is on the command line.
  const ProgramOptions defaults;
  std::string text = UsageText();
  text +=
      "\nA simulated family-A (or, with --family b, family-B) device on a TCP port. It prints\n"
      "the port it listens on and runs until SIGINT or SIGTERM. Its users: the administrator of "
      "--user and --password,\n"
      "operator/operator and guest/guest.\n\nOptions:\n";
  text += HelpLine("-h, --help", "this text");
  for (const Option& o : kOptions) {
    std::string help = o.help;
    // Only entries with a Show function get "(default ...)"; the rest state their default in the
    // help text itself.
    if (o.show) help += " (default " + o.show(defaults) + ")";
    text += HelpLine(std::string(o.name) + " " + o.value, help);
  }
  text += "\nFault options, all off unless given:\n" + FaultOptionsUsage();
  text += "\nSignals:\n";
  text += HelpLine("SIGUSR1", "raise the alarm of --alarm-type and --alarm-channel (flag 1)");
  text += HelpLine("SIGUSR2", "clear it: an alarm-cleared notice for --alarm-channel");
  text += HelpLine("SIGINT, SIGTERM", "close every connection and stop");
  text +=
      "\nFamily B (--family b) listens on --port for the command, video and audio connections\n"
      "and on the next port for the parameter connections. It takes --bind, --user,\n"
      "--password, --seed (block bytes), --clip (H.264), --size (default 704x576), --fps,\n"
      "--b-alarm-kind, --refuse-login and the --b- fault options; it always sends H.264 and\n"
      "has no alarm-cleared notice (SIGUSR2 does nothing).\n";
  text +=
      "\nThe sub-stream goes to the channels of a play's sub mask; a channel in both masks gets\n"
      "the sub-stream, not the main stream.\n";
  return text;
}

SimConfigB ConfigB(const ProgramOptions& o) {
  SimConfigB b;
  b.bindAddress = o.config.bindAddress;
  b.port = o.config.port;
  b.users = o.config.users;
  b.clipPath = o.config.clipPath;
  b.seedJsonPath = o.config.seedJsonPath;
  // Without --size, family B keeps SimConfigB's own picture size rather than family A's default.
  if (o.sizeGiven) {
    b.pattern.width = o.config.pattern.width;
    b.pattern.height = o.config.pattern.height;
  }
  // Frame rate and GOP are always passed on, whether given or default.
  b.pattern.fps = o.config.pattern.fps;
  b.pattern.gop = o.config.pattern.gop;
  return b;
}

}  // namespace kw::sim
