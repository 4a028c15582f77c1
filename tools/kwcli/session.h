#pragma once
// One logged-in device session through the C interface, freed on scope exit.
#include "cli.h"

namespace kwcli {

class Session {
 public:
  // Creates the play object and connects; throws CliError with the reason.
  explicit Session(const Options& o);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int Handle() const { return handle_; }

 private:
  int handle_ = 0;
};

}  // namespace kwcli
