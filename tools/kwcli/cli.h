#pragma once
// kwcli: the command-line client. Commands are entries of one table (commands.cpp);
// each gets the parsed options and returns the process exit status. Errors are one
// line on stderr ("kwcli: ...") and a non-zero status from the table below.
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kwcli {

// The exit statuses of kwcli, one for each kind of outcome; `kwcli --help` and the
// README's "kwcli exit codes" list them from kExitCodes.
enum Exit : int {
  kExitOk = 0,
  kExitFailure = 1,          // any other failure
  kExitUsage = 2,            // unknown command or option, wrong arguments, bad value
  kExitCannotReach = 3,      // nothing listening (connection refused), or no route
  kExitNotADevice = 4,       // the peer is not a device: no login reply came back
  kExitLoginRefused = 5,     // wrong user or password
  kExitTimedOut = 6,         // a wait that --timeout bounds ran out
  kExitRefused = 7,          // the device refused the request
  kExitNoRights = 8,         // the user's rights do not allow the request
  kExitFileError = 9,        // a file or folder cannot be read or written
  kExitConnectionLost = 10,  // the device connection was lost and not regained
  kExitInterrupted = 128,    // plus the signal: 130 Ctrl-C (SIGINT), 143 SIGTERM
};

struct ExitCodeText {
  int code;
  const char* text;
};
inline constexpr ExitCodeText kExitCodes[] = {
    {kExitOk, "success"},
    {kExitFailure, "other failure"},
    {kExitUsage, "usage: unknown command or option, wrong arguments or values"},
    {kExitCannotReach, "cannot reach the device: nothing listening (refused), no route"},
    {kExitNotADevice, "not a device: the peer did not answer the login as a device"},
    {kExitLoginRefused, "login refused: wrong user or password"},
    {kExitTimedOut, "timed out (see --timeout)"},
    {kExitRefused, "the device refused the request"},
    {kExitNoRights, "the user has no rights for the request"},
    {kExitFileError, "file error (the system's reason is printed)"},
    {kExitConnectionLost, "the connection to the device was lost and not regained"},
    {130, "interrupted (Ctrl-C); 143: terminated (SIGTERM)"},
};

// A failure the user should read; main prints it as one line and exits with code.
struct CliError : std::runtime_error {
  explicit CliError(const std::string& what, int status = kExitFailure)
      : std::runtime_error(what), code(status) {}
  int code;
};

// A file or folder that cannot be used: "what: <the system's reason>" (errno's text).
CliError FileError(const std::string& what, int error);

struct Command;

struct Options {
  std::string host = "127.0.0.1";
  int port = 3001;
  std::string user = "admin";
  std::string password = "admin";
  int devType = 11;
  bool typeGiven = false;  // --type given: the device's own type is not taken
  int timeoutMs = 5000;
  std::vector<std::string> args;             // positional arguments after the command
  std::map<std::string, std::string> flags;  // --name value (or "" for switches)

  std::optional<std::string> Flag(const std::string& name) const;
  int IntFlag(const std::string& name, int fallback) const;
  bool Switch(const std::string& name) const { return flags.count(name) != 0; }
  std::string Address() const { return host + ":" + std::to_string(port); }
};

// Parses argv (after the command word) against the command's options and argument
// count; throws CliError (kExitUsage) on bad input.
Options ParseOptions(int argc, char** argv, int first, const Command& command);

int ParseInt(const std::string& text, const char* what);

}  // namespace kwcli
