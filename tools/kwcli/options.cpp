#include <cerrno>
#include <cstdlib>
#include <set>

#include "cli.h"

namespace kwcli {
namespace {

// Options that take a value; all others starting with "--" are switches.
const std::set<std::string> kValued = {"host", "port", "user",  "password", "type",    "timeout",
                                       "chl",  "json", "kind",  "out",      "seconds", "png",
                                       "clip", "seed", "speed", "preset",   "prealarm"};

}  // namespace

int ParseInt(const std::string& text, const char* what) {
  if (text.empty()) throw CliError(std::string("missing number for ") + what);
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
    throw CliError(std::string("not a number for ") + what + ": " + text);
  return static_cast<int>(v);
}

std::optional<std::string> Options::Flag(const std::string& name) const {
  auto it = flags.find(name);
  if (it == flags.end()) return std::nullopt;
  return it->second;
}

int Options::IntFlag(const std::string& name, int fallback) const {
  auto v = Flag(name);
  return v ? ParseInt(*v, ("--" + name).c_str()) : fallback;
}

Options ParseOptions(int argc, char** argv, int first) {
  Options o;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) == 0 && a.size() > 2) {
      std::string name = a.substr(2), value;
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      } else if (kValued.count(name)) {
        // Last on the line, a valued option stands alone (`file info FILE --json`); the
        // commands that need its value say so.
        if (i + 1 < argc) value = argv[++i];
      }
      o.flags[name] = value;
    } else {
      o.args.push_back(a);
    }
  }
  if (auto v = o.Flag("host")) o.host = *v;
  if (auto v = o.Flag("user")) o.user = *v;
  if (auto v = o.Flag("password")) o.password = *v;
  o.port = o.IntFlag("port", o.port);
  o.devType = o.IntFlag("type", o.devType);
  o.timeoutMs = o.IntFlag("timeout", o.timeoutMs);
  if (o.port <= 0 || o.port > 65535) throw CliError("--port must be 1..65535");
  if (o.timeoutMs <= 0) throw CliError("--timeout must be positive");
  return o;
}

}  // namespace kwcli
