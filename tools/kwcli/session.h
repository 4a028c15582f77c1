#pragma once
// One logged-in device session through the C interface, freed on scope exit.
#include <functional>

#include "cli.h"

namespace kwcli {

class Session {
 public:
  // Settings made on the play object before it connects (some are read at the connect).
  using Prepare = std::function<void(int handle)>;

  // Creates the play object, prepares it and connects; throws CliError with the reason.
  explicit Session(const Options& o, const Prepare& prepare = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int Handle() const { return handle_; }

 private:
  int handle_ = 0;
};

}  // namespace kwcli
