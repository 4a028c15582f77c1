/*
 * Turns the command line into Options. Words after the command that start with "--" become flags,
 * checked against kCommonOptions and the command's own list. All other words become positional
 * arguments, counted against the command's limits. The common connection options are then copied
 * into their fields and range-checked. FileError, RefuseExistingOutput and ParseInt supply the
 * error texts and exit codes the commands share.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cli.h"
#include "commands.h"

namespace kwcli {
namespace {

// How a command takes an option: not at all, as a switch, or with a value.
enum class Takes { None, Switch, Value };

// Splits both lists on spaces and checks the common list first. "chl=" marks a valued chl and a
// bare "force" marks a switch.
Takes TakesOption(const Command& command, const std::string& name) {
  for (const char* list : {kCommonOptions, command.options}) {
    std::istringstream words(list);
    for (std::string w; words >> w;) {
      if (w == name) return Takes::Switch;
      if (w == name + "=") return Takes::Value;
    }
  }
  return Takes::None;
}

// For example, 0 gives "no arguments", 1 gives "1 argument" and 2 gives "2 arguments".
std::string CountText(int n) {
  return n == 0 ? "no arguments" : std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

}  // namespace

CliError FileError(const std::string& what, int error) {
  return CliError(what + ": " + std::strerror(error), kExitFileError);
}

void RefuseExistingOutput(const std::string& path, bool force) {
  std::error_code ec;
  if (!force && std::filesystem::exists(path, ec))
    throw CliError(path + " exists already (--force replaces it)", kExitFileError);
}

// Base 0 accepts hex and octal, so "0x10" is 16 and "010" is 8. Any trailing text, such as "8x",
// and any value outside int32 is refused as a usage error.
int ParseInt(const std::string& text, const char* what) {
  if (text.empty()) throw CliError(std::string("missing number for ") + what, kExitUsage);
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
    throw CliError(std::string("not a number for ") + what + ": " + text, kExitUsage);
  return static_cast<int>(v);
}

std::optional<std::string> Options::Flag(const std::string& name) const {
  auto it = flags.find(name);
  if (it == flags.end()) return std::nullopt;
  return it->second;
}

int Options::IntFlag(const std::string& name, int fallback) const {
  auto v = Flag(name);
  // A valued flag given as the last word has an empty value, so asking for its number fails with
  // "missing number for --name".
  return v ? ParseInt(*v, ("--" + name).c_str()) : fallback;
}

Options ParseOptions(int argc, char** argv, int first, const Command& command) {
  Options o;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    // A bare "--" is not an option; it becomes a positional argument, as does "-h".
    if (a.rfind("--", 0) == 0 && a.size() > 2) {
      std::string name = a.substr(2), value;
      const auto eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      const Takes takes = TakesOption(command, name);
      if (takes == Takes::None)
        throw CliError("unknown option --" + name + " for " + command.name, kExitUsage);
      if (takes == Takes::Switch && eq != std::string::npos)
        throw CliError("--" + name + " takes no value", kExitUsage);
      // Last on the line, a valued option stands alone; the commands that need its
      // value say so.
      if (takes == Takes::Value && eq == std::string::npos && i + 1 < argc) value = argv[++i];
      // A repeated flag keeps its last value.
      o.flags[name] = value;
    } else {
      o.args.push_back(a);
    }
  }
  const int n = static_cast<int>(o.args.size());
  // Names the first argument past the limit. For example, "reboot x" gives "reboot takes no
  // arguments; surplus: x".
  if (n > command.maxArgs)
    throw CliError(std::string(command.name) + " takes " +
                       (command.minArgs == command.maxArgs ? "" : "at most ") +
                       CountText(command.maxArgs) + "; surplus: " + o.args[command.maxArgs],
                   kExitUsage);
  if (n < command.minArgs)
    throw CliError(std::string(command.name) + " needs " +
                       (command.minArgs == command.maxArgs ? "" : "at least ") +
                       CountText(command.minArgs),
                   kExitUsage);
  if (auto v = o.Flag("host")) o.host = *v;
  if (auto v = o.Flag("user")) o.user = *v;
  if (auto v = o.Flag("password")) o.password = *v;
  o.port = o.IntFlag("port", o.port);
  // Records whether --type appeared at all, since devType alone cannot tell an explicit value from
  // its default.
  o.typeGiven = o.Flag("type").has_value();
  o.devType = o.IntFlag("type", o.devType);
  o.timeoutMs = o.IntFlag("timeout", o.timeoutMs);
  // The range is checked after parsing, so --port 0 or --port 70000 is refused here.
  if (o.port <= 0 || o.port > 65535) throw CliError("--port must be 1..65535", kExitUsage);
  if (o.timeoutMs <= 0) throw CliError("--timeout must be positive", kExitUsage);
  return o;
}

}  // namespace kwcli
