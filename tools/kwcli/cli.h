#pragma once
// kwcli: the command-line client. Commands are entries of one table (commands.cpp);
// each gets the parsed options and returns the process exit status. Errors are one
// line on stderr ("kwcli: ...") and a non-zero status.
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kwcli {

// A failure the user should read; main prints it as one line and exits with code.
struct CliError : std::runtime_error {
  explicit CliError(const std::string& what, int status = 1) : std::runtime_error(what), code(status) {}
  int code;
};

struct Options {
  std::string host = "127.0.0.1";
  int port = 3001;
  std::string user = "admin";
  std::string password = "admin";
  int devType = 11;
  int timeoutMs = 5000;
  std::vector<std::string> args;                // positional arguments after the command
  std::map<std::string, std::string> flags;     // --name value (or "" for switches)

  std::optional<std::string> Flag(const std::string& name) const;
  int IntFlag(const std::string& name, int fallback) const;
  bool Switch(const std::string& name) const { return flags.count(name) != 0; }
};

// Parses argv (after the command word); throws CliError on bad input.
Options ParseOptions(int argc, char** argv, int first);

int ParseInt(const std::string& text, const char* what);

}  // namespace kwcli
