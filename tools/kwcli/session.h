#pragma once
// One logged-in device session through the C interface, freed on scope exit, and what
// the command-line tool says about its connection.
#include <functional>
#include <string>

#include "cli.h"

namespace kwcli {

class Session {
 public:
  // Settings made on the play object before it connects (some are read at the connect).
  using Prepare = std::function<void(int handle)>;

  // Creates the play object, prepares it and connects; throws CliError with the cause
  // and its exit code. Without --type the object is made for the type the device
  // reports in its login (so a four-channel device gets a four-channel object).
  explicit Session(const Options& o, const Prepare& prepare = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int Handle() const { return handle_; }
  const std::string& Address() const { return address_; }
  // The channels the device reports; throws CliError when chl is not one of them.
  void RequireChannel(int chl) const;

  // The CliError for a request that failed, from the library's reason (refused, no
  // rights, connection lost, ...); what names the request ("setting VideoCfg").
  CliError RequestFailed(const std::string& what) const;

 private:
  // Creates and connects a play object of devType; false with *error set on failure.
  bool Open(const Options& o, int devType, const Prepare& prepare, int* error);

  int handle_ = 0;
  std::string address_;
};

// Tells the user at once on stderr when the session's connection is lost and whether it
// came back ("connection to HOST:PORT lost; reconnecting", "reconnected to HOST:PORT").
// Long commands call Poll often (every 100 ms or so) from their own thread.
class ConnectionWatch {
 public:
  explicit ConnectionWatch(const Session& session);
  // Prints what changed since the last call; true while the device is connected.
  bool Poll();
  // Throws CliError (kExitConnectionLost) when the session is not connected now: for
  // the end of a command that must not end without its device.
  void RequireConnected();

 private:
  const Session& session_;
  int losses_ = 0;
  int state_ = 0;
};

}  // namespace kwcli
